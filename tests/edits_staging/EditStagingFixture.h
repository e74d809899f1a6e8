#pragma once

#include "core/UserFacingError.h"
#include "edits/EditManifestStore.h"
#include "edits/staging/EditStagingService.h"
#include "support/SoundFiles.h"
#include "support/TestTree.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <sndfile.h>

namespace quillo::test {

inline const QString kEditSet = QStringLiteral("M8_ED17");
inline const QString kEditVersion = QStringLiteral("backup-2026-12-01-120000");

// A backup base with one set and its newest version holding "/Samples/kick.wav" (1 s, stereo,
// written by libsndfile), a file from outside the backup, and a real edit store whose manifest
// writes can be made to fail.
class EditStagingFixture : public ::testing::Test
{
public:
    // A sine WAV of `frames` frames, 16-bit PCM unless `format` says otherwise.
    static QString wav(const QString &path, long frames, int rate, int channels,
                       int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        writeSoundFile(path, format, rate, channels, toneFrames(channels, rate, frames));
        return path;
    }

    // Runs `call` and answers the text of what it threw, empty when it returned.
    template <class Call> static QString failureOf(Call call)
    {
        try {
            call();
        } catch (const UserFacingError &error) {
            return error.text();
        } catch (const std::exception &error) {
            return QString::fromUtf8(error.what());
        }
        return {};
    }

protected:
    TestTree tree;
    QString base = tree.mkdir(QStringLiteral("Backups"));
    QString version = tree.mkdir(QStringLiteral("Backups/") + kEditSet + u'/' + kEditVersion);
    std::function<void()> onManifestWrite;
    EditManifestStore store{base, [this] {
                                if (onManifestWrite)
                                    onManifestWrite();
                            }};
    QString kick = wav(version + QStringLiteral("/Samples/kick.wav"), 44100, 44100, 2);
    QString outside = wav(tree.path(QStringLiteral("home/loops/loop.wav")), 24000, 48000, 1);

    // A trim of the backup's kick saved as a new file.
    EditStagingService::Request request(const QString &target = "/Samples/kick_trim.wav") const
    {
        EditStagingService::Request r;
        r.source = kick;
        r.range = {0.25, 0.75};
        r.originalDuration = 1.0;
        r.mode = EditMode::saveAsNew;
        r.sourceVersionFolder = kEditVersion;
        r.sourceRelativePath = QStringLiteral("/Samples/kick.wav");
        r.targetRelativePath = target;
        r.backupRootName = kEditSet;
        r.affectedSongs = {QStringLiteral("/Songs/A.m8s")};
        r.backupPaths = {QStringLiteral("/Samples/kick.wav"), QStringLiteral("/Songs/A.m8s")};
        r.dither = false;
        r.newestVersionURL = version;
        return r;
    }

    // The same sample replacing its original.
    EditStagingService::Request overwrite() const
    {
        EditStagingService::Request r = request(QStringLiteral("/Samples/kick.wav"));
        r.mode = EditMode::overwrite;
        return r;
    }

    // The file from outside the backup, added as a new file.
    EditStagingService::Request fromOutside(const QString &target = "/Samples/loop.wav") const
    {
        EditStagingService::Request r;
        r.source = outside;
        r.range = {0, 0.5};
        r.originalDuration = 0.5;
        r.mode = EditMode::saveAsNew;
        r.sourceVersionFolder = QStringLiteral("mac-folder");
        r.sourceRelativePath =
            QStringLiteral("/.quillo-mac/0F0F0F0F-1111-2222-3333-444444444444/loops/loop.wav");
        r.targetRelativePath = target;
        r.backupRootName = kEditSet;
        r.dither = false;
        r.isFromMacFolder = true;
        r.newestVersionURL = version;
        return r;
    }

    QString setEditsFolder() const { return base + "/.edits/" + kEditSet; }

    // Every file below the base that is neither the manifest nor a staged file nor in the
    // backup version: what a staging may leave behind by mistake.
    QStringList strayFiles() const
    {
        QStringList stray;
        QDirIterator files(base, QDir::Files | QDir::Hidden | QDir::System,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString file = files.next();
            if (file.startsWith(version + u'/') || file == setEditsFolder() + "/manifest.json" ||
                QFileInfo(file).absolutePath() == setEditsFolder() + "/staged")
                continue;
            stray << file;
        }
        QDirIterator folders(setEditsFolder(), {QStringLiteral(".work-*")},
                             QDir::Dirs | QDir::Hidden);
        while (folders.hasNext())
            stray << folders.next();
        return stray;
    }

    QStringList stagedFiles() const
    {
        return QDir(setEditsFolder() + "/staged").entryList(QDir::Files | QDir::Hidden);
    }

    QByteArray manifestBytes() const
    {
        QFile file(setEditsFolder() + "/manifest.json");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

} // namespace quillo::test
