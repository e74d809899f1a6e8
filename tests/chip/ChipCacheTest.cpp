#include "chip/ChipCache.h"

#include "chip/ChipTuneService.h"
#include "support/ScopedEnv.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fcntl.h>

namespace quillo {
namespace {

void chipCacheSetTime(const QString &path, timespec when)
{
    const timespec times[2] = {when, when};
    ASSERT_EQ(
        ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

std::uint64_t chipCacheFnv(const QByteArray &text)
{
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char byte : text)
        hash = (hash ^ std::uint8_t(byte)) * 0x100000001b3ULL;
    return hash;
}

// The chip cache and the private temporary folder inside one test tree.
struct ChipCacheRig {
    test::TestTree tree;
    QString runtime = tree.mkdir(QStringLiteral("run"));
    test::ScopedEnv cacheHome{"XDG_CACHE_HOME",
                              QFile::encodeName(tree.path(QStringLiteral("cache")))};
    test::ScopedEnv runtimeHome{"XDG_RUNTIME_DIR", QFile::encodeName(runtime)};

    QStringList entries(const QString &relative) const
    {
        return QDir(tree.path(relative))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
};

TEST(ChipCacheTest, KeyFollowsPathSizeAndModificationTime)
{
    test::TestTree tree;
    const QString song = tree.writeFile(QStringLiteral("song.mod"), QByteArray(1234, 'x'));
    tree.mkdir(QStringLiteral("x"));
    const struct {
        timespec when;
        const char *text;
    } times[] = {
        {{12, 500'000'000}, "12.5"}, {{12, 0}, "12.0"}, {{1'700'000'000, 0}, "1700000000.0"}};
    for (const auto &c : times) {
        SCOPED_TRACE(c.text);
        chipCacheSetTime(song, c.when);
        const QString key = ChipTuneService::cacheKey(song);
        EXPECT_EQ(key,
                  QString::asprintf("%016llx", static_cast<unsigned long long>(chipCacheFnv(
                                                   QFile::encodeName(song) + "|1234|" + c.text))));
        EXPECT_EQ(ChipTuneService::cacheKey(tree.path(QStringLiteral("x/../song.mod"))), key);
    }

    const QString key = ChipTuneService::cacheKey(song);
    const QString copy = tree.writeFile(QStringLiteral("copy.mod"), QByteArray(1234, 'x'));
    chipCacheSetTime(copy, {1'700'000'000, 0});
    EXPECT_NE(ChipTuneService::cacheKey(copy), key);
    chipCacheSetTime(song, {1'700'000'001, 0});
    EXPECT_NE(ChipTuneService::cacheKey(song), key);
    tree.writeFile(QStringLiteral("song.mod"), QByteArray(1235, 'x'));
    chipCacheSetTime(song, {1'700'000'000, 0});
    EXPECT_NE(ChipTuneService::cacheKey(song), key);
    EXPECT_THROW(ChipTuneService::cacheKey(tree.path(QStringLiteral("gone.mod"))),
                 std::filesystem::filesystem_error);
}

TEST(ChipCacheTest, NamesSampleFilesAndKnowsTheirFolder)
{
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

TEST(ChipCacheTest, PruneRemovesTheOldestUnsparedEntriesDownToTheBudget)
{
    constexpr qint64 MiB = 1 << 20;
    struct ChipCacheEntry {
        const char *path; // below Quillo; a folder holding one file, or a plain file
        qint64 mebibytes;
        time_t when;
        bool kept = false;
        bool open = false;
    };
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
        {"staging folders count",
         {{"TFMX/.partial-x", 200, 1}, {"TFMX/k", 100, 2}},
         {"TFMX/.partial-x"}},
        {"alone over the budget, kept", {{"ModuleSamples/big", 300, 1, true}}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ChipCacheRig rig;
        const QString base = rig.tree.mkdir(QStringLiteral("cache/Quillo"));
        QStringList kept;
        std::vector<std::unique_ptr<OpenChipFolders::Hold>> open;
        for (const ChipCacheEntry &entry : c.entries) {
            const QString path = base + u'/' + QString::fromUtf8(entry.path);
            QDir().mkpath(path);
            QFile file(path + QStringLiteral("/data"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_TRUE(file.resize(entry.mebibytes * MiB)); // sparse
            file.close();
            chipCacheSetTime(path, {entry.when, 0});
            if (entry.kept)
                kept.append(path + u'/');
            if (entry.open)
                open.push_back(std::make_unique<OpenChipFolders::Hold>(path));
        }
        ChipTuneService::pruneChipCaches(kept);
        for (const ChipCacheEntry &entry : c.entries) {
            const QString name = QString::fromUtf8(entry.path);
            EXPECT_EQ(QFileInfo::exists(base + u'/' + name), !c.removed.contains(name))
                << entry.path;
        }
    }
}

} // namespace
} // namespace quillo
