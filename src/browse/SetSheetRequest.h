#pragma once

#include <QString>
#include <QUuid>

#include <optional>

namespace quillo {

// Asks the browse tab for one set sheet: a new set (under an optional parent, holding an
// optional file), or the rename, deletion or staging of a set. Two requests with the same id
// are the same sheet.
struct SetSheetRequest {
    enum class Kind { newSet, rename, remove, stage };

    Kind kind = Kind::newSet;
    std::optional<QUuid> parent;   // newSet: the set that gets a subset; none: a top-level set
    std::optional<QString> adding; // newSet: the file to put into the new set
    QUuid setID;                   // rename, remove, stage

    static SetSheetRequest newSet(std::optional<QUuid> parent = std::nullopt,
                                  std::optional<QString> adding = std::nullopt);
    static SetSheetRequest rename(const QUuid &id);
    static SetSheetRequest remove(const QUuid &id);
    static SetSheetRequest stage(const QUuid &id);

    // "new-<parent or top>-<path of the file>", "rename-<id>", "delete-<id>", "stage-<id>",
    // with upper-case UUIDs.
    QString id() const;

    friend bool operator==(const SetSheetRequest &, const SetSheetRequest &) = default;
};

} // namespace quillo
