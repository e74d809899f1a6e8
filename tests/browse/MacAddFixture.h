#pragma once

#include "browse/MacAddService.h"
#include "edits/EditManifestStore.h"
#include "edits/EditNames.h"
#include "support/SoundFiles.h"
#include "support/TestTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <sndfile.h>
#include <vector>

namespace quillo::test {

inline constexpr int kCardWav = SF_FORMAT_WAV | SF_FORMAT_PCM_16;

// Sound files written by libsndfile, with the sampler loop and cue points a WAV may carry.
struct SoundSpec {
    int format = kCardWav;
    int rate = 44100;
    int channels = 2;
    long frames = 4410;
    // A sampler loop: first frame, frame after the last, ping-pong.
    struct Loop {
        long start = 0;
        long end = 0;
        bool pingPong = false;
    };
    std::optional<Loop> loop;
    std::vector<long> cuePoints; // frames
    float peak = 0.5F;           // the first sample of the first channel, when above 0.5
};

inline bool writeSound(const QString &path, const SoundSpec &spec)
{
    QDir().mkpath(QFileInfo(path).path());
    std::vector<float> samples = toneFrames(spec.channels, spec.rate, spec.frames);
    if (!samples.empty() && spec.peak > 0.5F)
        samples[0] = spec.peak;
    SF_INFO info{};
    info.samplerate = spec.rate;
    info.channels = spec.channels;
    info.format = spec.format;
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file) {
        ADD_FAILURE() << "libsndfile cannot write " << path.toStdString() << ": "
                      << sf_strerror(nullptr);
        return false;
    }
    if (spec.loop) {
        SF_INSTRUMENT instrument{};
        instrument.basenote = 60;
        instrument.velocity_hi = 127;
        instrument.key_hi = 127;
        instrument.loop_count = 1;
        instrument.loops[0].mode = spec.loop->pingPong ? SF_LOOP_ALTERNATING : SF_LOOP_FORWARD;
        instrument.loops[0].start = static_cast<unsigned>(spec.loop->start);
        instrument.loops[0].end = static_cast<unsigned>(spec.loop->end);
        instrument.loops[0].count = 0;
        sf_command(file, SFC_SET_INSTRUMENT, &instrument, sizeof instrument);
    }
    if (!spec.cuePoints.empty()) {
        struct {
            uint32_t cue_count;
            SF_CUE_POINT cue_points[256];
        } cues{};
        cues.cue_count = static_cast<uint32_t>(spec.cuePoints.size());
        for (std::size_t i = 0; i < spec.cuePoints.size() && i < 256; ++i) {
            cues.cue_points[i].indx = static_cast<int32_t>(i + 1);
            cues.cue_points[i].position = static_cast<uint32_t>(spec.cuePoints[i]);
            cues.cue_points[i].fcc_chunk = 0x61746164; // "data"
            cues.cue_points[i].sample_offset = static_cast<uint32_t>(spec.cuePoints[i]);
        }
        sf_command(file, SFC_SET_CUE, &cues, sizeof cues);
    }
    const sf_count_t written = sf_writef_float(file, samples.data(), spec.frames);
    sf_close(file);
    EXPECT_EQ(written, spec.frames) << path.toStdString();
    return written == spec.frames;
}

// A card-format WAV of `frames` stereo frames.
inline QString writeCardWav(TestTree &tree, const QString &relative, long frames = 4410)
{
    SoundSpec spec;
    spec.frames = frames;
    writeSound(tree.path(relative), spec);
    return tree.path(relative);
}

// "Music/1.wav" … "Music/<count>.wav": 48 kHz stereo files of `frames` frames, to convert.
inline QStringList writeMusic(TestTree &tree, int count, long frames)
{
    SoundSpec spec;
    spec.rate = 48000;
    spec.frames = frames;
    QStringList paths;
    for (int i = 1; i <= count; ++i) {
        paths << tree.path(QStringLiteral("Music/%1.wav").arg(i));
        if (!writeSound(paths.last(), spec))
            break;
    }
    return paths;
}

inline const QString kSet = QStringLiteral("M8-TEST");

// A backup base folder with one set and its pending-edit store; the hook runs before every
// manifest write.
struct AddStore {
    explicit AddStore(TestTree &tree, EditManifestStore::WriteHook hook = {},
                      QString baseFolder = QStringLiteral("Backups"))
        : base(tree.mkdir(baseFolder)),
          store(std::make_shared<EditManifestStore>(base, std::move(hook)))
    {
        QDir().mkpath(base + u'/' + kSet);
    }

    MacAddService::Context context(std::optional<QString> newestVersion = std::nullopt) const
    {
        MacAddService::Context context;
        context.store = store.get();
        context.backupRootName = kSet;
        context.folderID =
            QUuid::fromString(QStringLiteral("{0F8A3B52-1C4D-4E6F-8A9B-0C1D2E3F4A5B}"));
        context.newestVersion = std::move(newestVersion);
        return context;
    }

    QString setEdits() const { return base + QStringLiteral("/.edits/") + kSet; }
    // The work folders left in the set's edits folder.
    QStringList workFolders() const
    {
        return QDir(setEdits())
            .entryList({QStringLiteral(".work-*")},
                       QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QString base;
    std::shared_ptr<EditManifestStore> store;
};

// A pending save-as-new edit of a file from this computer, targeting `target`.
inline EditEntry pendingAdd(const QString &target)
{
    EditEntry entry;
    entry.id = QUuid::createUuid();
    entry.kind = EditKind::sampleProcess;
    entry.createdAt = QDateTime::currentDateTimeUtc();
    entry.sourceVersionFolder = QStringLiteral("mac-folder");
    entry.sourceRelativePath = macPlaceholderPath(QUuid::createUuid(), QStringLiteral("x.wav"));
    entry.targetRelativePath = target;
    entry.stagedFileName =
        entry.id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".wav");
    entry.parameters = ProcessParameters{};
    entry.sourceOrigin = SourceOrigin{QStringLiteral("/music/x.wav"), {}, true, {}};
    return entry;
}

// Records `entry` as pending in the store with a staged file of its own.
inline void addPending(TestTree &tree, const AddStore &add, const EditEntry &entry)
{
    const QString staged = tree.writeFile(QStringLiteral("pending-") + entry.stagedFileName, "x");
    add.store->addEdits({{entry, staged}}, kSet);
}

// Rows for files of one folder as the scan and the plan make them.
inline QList<MacAddService::File> planFolder(const QString &folder, const QString &base,
                                             const MacAddService::OccupancyTest &occupied = {})
{
    const MacAddService::ScanResult scanned = MacAddService::scan({folder}, folder, {});
    return MacAddService::plan(scanned.probed, base, occupied);
}

} // namespace quillo::test
