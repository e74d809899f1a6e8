/*
 * Builds the same pending sample trim in two forms, as an EditEntry and as the JSON a manifest
 * stores, and wraps such JSON into a whole manifest document. Time, version folder, trim values
 * and song agree between the two forms, so a default entry and its JSON describe the same edit.
 * The fixed ids keep entries apart and also decide their staged names.
 */
#pragma once

#include "edits/EditEntry.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace quillo::test {

inline const QString kSet = QStringLiteral("M8_ABCD1234");

// A pending trim edit of the sample at `source`: an overwrite when `target` is empty, else a
// new file there. Its staged file is "<id>.wav".
inline EditEntry trimEdit(const QString &id, const QString &source = "/Samples/kick.wav",
                          const QString &target = {})
{
    EditEntry entry;
    entry.id = QUuid::fromString(id);
    entry.kind = EditKind::sampleTrim;
    entry.mode = target.isEmpty() ? EditMode::overwrite : EditMode::saveAsNew;
    entry.createdAt = QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC);
    entry.sourceVersionFolder = QStringLiteral("backup-2025-01-01-000000");
    entry.sourceRelativePath = source;
    entry.targetRelativePath = target.isEmpty() ? source : target;
    // Derived from the id, so entries with different ids do not collide on the staged name.
    entry.stagedFileName = id + QStringLiteral(".wav");
    // Only an overwrite may name songs: a new file with a filled affectedSongs breaks the mode
    // invariant.
    if (target.isEmpty())
        entry.affectedSongs = {QStringLiteral("/Songs/a.m8s")};
    entry.parameters = TrimParameters{0.5, 1.5, 2};
    return entry;
}

// The entry as JSON, for documents that tests spoil on purpose.
inline QJsonObject trimEditJson(const QString &id)
{
    return QJsonObject{
        {"id", id},
        {"kind", "sampleTrim"},
        {"mode", "overwrite"},
        {"createdAt", "2025-01-02T03:04:05Z"},
        {"sourceVersionFolder", "backup-2025-01-01-000000"},
        {"sourceRelativePath", "/Samples/kick.wav"},
        {"targetRelativePath", "/Samples/kick.wav"},
        {"stagedFileName", id + ".wav"},
        {"affectedSongs", QJsonArray{"/Songs/a.m8s"}},
        {"parameters",
         QJsonObject{
             {"sampleTrim", QJsonObject{{"start", 0.5}, {"end", 1.5}, {"originalDuration", 2}}}}},
    };
}

// Schema and root go in unchecked, so that a test can hand the decoder version 3 or a foreign
// root.
inline QByteArray manifestJson(int schema, const QString &root, const QJsonArray &edits)
{
    return QJsonDocument(
               QJsonObject{{"schemaVersion", schema}, {"backupRootName", root}, {"edits", edits}})
        .toJson();
}

inline const QString kFirst = QStringLiteral("11111111-1111-1111-1111-111111111111");
inline const QString kSecond = QStringLiteral("22222222-2222-2222-2222-222222222222");
inline const QString kThird = QStringLiteral("33333333-3333-3333-3333-333333333333");

} // namespace quillo::test
