/*
 * Checks the on-disk cache of extracted module samples: the key and file names of an entry, one
 * extraction filling a folder that later or overlapping calls reuse, and the removal of old
 * entries down to a size budget. The rig points the cache and temporary folders into a test tree
 * through environment variables, so it is built before the service is used. Where helper runs are
 * counted or disturbed, the service gets a script that logs its mode, runs a chosen step and then
 * hands over to the real helper. Dates are set by hand because keys and pruning order depend on
 * them.
 */
#include "chip/ChipCache.h"

#include "chip/ChipTuneService.h"
#include "support/ScopedEnv.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "ChipCacheRig.h"
#include "ModuleFixtures.h"
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <fcntl.h>
#include <future>
#include <sndfile.h>

namespace quillo {
namespace {

namespace cachemods = test::modules;

// Sets access and modification time alike, to the nanosecond. A symbolic link is dated itself, not
// its target. The ASSERT returns from this helper only; the calling test is marked as failed but
// runs on.
void chipCacheSetTime(const QString &path, timespec when)
{
    const timespec times[2] = {when, when};
    ASSERT_EQ(
        ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// 64-bit FNV-1a: xor each byte in, then multiply, with overflow wrapping modulo 2^64. It is
// computed here on its own so that the expected key does not come from the code under test.
std::uint64_t chipCacheFnv(const QByteArray &text)
{
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    // Without the cast, a signed char above 0x7f, as in a non-ASCII path, would sign-extend and
    // flip the upper 56 bits of the hash too.
    for (const char byte : text)
        hash = (hash ^ std::uint8_t(byte)) * 0x100000001b3ULL;
    return hash;
}

struct ChipCacheRig : test::ChipCacheRig {
    // Leftovers of extractions: staging folders in the cache, temporary folders.
    QStringList leftovers() const
    {
        // A folder that does not exist lists as empty, so this can be asked before anything was
        // extracted. The filter matches anywhere in a name, and entries() includes names that
        // start with a dot.
        QStringList found = entries(QStringLiteral("cache/Quillo/ModuleSamples"))
                                .filter(QStringLiteral(".partial-"));
        found += entries(QStringLiteral("run/quillo")).filter(QStringLiteral("quillo-samples-"));
        return found;
    }
    // quillo-render behind a script that logs each mode to "log" and, for "samples", runs
    // `samplesStep` first.
    ChipTuneService wrappedRender(const QString &samplesStep)
    {
        const QString folder = tree.mkdir(QStringLiteral("helpers"));
        // The mode is logged before the step runs, so a test can see in the log that a step has
        // begun. The step runs in the script's own shell: `exit 1` there ends the run before the
        // real helper starts, and "$3" is the helper's third argument. The one arg() call fills
        // all three places in a single pass, so a % inside a path or step is not taken for a
        // placeholder.
        const QString script = tree.writeFile(
            QStringLiteral("helpers/quillo-render"),
            QStringLiteral("#!/bin/sh\necho \"$1\" >> '%1'\nif [ \"$1\" = samples ]; then\n%2\nfi\n"
                           "exec '%3' \"$@\"\n")
                .arg(tree.path(QStringLiteral("log")), samplesStep,
                     QStringLiteral(QUILLO_RENDER_HELPER))
                .toUtf8());
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return ChipTuneService({folder});
    }
    QStringList log() const
    {
        // The log ends in a line break, which would give an empty last entry: "info\n" must read
        // as just "info".
        return QString::fromUtf8(tree.read(QStringLiteral("log"))).split(u'\n', Qt::SkipEmptyParts);
    }
};

ChipTuneService chipCacheRender()
{
    // The service takes folders to look in, so the file name is cut off the helper's path.
    return ChipTuneService({QFileInfo(QStringLiteral(QUILLO_RENDER_HELPER)).path()});
}

TEST(ChipCacheTest, KeyFollowsPathSizeAndModificationTime)
{
    test::TestTree tree;
    const QString song = tree.writeFile(QStringLiteral("song.mod"), QByteArray(1234, 'x'));
    tree.mkdir(QStringLiteral("x"));
    // The text is the date as it must appear in the hashed string: seconds, a point and the
    // fraction without trailing zeros, but with at least one digit. Half past second 12 is "12.5",
    // and a whole second is still "12.0".
    const struct {
        timespec when;
        const char *text;
    } times[] = {
        {{12, 500'000'000}, "12.5"}, {{12, 0}, "12.0"}, {{1'700'000'000, 0}, "1700000000.0"}};
    for (const auto &c : times) {
        SCOPED_TRACE(c.text);
        chipCacheSetTime(song, c.when);
        const QString key = ChipTuneService::cacheKey(song);
        // For the first row the hashed string is the song's path followed by "|1234|12.5". The key
        // is that hash as 16 hex digits, padded with zeros.
        EXPECT_EQ(key,
                  QString::asprintf("%016llx", static_cast<unsigned long long>(chipCacheFnv(
                                                   QFile::encodeName(song) + "|1234|" + c.text))));
        // Another spelling of the same file must give the same key, or one module would fill two
        // entries. Folder x exists so that the path can also be followed on disk.
        EXPECT_EQ(ChipTuneService::cacheKey(tree.path(QStringLiteral("x/../song.mod"))), key);
    }

    // The loop left the song dated 1'700'000'000, so this key stands for that date and 1234 bytes.
    // Each check below differs from it in one part only: the path, then the date, then the size.
    const QString key = ChipTuneService::cacheKey(song);
    const QString copy = tree.writeFile(QStringLiteral("copy.mod"), QByteArray(1234, 'x'));
    chipCacheSetTime(copy, {1'700'000'000, 0});
    EXPECT_NE(ChipTuneService::cacheKey(copy), key);
    chipCacheSetTime(song, {1'700'000'001, 0});
    EXPECT_NE(ChipTuneService::cacheKey(song), key);
    tree.writeFile(QStringLiteral("song.mod"), QByteArray(1235, 'x'));
    // Writing the file gave it a new date; putting the old one back leaves the size as the only
    // difference.
    chipCacheSetTime(song, {1'700'000'000, 0});
    EXPECT_NE(ChipTuneService::cacheKey(song), key);
    EXPECT_THROW(ChipTuneService::cacheKey(tree.path(QStringLiteral("gone.mod"))),
                 std::filesystem::filesystem_error);
}

TEST(ChipCacheTest, NamesSampleFilesAndKnowsTheirFolder)
{
    // Numbers are padded to two digits but not cut, so 3 gives "03" and 123 stays. Outer spaces
    // go, a slash becomes an underscore, and a name with nothing usable left, such as "\t:\t",
    // gives the number alone without a space after it.
    const struct {
        qint64 index;
        const char *name;
        const char *file;
    } names[] = {{3, "  Kick  ", "03 Kick.wav"}, {12, "", "12.wav"},     {7, "a/b", "07 a_b.wav"},
                 {123, "Bass", "123 Bass.wav"},  {4, "\t:\t", "04.wav"}, {5, "x\n", "05 x_.wav"}};
    for (const auto &c : names) {
        ModuleSample sample;
        sample.index = c.index;
        sample.name = QString::fromUtf8(c.name);
        EXPECT_EQ(ChipTuneService::sampleFileURL(QStringLiteral("/f"), sample),
                  QStringLiteral("/f/") + QString::fromUtf8(c.file))
            << c.name;
    }

    test::ScopedEnv cacheHome("XDG_CACHE_HOME", QByteArray("/c"));
    // Only what lies below ModuleSamples counts, not that folder itself, with or without a final
    // slash. ModuleSamplesOld rules out a bare comparison of prefixes, and the last row needs ".."
    // resolved before comparing.
    const struct {
        const char *path;
        bool inside;
    } paths[] = {
        {"/c/Quillo/ModuleSamples", false},      {"/c/Quillo/ModuleSamples/", false},
        {"/c/Quillo/ModuleSamplesOld/x", false}, {"/c/Quillo/TFMX/k/x", false},
        {"/c/Quillo/ModuleSamples/k", true},     {"/c/Quillo/ModuleSamples/k/01.wav", true},
        {"/c/Quillo/x/../ModuleSamples/k", true}};
    for (const auto &c : paths)
        EXPECT_EQ(ChipTuneService::isExtractedModuleSample(QString::fromUtf8(c.path)), c.inside)
            << c.path;
}

TEST(ChipCacheTest, ExtractsTheModulesSamplesOnceAndReusesThem)
{
    ChipCacheRig rig;
    const cachemods::ModSong song = cachemods::toneSong(4);
    const QString mod = rig.tree.writeFile(QStringLiteral("tones.mod"), cachemods::modBytes(song));
    const std::vector<ExtractedSample> samples = chipCacheRender().extractModuleSamples(mod);
    ASSERT_EQ(samples.size(), 4u);
    const QString folder = rig.tree.path(QStringLiteral("cache/Quillo/ModuleSamples/") +
                                         ChipTuneService::cacheKey(mod));
    for (int c = 0; c < 4; ++c) {
        SCOPED_TRACE(c);
        const ExtractedSample &extracted = samples[std::size_t(c)];
        // Samples count from 1: c = 0 gives index 1 and the file "01 tone 1.wav", as arg() fills
        // both places with the same number.
        EXPECT_EQ(extracted.sample.index, c + 1);
        EXPECT_EQ(extracted.path, folder + QStringLiteral("/0%1 tone %1.wav").arg(c + 1));
        EXPECT_TRUE(ChipTuneService::isExtractedModuleSample(extracted.path));
        // libsndfile wants the format field zero when it opens a file for reading.
        SF_INFO info{};
        SNDFILE *file = sf_open(QFile::encodeName(extracted.path).constData(), SFM_READ, &info);
        ASSERT_TRUE(file);
        std::vector<float> pcm(std::size_t(info.frames * info.channels));
        sf_readf_float(file, pcm.data(), info.frames);
        sf_close(file);
        const std::vector<std::int8_t> &data = song.samples[std::size_t(c)].data;
        ASSERT_EQ(pcm.size(), data.size());
        // The module holds signed 8-bit values, which libsndfile reads as fractions of full scale:
        // -64 comes back as -0.5, and times 128 is -64 again. Rounding absorbs the float error.
        for (std::size_t i = 0; i < data.size(); ++i)
            ASSERT_EQ(std::lround(pcm[i] * 128), data[i]) << i;
    }
    EXPECT_EQ(rig.entries(QStringLiteral("cache/Quillo/ModuleSamples")),
              QStringList{QFileInfo(folder).fileName()});
    EXPECT_TRUE(rig.leftovers().isEmpty()) << rig.leftovers().join(u' ').toStdString();

    // Reused without quillo-render "samples": the date is refreshed.
    chipCacheSetTime(folder, {1000, 0});
    // The step makes any "samples" run fail, so an equal result can only come from the folder
    // already there. "info" is still asked once.
    ChipTuneService logged = rig.wrappedRender(QStringLiteral("exit 1"));
    EXPECT_EQ(logged.extractModuleSamples(mod), samples);
    EXPECT_EQ(rig.log(), QStringList{QStringLiteral("info")});
    // Pruning goes by this date; left at 1000, a folder just used would be among the first to go.
    EXPECT_GT(QFileInfo(folder).lastModified().toSecsSinceEpoch(), 1000);

    // A missing sample file rebuilds the folder.
    QFile::remove(samples[2].path);
    EXPECT_EQ(chipCacheRender().extractModuleSamples(mod), samples);
    EXPECT_TRUE(rig.leftovers().isEmpty()) << rig.leftovers().join(u' ').toStdString();
}

TEST(ChipCacheTest, AFailedExtractionLeavesNothingBehind)
{
    // The first step fails with a reason on its error output, which becomes the message. The
    // second leaves a partial file in the folder it was given and kills its own shell, so there is
    // no reason to pass on and the general message is used.
    const struct {
        const char *name;
        const char *step;
        const char *message;
    } cases[] = {{"fails", "echo 'BROKEN SAMPLE' >&2; exit 3", "BROKEN SAMPLE"},
                 {"killed", "echo half > \"$3/01.wav\"; kill -9 $$", "THE HELPER FAILED"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ChipCacheRig rig;
        const QString mod = rig.tree.writeFile(QStringLiteral("tones.mod"),
                                               cachemods::modBytes(cachemods::toneSong(4)));
        ChipTuneService service = rig.wrappedRender(QString::fromUtf8(c.step));
        try {
            service.extractModuleSamples(mod);
            // Not FAIL, which would return and skip the checks for leftovers below.
            ADD_FAILURE() << "no failure";
        } catch (const ChipTuneService::Failure &failure) {
            EXPECT_EQ(failure.message(), QString::fromUtf8(c.message));
        }
        EXPECT_TRUE(rig.entries(QStringLiteral("cache/Quillo/ModuleSamples")).isEmpty());
        EXPECT_TRUE(rig.leftovers().isEmpty()) << rig.leftovers().join(u' ').toStdString();
    }
}

TEST(ChipCacheTest, OverlappingExtractionsOfOneModuleShareOneRun)
{
    ChipCacheRig rig;
    const QString mod = rig.tree.writeFile(QStringLiteral("tones.mod"),
                                           cachemods::modBytes(cachemods::toneSong(4)));
    // The "samples" run waits until this file exists, which holds the first extraction open for as
    // long as the second needs to join it.
    const QString gate = rig.tree.path(QStringLiteral("gate"));
    ChipTuneService service =
        rig.wrappedRender(QStringLiteral("while [ ! -e '%1' ]; do sleep 0.01; done").arg(gate));
    const QString folder = rig.tree.path(QStringLiteral("cache/Quillo/ModuleSamples/") +
                                         ChipTuneService::cacheKey(mod));

    auto first = std::async(std::launch::async, [&] { return service.extractModuleSamples(mod); });
    ASSERT_TRUE(test::waitUntil([&] { return rig.log().contains(QStringLiteral("samples")); }));
    auto second = std::async(std::launch::async, [&] { return service.extractModuleSamples(mod); });
    // Kept for later instead of asserted: the gate has to be opened either way, as returning here
    // would leave the futures' destructors waiting for a helper that never ends.
    const bool joined = test::waitUntil([&] { return waitingModuleExtractions(folder) == 1; });
    rig.tree.writeFile(QStringLiteral("gate"));
    const std::vector<ExtractedSample> a = first.get();
    const std::vector<ExtractedSample> b = second.get();
    EXPECT_TRUE(joined);
    EXPECT_EQ(a.size(), 4u);
    EXPECT_EQ(a, b);
    for (const ExtractedSample &sample : b)
        EXPECT_TRUE(QFileInfo::exists(sample.path)) << sample.path.toStdString();
    // One entry of each mode for two calls: the second did not even ask for "info".
    EXPECT_EQ(rig.log(), (QStringList{QStringLiteral("info"), QStringLiteral("samples")}));
    EXPECT_TRUE(rig.leftovers().isEmpty()) << rig.leftovers().join(u' ').toStdString();
}

TEST(ChipCacheTest, PruneRemovesTheOldestUnsparedEntriesDownToTheBudget)
{
    constexpr qint64 MiB = 1 << 20;
    // Stands for the time at which the entry is made, since a staging folder counts as being
    // filled only while its date is recent.
    constexpr time_t kJustNow = -1;
    struct ChipCacheEntry {
        const char *path; // below Quillo; a folder holding one file, or a plain file
        qint64 mebibytes;
        time_t when;
        bool kept = false;
        bool open = false;
    };
    // The rows fix the budget from both sides: 100 + 156 MiB stays whole, while 300 MiB loses an
    // entry. In "until it fits", 310 MiB drops to 250 after the oldest, so the second 60 stays. In
    // "kept and open spared", 400 MiB needs both free entries gone, as 300 is still too much.
    const struct {
        const char *name;
        std::vector<ChipCacheEntry> entries;
        QStringList removed;
    } cases[] = {
        {"under the budget", {{"ModuleSamples/a", 100, 1}, {"TFMX/b", 156, 2}}, {}},
        {"oldest first",
         {{"ModuleSamples/new", 100, 3},
          {"ModuleSamples/old", 100, 1},
          {"ModuleSamples/mid", 100, 2}},
         {"ModuleSamples/old"}},
        {"until it fits",
         {{"ModuleSamples/a", 60, 1}, {"ModuleSamples/b", 60, 2}, {"ModuleSamples/c", 190, 3}},
         {"ModuleSamples/a"}},
        {"kept and open spared",
         {{"ModuleSamples/kept", 100, 1, true},
          {"ModuleSamples/open", 100, 2, false, true},
          {"ModuleSamples/next", 100, 3},
          {"ModuleSamples/last", 100, 4}},
         {"ModuleSamples/next", "ModuleSamples/last"}},
        {"TFMX counted", {{"TFMX/t", 200, 1}, {"ModuleSamples/m", 100, 2}}, {"TFMX/t"}},
        {"equal dates: ModuleSamples first",
         {{"TFMX/t", 100, 5}, {"ModuleSamples/m", 100, 5}, {"ModuleSamples/n", 100, 6}},
         {"ModuleSamples/m"}},
        {"a staging folder left behind is swept",
         {{"TFMX/.partial-x", 200, 1}, {"TFMX/k", 100, 2}},
         {"TFMX/.partial-x"}},
        {"a staging folder being filled is left alone and not counted",
         {{"TFMX/.partial-y", 300, kJustNow},
          {"ModuleSamples/.partial-z", 10, kJustNow},
          {"TFMX/k", 100, 2}},
         {}},
        {"alone over the budget, kept", {{"ModuleSamples/big", 300, 1, true}}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ChipCacheRig rig;
        const QString base = rig.tree.mkdir(QStringLiteral("cache/Quillo"));
        QStringList kept;
        // The holds must last until pruning is over; they mark their folders as open and end with
        // this round of the loop.
        std::vector<std::unique_ptr<OpenChipFolders::Hold>> open;
        for (const ChipCacheEntry &entry : c.entries) {
            const QString path = base + u'/' + QString::fromUtf8(entry.path);
            QDir().mkpath(path);
            QFile file(path + QStringLiteral("/data"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_TRUE(file.resize(entry.mebibytes * MiB)); // sparse
            file.close();
            // Dated last, because creating the file inside changes the folder's own modification
            // time.
            chipCacheSetTime(path, {entry.when == kJustNow ? ::time(nullptr) : entry.when, 0});
            if (entry.kept)
                kept.append(path + u'/');
            if (entry.open)
                open.push_back(std::make_unique<OpenChipFolders::Hold>(path));
        }
        ChipTuneService::pruneChipCaches(kept);
        for (const ChipCacheEntry &entry : c.entries) {
            const QString name = QString::fromUtf8(entry.path);
            // Checks both directions: listed entries are gone and the others are still there.
            EXPECT_EQ(QFileInfo::exists(base + u'/' + name), !c.removed.contains(name))
                << entry.path;
        }
    }
}

} // namespace
} // namespace quillo
