#pragma once

#include "core/RawValue.h"
#include "core/SessionUuid.h"

#include <QHashFunctions>
#include <QMetaType>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>

namespace quillo {

// One changed path between two trees, made from rsync's itemized output and by
// the card content scanner. Every record gets a fresh id, so two records of the
// same path and kind are different values. A plain value.
struct FileDiff {
    enum class Kind { added, modified, deleted };
    static constexpr std::array<RawValueEntry<Kind>, 3> kindRawValues{{
        {Kind::added, "added"},
        {Kind::modified, "modified"},
        {Kind::deleted, "deleted"},
    }};
    static constexpr std::array allKinds = casesOf(kindRawValues);

    QUuid id = sessionUuid();
    QString path; // relative to the two roots, no leading "/"; a directory ends in "/"
    Kind kind = Kind::modified;

    FileDiff() = default;
    FileDiff(QString diffPath, Kind diffKind) : path(std::move(diffPath)), kind(diffKind) {}

    // "added", "modified", "deleted".
    static QString rawValue(Kind kind);
    static std::optional<Kind> kindFromRawValue(const QString &raw);

    friend bool operator==(const FileDiff &, const FileDiff &) = default;
};

size_t qHash(const FileDiff &diff, size_t seed = 0);

} // namespace quillo

Q_DECLARE_TYPEINFO(quillo::FileDiff, Q_RELOCATABLE_TYPE);
