// The archive extraction store: extraction folders made once and reused, the skipped-entries
// file, publishing by one rename, merged concurrent requests and the size budget.

#include "chip/ArchiveStore.h"

#include "support/LibzipArchives.h"
#include "support/NoAccessOverride.h"
#include "support/ScopedEnv.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <fcntl.h>
#include <functional>
#include <future>
#include <variant>
#include <vector>

namespace quillo::ArchiveService {

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// Opened. It makes a failed comparison show the folder and the tally as text.
void PrintTo(const Opened &opened, std::ostream *os)
{
    *os << opened.folder.toStdString() << " {";
    // Explicit iterators, because a range-based for over the tally would give the counts without
    // their reasons.
    for (auto reason = opened.skipped.cbegin(); reason != opened.skipped.cend(); ++reason)
        *os << ' ' << reason.key().toStdString() << ": " << reason.value();
    *os << " }";
}

} // namespace quillo::ArchiveService

namespace quillo::archive_store_test {

using ArchiveService::Opened;
using ArchiveService::SkippedTally;
using Clock = std::chrono::system_clock;
// The unit of the pruning cases, where a total of 2 GiB stays untouched and 2.5 GiB leads to a
// removal.
constexpr qint64 GiB = qint64(1) << 30;

// The chip cache inside one test tree; no helper programs unless a test installs them.
struct ArchiveStoreRig {
    // The tree has to stay the first member: the others are initialised from its paths in order of
    // declaration, and they are destroyed before it.
    test::TestTree tree;
    test::ScopedEnv cacheHome{"XDG_CACHE_HOME",
                              QFile::encodeName(tree.path(QStringLiteral("cache")))};
    QString archives = tree.path(QStringLiteral("cache/Quillo/Archives"));
    // An empty folder, so that a format which needs a helper program fails in a known way instead
    // of finding one installed on the machine.
    ChipTuneService noHelpers{{tree.mkdir(QStringLiteral("no-helpers"))}};

    QString extraction(const QString &key) const { return archives + u'/' + key; }
    // The names in `folder` (the archives folder by default), sorted.
    QStringList names(const QString &folder = {}) const
    {
        // Hidden and System also show staging folders, whose names begin with a dot, and dangling
        // links. A folder that does not exist gives an empty list, so tests can ask before
        // anything was extracted.
        return QDir(folder.isEmpty() ? archives : folder)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDir::Name);
    }
    Opened extract(const QString &source, const QString &key, const QStringList &keeping = {})
    {
        return ArchiveService::extractArchive(source, key, keeping, noHelpers);
    }
};

// Sets the access and modification time of the path itself, not of a link's target. Anything
// created in a folder later moves its date again, so call this after filling the folder.
void archiveStoreSetTime(const QString &path, Clock::time_point when)
{
    const auto since = when.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    // A timespec wants whole seconds and the rest in nanoseconds: 12.5 s becomes 12 and
    // 500,000,000.
    const timespec time{
        seconds.count(),
        long(std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count())};
    const timespec times[2] = {time, time};
    ASSERT_EQ(
        ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

Clock::time_point archiveStoreModified(const QString &path)
{
    struct stat status {
    };
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0);
    // The clock's own unit may be coarser than a nanosecond, so the sum is cast down explicitly.
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(
        std::chrono::seconds(status.st_mtim.tv_sec) +
        std::chrono::nanoseconds(status.st_mtim.tv_nsec)));
}

// A sparse file of `size` bytes.
void archiveStoreSparseFile(const QString &path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    // Growing the file sets its length without writing data, so gigabytes cost next to no disk
    // space. The pruning tests thus need sizes counted by file length, not by allocated blocks.
    ASSERT_TRUE(file.resize(size));
}

// Gives the message of any standard exception, since the failures compared here may come from
// different readers with types of their own.
QString archiveStoreFailure(const std::function<void()> &action)
{
    try {
        action();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    return QStringLiteral("(no failure)");
}

TEST(ArchiveStoreTest, ExtractsAZipOnceAndReusesItsFolder)
{
    ArchiveStoreRig rig;
    const QString zip = rig.tree.path(QStringLiteral("songs.zip"));
    using Kind = test::LibzipMember::Kind;
    test::writeLibzipArchive(zip, {{"MODS/a.mod", "A"},
                                   {"readme.txt", "R"},
                                   {"MODS/link", "a.mod", Kind::link},
                                   {"empty", "", Kind::folder}});
    ASSERT_FALSE(HasFatalFailure());
    const QString key = QStringLiteral("0123456789abcdef");
    const QString folder = rig.extraction(key);

    const Opened opened = rig.extract(zip, key);
    EXPECT_EQ(opened, (Opened{folder, {{"LINK", 1}}}));
    EXPECT_EQ(rig.names(), QStringList{key});
    // The skipped-entries file is there because a link was left out; the empty folder of the
    // archive is kept as well.
    EXPECT_EQ(rig.names(folder),
              (QStringList{".quillo-skipped.json", "MODS", "empty", "readme.txt"}));
    EXPECT_EQ(rig.tree.read(QStringLiteral("cache/Quillo/Archives/") + key + "/MODS/a.mod"), "A");
    EXPECT_EQ(
        rig.tree.read(QStringLiteral("cache/Quillo/Archives/") + key + "/.quillo-skipped.json"),
        R"({"LINK":1})");

    // The same key is reused without reading the archive, which changed in place meanwhile; the
    // folder's date becomes the time of use.
    const Clock::time_point longAgo = Clock::now() - std::chrono::hours(24 * 400);
    // The folder is dated 400 days back, so a reuse that did not touch it would leave a date that
    // the check below tells apart with ease.
    archiveStoreSetTime(folder, longAgo);
    rig.tree.writeFile(QStringLiteral("songs.zip"), "not a zip any more");
    EXPECT_EQ(rig.extract(zip, key), opened);
    EXPECT_GT(archiveStoreModified(folder), longAgo + std::chrono::hours(24));
    EXPECT_EQ(rig.names(folder),
              (QStringList{".quillo-skipped.json", "MODS", "empty", "readme.txt"}));
    EXPECT_EQ(rig.names(), QStringList{key});
}

TEST(ArchiveStoreTest, AReusedFolderGivesTheTallyOfItsSkippedFile)
{
    ArchiveStoreRig rig;
    // A valid tally outside the extraction folder, as the target of the link case. Following the
    // link would give LINK 1 instead of nothing.
    const QString good = rig.tree.writeFile(QStringLiteral("good.json"), R"({"LINK":1})");
    enum class Shape { file, missing, link, fifo };
    // A file with one bad value counts for nothing at all: in "a fraction" the valid LINK is
    // dropped along with X. In the 64-bit case each count fits, but adding 1 to
    // 9223372036854775807 overflows the total. The 70,000 spaces leave the JSON valid, so its size
    // alone rules it out.
    const struct {
        const char *name;
        Shape shape;
        QByteArray content;
        SkippedTally tally;
    } cases[] = {
        {"two reasons",
         Shape::file,
         R"({"LINK":2,"ENCRYPTED":1})",
         {{"ENCRYPTED", 1}, {"LINK", 2}}},
        {"missing", Shape::missing, {}, {}},
        {"not JSON", Shape::file, R"({"LINK":)", {}},
        {"not an object", Shape::file, "[1]", {}},
        {"a fraction", Shape::file, R"({"LINK":1,"X":1.5})", {}},
        {"a text for a count", Shape::file, R"({"LINK":"1"})", {}},
        {"a total past 64 bits", Shape::file, R"({"A":9223372036854775807,"B":1})", {}},
        {"larger than a tally can be", Shape::file, R"({"LINK":1})" + QByteArray(70'000, ' '), {}},
        {"a link to a good file", Shape::link, {}, {}},
        {"a FIFO", Shape::fifo, {}, {}},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A key of its own for each case, 16 hexadecimal digits long, so no case finds the folder
        // of an earlier one.
        const QString key = QString::asprintf("%016x", ++n);
        const QString folder = rig.tree.mkdir(QStringLiteral("cache/Quillo/Archives/") + key);
        const QString skipped = folder + QStringLiteral("/.quillo-skipped.json");
        if (c.shape == Shape::file) {
            rig.tree.writeFile(QStringLiteral("cache/Quillo/Archives/") + key +
                                   QStringLiteral("/.quillo-skipped.json"),
                               c.content);
        } else if (c.shape == Shape::link) {
            // The tree's symlink call takes a path relative to its root, so the root and the slash
            // after it are cut off.
            rig.tree.symlink(good, skipped.mid(rig.tree.root().size() + 1));
        } else if (c.shape == Shape::fifo) {
            // Opening this in the usual way would wait for a writer, so a plain read here would
            // hang the test.
            ASSERT_EQ(::mkfifo(QFile::encodeName(skipped).constData(), 0600), 0);
        }
        // The source does not exist, so success shows that an existing folder is enough and the
        // archive is not opened. A bad skipped file costs the tally, not the extraction.
        EXPECT_EQ(rig.extract(rig.tree.path(QStringLiteral("absent.zip")), key),
                  (Opened{folder, c.tally}));
    }
}

TEST(ArchiveStoreTest, AFailedExtractionLeavesNothingBehind)
{
    ArchiveStoreRig rig;
    using Kind = test::LibzipMember::Kind;
    const QString tooDeep = rig.tree.path(QStringLiteral("deep.zip"));
    // The file comes first, so something has already been written when the 33rd folder level
    // fails. This shows that a partly filled staging folder is removed too.
    test::writeLibzipArchive(
        tooDeep, {{"first.txt", "1"}, {QByteArray("d/").repeated(33), "", Kind::folder}});
    ASSERT_FALSE(HasFatalFailure());
    // The first source starts with the signature of a ZIP entry and so counts as a damaged ZIP,
    // while plain text is no ZIP at all. The disk image is one byte over the limit.
    const struct {
        const char *name;
        QString source;
        QString failure;
    } cases[] = {
        {"a cut zip", rig.tree.writeFile(QStringLiteral("broken.zip"), "PK\x03\x04 and no more"),
         "THIS ZIP IS DAMAGED"},
        {"not a zip", rig.tree.writeFile(QStringLiteral("text.zip"), "plain words, no archive"),
         "NOT A ZIP ARCHIVE"},
        {"a folder too deep after a file", tooDeep, "THIS ARCHIVE IS DAMAGED"},
        {"a disk image too large",
         rig.tree.writeFile(QStringLiteral("big.adf"), QByteArray(1'802'241, '\0')),
         "NOT AN AMIGA DISK IMAGE"},
        {"no unpacker for an LHA archive", rig.tree.writeFile(QStringLiteral("a.lha"), "x"),
         "QUILLO-UNPACK IS MISSING FROM THE APP"},
    };
    // All cases and the request after them share one key, so a failure that left a folder under it
    // would be taken for a finished extraction.
    const QString key = QStringLiteral("00000000000000aa");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(archiveStoreFailure([&] { rig.extract(c.source, key); }), c.failure);
        EXPECT_EQ(rig.names(), QStringList());
    }

    // The next request tries again.
    test::writeLibzipArchive(rig.tree.path(QStringLiteral("fixed.zip")), {{"a.txt", "a"}});
    EXPECT_EQ(rig.extract(rig.tree.path(QStringLiteral("fixed.zip")), key),
              (Opened{rig.extraction(key), {}}));
    // Nothing was skipped, so no .quillo-skipped.json is written.
    EXPECT_EQ(rig.names(rig.extraction(key)), QStringList{"a.txt"});
}

TEST(ArchiveStoreTest, AnExtractionThatLosesThePublishRaceKeepsTheWinner)
{
    ArchiveStoreRig rig;
    const QString key = QStringLiteral("00000000000000bb");
    const QString folder = rig.extraction(key);
    // quillo-unpack itself, after another extraction of the key has published its folder.
    const QString helpers = rig.tree.mkdir(QStringLiteral("helpers"));
    // The script runs while the store is already extracting, after it found no folder for the key.
    // It creates that folder as a rival would and then hands its arguments to the real program.
    // Its mkdir makes no parent folders, so the archives folder must exist by then.
    const QString script = rig.tree.writeFile(
        QStringLiteral("helpers/quillo-unpack"),
        QStringLiteral("#!/bin/sh\nmkdir '%1' || exit 1\necho theirs > '%1/theirs.txt'\n"
                       "printf '{\"ENCRYPTED\":5}' > '%1/.quillo-skipped.json'\nexec '%2' \"$@\"\n")
            .arg(folder, QStringLiteral(QUILLO_UNPACK_PROGRAM))
            .toUtf8());
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString archive = rig.tree.path(QStringLiteral("songs.lzh"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUILLO_LHA_FIXTURES "/level1.lzh"), archive));

    // A success with its own tally (none), not the winner's.
    EXPECT_EQ(ArchiveService::extractArchive(archive, key, {}, ChipTuneService({helpers})),
              (Opened{folder, {}}));
    // The files of the losing extraction are not mixed into the winner's folder, and the next
    // check shows that its staging folder is gone as well.
    EXPECT_EQ(rig.names(folder), (QStringList{".quillo-skipped.json", "theirs.txt"}));
    EXPECT_EQ(rig.names(), QStringList{key});
}

// What every one of eight concurrent extract calls of one key got: an Opened or a failure text.
std::vector<std::variant<Opened, QString>>
archiveStoreEightCalls(ArchiveService::Extractions &extractions, std::atomic<int> &runs,
                       const std::function<Opened()> &body)
{
    // The gate keeps the first run going until the other seven callers have joined it. Without it,
    // a quick run could end early and a late caller would start a second one.
    std::promise<void> gate;
    const std::shared_future<void> open = gate.get_future().share();
    const auto operation = [&] {
        ++runs;
        open.wait();
        return body();
    };
    // Failures become values, so the outcomes of all callers can be compared in one list. Other
    // exception types would come out of get() below.
    const auto call = [&]() -> std::variant<Opened, QString> {
        try {
            return extractions.extract(QStringLiteral("k"), operation);
        } catch (const ArchiveService::Failure &failure) {
            return failure.message();
        }
    };
    // The count may already be above zero, since one test calls this twice with the same counter.
    const int runsBefore = runs;
    std::vector<std::future<std::variant<Opened, QString>>> callers;
    callers.push_back(std::async(std::launch::async, call));
    // The first caller must be inside the operation before the others start, which settles who
    // runs and who waits.
    EXPECT_TRUE(test::waitUntil([&] { return runs == runsBefore + 1; }));
    for (int i = 1; i < 8; ++i)
        callers.push_back(std::async(std::launch::async, call));
    // The running caller is not counted as waiting, hence 7 and not 8.
    EXPECT_TRUE(test::waitUntil([&] { return extractions.waiting(QStringLiteral("k")) == 7; }));
    gate.set_value();
    std::vector<std::variant<Opened, QString>> results;
    results.reserve(callers.size());
    for (auto &caller : callers)
        results.push_back(caller.get());
    return results;
}

TEST(ArchiveStoreTest, ConcurrentRequestsForOneKeyShareOneRun)
{
    ArchiveService::Extractions extractions;
    std::atomic<int> runs{0};
    const Opened opened{QStringLiteral("/x/k"), {{"LINK", 1}}};

    const auto shared = archiveStoreEightCalls(extractions, runs, [&] { return opened; });
    using Outcomes = std::vector<std::variant<Opened, QString>>;
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(shared, Outcomes(8, opened));

    // A failure is shared like a result: one more run, and each of the eight callers gets its
    // message.
    const auto failed = archiveStoreEightCalls(extractions, runs, []() -> Opened {
        throw ArchiveService::Failure(QStringLiteral("THIS ARCHIVE IS DAMAGED"));
    });
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(failed, Outcomes(8, QStringLiteral("THIS ARCHIVE IS DAMAGED")));

    // The key is free once a run ends.
    EXPECT_EQ(extractions.waiting(QStringLiteral("k")), 0);
    const auto again = [&] {
        ++runs;
        return opened;
    };
    EXPECT_EQ(extractions.extract(QStringLiteral("k"), again), opened);
    EXPECT_EQ(runs, 3);
}

TEST(ArchiveStoreTest, PruneRemovesTheLeastRecentlyUsedDownToTheBudget)
{
    struct Item {
        const char *name;
        qint64 size;
        int ageSeconds;
        bool kept = false;
        bool locked = false; // its data lies in a folder it cannot be removed from
        bool links = false;  // it also holds links to a 3 GiB file and its folder outside
    };
    // Totals in GiB: the first case drops from 3 to 2 and stops there. In the next two, 2.7 falls
    // to 1.7 by removing b, because a is kept or cannot be deleted. Staging folders go by age
    // alone, with 3660 s over the hour and 3540 s under it; if the young one's 3 GiB counted, d
    // would have to go. Counting through the links would put the last case far over the budget and
    // remove l.
    const struct {
        const char *name;
        std::vector<Item> items;
        QStringList removed;
    } cases[] = {
        {"oldest first, down to the budget",
         {{"c", GiB, 100}, {"a", GiB, 300}, {"b", GiB, 200}},
         {"a"}},
        {"kept even when oldest",
         {{"a", GiB * 3 / 2, 300, true}, {"b", GiB, 200}, {"c", GiB / 5, 100}},
         {"b"}},
        {"a failed removal is passed over",
         {{"a", GiB * 3 / 2, 300, false, true}, {"b", GiB, 200}, {"c", GiB / 5, 100}},
         {"b"}},
        {"staging folders: an hour old at most, never counted",
         {{".partial-old", 1, 3660}, {".partial-young", 3 * GiB, 3540}, {"d", GiB, 10}},
         {".partial-old"}},
        {"links are not followed", {{"l", GiB, 300, false, false, true}, {"m", GiB / 2, 100}}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ArchiveStoreRig rig;
        const QString outside = rig.tree.path(QStringLiteral("outside/big"));
        archiveStoreSparseFile(outside, 3 * GiB);
        // One fixed time serves both for the folder dates and for the pruning call, so the 60
        // seconds around the hour do not depend on how fast the test runs.
        const Clock::time_point now = Clock::now();
        QStringList keeping;
        QStringList locked;
        QStringList remaining;
        for (const Item &item : c.items) {
            const QString path = rig.extraction(QString::fromUtf8(item.name));
            // Deleting a file needs write permission on the folder that holds it, so the data goes
            // one level down into a folder that is then made read-only.
            const QString data = path + (item.locked ? "/locked/data" : "/data");
            archiveStoreSparseFile(data, item.size);
            if (item.locked) {
                locked.append(path + QStringLiteral("/locked"));
                ::chmod(QFile::encodeName(locked.last()).constData(), 0555);
            }
            if (item.links) {
                rig.tree.symlink(outside, path.mid(rig.tree.root().size() + 1) + "/big");
                rig.tree.symlink(QFileInfo(outside).path(),
                                 path.mid(rig.tree.root().size() + 1) + "/outside");
            }
            // Set last, because creating the data and the links has just changed the folder's
            // date.
            archiveStoreSetTime(path, now - std::chrono::seconds(item.ageSeconds));
            if (item.kept)
                keeping.append(path);
            if (!c.removed.contains(QString::fromUtf8(item.name)))
                remaining.append(QString::fromUtf8(item.name));
        }
        {
            // Root may delete from a read-only folder regardless of its mode, so the locked case
            // depends on this object while the pruning runs.
            const test::NoAccessOverride asUser;
            ArchiveService::pruneExtractions(keeping, now);
        }
        // Writable again, so that the folder can be deleted once the case is over.
        for (const QString &folder : locked)
            ::chmod(QFile::encodeName(folder).constData(), 0755);
        remaining.sort();
        EXPECT_EQ(rig.names(), remaining);
        // The linked file keeps its full size, so pruning neither removed nor emptied anything
        // behind a link.
        EXPECT_EQ(QFileInfo(outside).size(), 3 * GiB);
    }
}

TEST(ArchiveStoreTest, ANewExtractionPrunesAfterPublishingAndSparesWhatIsKept)
{
    for (const bool keepOldest : {false, true}) {
        SCOPED_TRACE(keepOldest ? "oldest kept" : "nothing kept");
        ArchiveStoreRig rig;
        const Clock::time_point now = Clock::now();
        archiveStoreSparseFile(rig.extraction(QStringLiteral("old")) + "/data", GiB * 3 / 2);
        archiveStoreSparseFile(rig.extraction(QStringLiteral("mid")) + "/data", GiB);
        archiveStoreSetTime(rig.extraction(QStringLiteral("old")), now - std::chrono::hours(2));
        archiveStoreSetTime(rig.extraction(QStringLiteral("mid")), now - std::chrono::hours(1));
        const QString zip = rig.tree.path(QStringLiteral("new.zip"));
        test::writeLibzipArchive(zip, {{"a.txt", "a"}});
        const QString key = QStringLiteral("00000000000000cc");
        const QStringList keeping =
            keepOldest ? QStringList{rig.extraction(QStringLiteral("old"))} : QStringList{};
        // With the one-byte file of the new archive, the total is just above 2.5 GiB. Removing old
        // leaves about 1 GiB; if old is kept, mid goes instead and about 1.5 GiB remain. The new
        // folder itself survives in both rounds.
        EXPECT_EQ(rig.extract(zip, key, keeping), (Opened{rig.extraction(key), {}}));
        EXPECT_EQ(rig.names(), keepOldest ? (QStringList{key, "old"}) : (QStringList{key, "mid"}));
    }
}

TEST(ArchiveStoreTest, SkippedSummaryCountsFilesAndSortsReasons)
{
    // The number is the sum of the counts, not the number of reasons: 2 links and 1 encrypted
    // entry make 3 FILES. A sum of 1 takes the singular, and an empty tally gives no summary at
    // all.
    const std::vector<std::pair<SkippedTally, std::optional<QString>>> cases{
        {{}, std::nullopt},
        {{{"LINK", 1}}, "1 FILE SKIPPED: LINK"},
        {{{"LINK", 2}, {"ENCRYPTED", 1}}, "3 FILES SKIPPED: ENCRYPTED, LINK"},
        {{{"UNSUPPORTED METHOD", 1}, {"LINK", 1}}, "2 FILES SKIPPED: LINK, UNSUPPORTED METHOD"},
    };
    for (const auto &[tally, summary] : cases)
        EXPECT_EQ((Opened{QStringLiteral("/x"), tally}.skippedSummary()), summary);
}

TEST(ArchiveStoreTest, PathsInsideTheArchivesFolder)
{
    const test::ScopedEnv cacheHome("XDG_CACHE_HOME", QByteArray("/c"));
    EXPECT_EQ(ArchiveService::archivesFolder(), QStringLiteral("/c/Quillo/Archives"));
    // The archives folder itself is not inside, with or without a final slash. ArchivesX begins
    // with the same text, so the match has to end at a slash. Dots are resolved first:
    // "Archives/k/.." is the folder itself and fails, while "ModuleSamples/../Archives/k/a.mod"
    // leads back in.
    const std::vector<std::pair<const char *, bool>> inside{
        {"/c/Quillo/Archives", false},
        {"/c/Quillo/Archives/", false},
        {"/c/Quillo/Archives/0123456789abcdef", true},
        {"/c/Quillo/Archives/0123456789abcdef/MODS/a.mod", true},
        {"/c/Quillo/ArchivesX/0123456789abcdef/a.mod", false},
        {"/c/Quillo/Archives/../ArchivesX/a.mod", false},
        {"/c/Quillo/Archives/k/..", false},
        {"/c/Quillo/ModuleSamples/../Archives/k/a.mod", true},
        {"/c/Quillo/Archives/./k/./a.mod", true},
        {"/c/Quillo/ModuleSamples/k/a.wav", false},
    };
    for (const auto &[path, expected] : inside)
        EXPECT_EQ(ArchiveService::isExtractedArchivePath(QString::fromUtf8(path)), expected)
            << path;
}

} // namespace quillo::archive_store_test
