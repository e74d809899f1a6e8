#pragma once

#include "edits/EditEntry.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace quillo {

// One line of the pending-edits panel, made from a pending edit. A plain value.
struct PendingEditRow {
    // What sort of edit a row is; the raw value is also the label every screen shows.
    enum class Kind { trim, edit, slice, add };

    QUuid id;
    QString target;        // the card-relative path the edit writes
    QString source;        // the source file inside the backup version
    QString versionFolder; // the version folder the source was taken from
    Kind kind = Kind::trim;
    QDateTime createdAt;
    std::optional<QString> failure; // the last failed apply's error text
    QString stagedFileName;
    std::optional<QString> macPath; // the file the staged file was made from, if not the backup's
    QString originBadge;            // where a staged file came from: "FROM MODULE", …

    // One row per entry, newest first; entries staged at the same moment keep their order.
    static QList<PendingEditRow> makeRows(const QList<EditEntry> &entries);

    friend bool operator==(const PendingEditRow &, const PendingEditRow &) = default;
};

// What a screen reader reads for an edit wherever it is listed: the kind and the target, where
// it came from, when it was staged (or its failure), the staged file's format and size (or that
// it is missing), e.g. "TRIM /Samples/kick.wav, from /Samples/kick.wav · backup-2024-01-01-100000,
// staged 1 Jan 10:00, WAV, 12 KB". Reads the size of the file at `stagedURL` from the disk.
QString spokenPendingEdit(const PendingEditRow &row, const std::optional<QString> &stagedURL);

// "TRIM", "EDIT", "SLICE" or "ADD".
QString rawValue(PendingEditRow::Kind kind);
// The kind whose raw value is exactly `raw` (case matters); nothing for any other text.
std::optional<PendingEditRow::Kind> pendingEditKind(const QString &raw);
size_t qHash(PendingEditRow::Kind kind, size_t seed = 0);

// Whether the sample folder `a` is listed before `b`: the pinned path first, then the rest in
// the locale's case-insensitive order. A strict ordering.
bool sampleFolderPrecedes(const QString &a, const QString &b, const QString &pinned);

} // namespace quillo
