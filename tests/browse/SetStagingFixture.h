#pragma once

#include "browse/SetStagingService.h"
#include "edits/EditJson.h"
#include "edits/EditManifestStore.h"
#include "support/SoundFiles.h"
#include "support/TestTree.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <sndfile.h>

namespace quillo::test {

inline const QString kStagingSet = QStringLiteral("M8_5E75");
inline const QString kStagingVersion = QStringLiteral("backup-2026-12-01-120000");

// A backup base with one set and its newest version, a real edit store whose manifest writes
// are counted, and sources written by libsndfile in a folder outside the base.
class SetStagingFixture : public ::testing::Test
{
protected:
    TestTree tree;
    QString base = tree.mkdir(QStringLiteral("Backups"));
    QString version = tree.mkdir(QStringLiteral("Backups/") + kStagingSet + u'/' + kStagingVersion);
    int manifestWrites = 0;
    std::function<void()> onManifestWrite;
    EditManifestStore store{base, [this] {
                                ++manifestWrites;
                                if (onManifestWrite)
                                    onManifestWrite();
                            }};
    QUuid folderID = QUuid::fromString(QStringLiteral("{0F0F0F0F-1111-2222-3333-444444444444}"));

    SetStagingService::Context context() { return {&store, kStagingSet, folderID, version, false}; }

    // A sine WAV of `frames` frames at `rate`, 16-bit PCM unless `format` says otherwise.
    QString wav(const QString &relative, long frames = 441, int rate = 44100, int channels = 1,
                int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16)
    {
        const QString path = tree.path(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        writeSoundFile(path, format, rate, channels, toneFrames(channels, rate, frames));
        return path;
    }

    // A member from this computer's folder.
    SetStagingService::Item macMember(const QString &name, const std::optional<QString> &url)
    {
        SetStagingService::Item item;
        item.id = QUuid::createUuid();
        item.name = name;
        item.url = url;
        item.source = SetStagingService::MacLike{folderID};
        return item;
    }

    // `relative` in the newest version, holding `bytes`.
    QString inVersion(const QString &relative, const QByteArray &bytes)
    {
        return tree.writeFile(QStringLiteral("Backups/") + kStagingSet + u'/' + kStagingVersion +
                                  u'/' + relative,
                              bytes);
    }

    // A member inside the newest version of the card's own backup set.
    SetStagingService::Item cardMember(const QString &relative)
    {
        SetStagingService::Item item;
        item.id = QUuid::createUuid();
        item.name = QFileInfo(relative).fileName();
        item.url = version + u'/' + relative;
        item.source = SetStagingService::CardVersion{kStagingVersion, u'/' + relative};
        item.versionURL = version;
        return item;
    }

    // Adds a save-as-new edit that targets `target`; applied when asked.
    void editTargeting(const QString &target, bool applied = false)
    {
        EditEntry entry;
        entry.id = QUuid::createUuid();
        entry.kind = EditKind::sampleTrim;
        entry.createdAt = QDateTime::currentDateTimeUtc();
        entry.sourceVersionFolder = kStagingVersion;
        entry.sourceRelativePath = QStringLiteral("/Samples/source.wav");
        entry.targetRelativePath = target;
        entry.stagedFileName = EditJson::uuidText(entry.id) + QStringLiteral(".wav");
        entry.parameters = TrimParameters{0, 0.01, 0.01};
        const QString file =
            tree.writeFile(QStringLiteral("work/") + entry.stagedFileName, "staged");
        store.addEdit(entry, file, kStagingSet);
        if (applied)
            store.markApplied(entry.id, kStagingSet);
    }

    QString setEditsFolder() const { return base + QStringLiteral("/.edits/") + kStagingSet; }

    // The work folders of runs left in the set's edits folder.
    QStringList workFolders() const
    {
        return QDir(setEditsFolder())
            .entryList({QStringLiteral(".work-*")}, QDir::Dirs | QDir::Hidden);
    }

    static QByteArray bytesOf(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static FileFingerprint fingerprintOf(const QString &path)
    {
        const QByteArray bytes = bytesOf(path);
        return {bytes.size(), std::nullopt,
                QString::fromLatin1(
                    QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex())};
    }
};

} // namespace quillo::test
