/*
 * Checks an on-disk cache of waveform peaks: its byte layout, the names derived from source files,
 * the eviction of old entries and the default folder. Tests store through the cache and also put
 * files straight into its folder, to see how damaged, aged or foreign ones are treated. A file's
 * modification time is the record of its last use: load renews it, pruning goes by it, and tests
 * set it to stage an order. The folder's removal at exit can only be seen from outside, so a child
 * process runs for that.
 */
#include "samples/WaveformPeakCache.h"

#include "core/ProcessRunner.h"
#include "support/ChildKill.h"
#include "support/ScopedEnv.h"
#include "support/TestTree.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtEndian>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <limits>
#include <thread>

namespace quillo {
namespace {

// The order is peaks, duration, lows, highs, whereas store takes peaks, lows, highs, name,
// duration. The values touch both limits, 1 and -1, and differ between the three lists, so a
// mix-up would show.
SampleWaveform minMaxWaveform()
{
    return SampleWaveform{{0.5f, 1.0f, 0.0f}, 2.5, {-0.5f, -1.0f, 0.0f}, {0.25f, 0.75f, 0.0f}};
}

// Overwrites the bytes at `offset` with the little-endian `value`.
template <typename T> QByteArray patched(QByteArray bytes, qsizetype offset, T value)
{
    // The array came in by value, so the caller's bytes stay as they were. The write goes through
    // a raw pointer: offset plus the size of T must lie within the array.
    qToLittleEndian(value, bytes.data() + offset);
    return bytes;
}

class WaveformPeakCacheTest : public testing::Test
{
protected:
    QString folder() const { return m_tree.path(QStringLiteral("cache")); }

    void setAge(const QString &name, qint64 secondsAgo)
    {
        // Has to follow the last write to the file, since writing renews the modification time.
        m_tree.setModified(QStringLiteral("cache/") + name,
                           QDateTime::currentDateTimeUtc().addSecs(-secondsAgo));
    }

    // m_tree is declared first because m_cache takes its path from it during construction.
    test::TestTree m_tree;
    WaveformPeakCache m_cache{m_tree.path(QStringLiteral("cache"))};
};

TEST_F(WaveformPeakCacheTest, EncodesTheDocumentedLayout)
{
    const QByteArray bytes = WaveformPeakCache::encode(minMaxWaveform());
    // A 24-byte header, then three lists of three 4-byte floats: peaks from offset 24, lows from
    // 36, highs from 48, 60 bytes altogether. The reads below take the second entry of each list.
    ASSERT_EQ(bytes.size(), 24 + 12 * 3);
    EXPECT_EQ(bytes.left(4), "M8PK");
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 4), 1u);
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 8), 3u);
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 12), 1u);
    EXPECT_EQ(qFromLittleEndian<double>(bytes.constData() + 16), 2.5);
    EXPECT_EQ(qFromLittleEndian<float>(bytes.constData() + 24 + 4), 1.0f);
    EXPECT_EQ(qFromLittleEndian<float>(bytes.constData() + 24 + 12 + 4), -1.0f);
    EXPECT_EQ(qFromLittleEndian<float>(bytes.constData() + 24 + 24 + 4), 0.75f);
    EXPECT_EQ(WaveformPeakCache::decode(bytes), minMaxWaveform());

    // Without lows and highs a single list follows the header, so one bin takes 24 + 4 = 28 bytes.
    const SampleWaveform peaksOnly{{0.5f}, 1.0, {}, {}};
    const QByteArray small = WaveformPeakCache::encode(peaksOnly);
    EXPECT_EQ(small.size(), 28);
    EXPECT_EQ(WaveformPeakCache::decode(small), peaksOnly);
    // Any flag other than 1 means peaks only.
    EXPECT_EQ(WaveformPeakCache::decode(patched<quint32>(small, 12, 7)), peaksOnly);
    EXPECT_TRUE(WaveformPeakCache::encode(SampleWaveform{}).isEmpty());
}

TEST_F(WaveformPeakCacheTest, StoresLoadsAndDeletesInvalidFiles)
{
    m_cache.store(minMaxWaveform().peaks, minMaxWaveform().lows, minMaxWaveform().highs,
                  QStringLiteral("a.peaks"), 2.5);
    EXPECT_EQ(m_cache.load(QStringLiteral("a.peaks")), minMaxWaveform());
    EXPECT_FALSE(m_cache.load(QStringLiteral("missing.peaks")));

    const QByteArray good = WaveformPeakCache::encode(minMaxWaveform());
    const QByteArray peaksOnly = WaveformPeakCache::encode(SampleWaveform{{0.5f}, 1.0, {}, {}});
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    // Each entry breaks one rule. "No bins" keeps only the header, so that its length agrees with
    // a count of 0 and the count itself has to be rejected. The flag case claims three lists,
    // which would take 36 bytes, while 28 are there.
    const Case cases[] = {
        {"version 2", patched<quint32>(good, 4, 2)},
        {"no bins", patched<quint32>(good.left(24), 8, 0)},
        {"negative duration", patched<double>(good, 16, -1)},
        {"infinite duration", patched<double>(good, 16, std::numeric_limits<double>::infinity())},
        {"NaN duration", patched<double>(good, 16, nan)},
        {"one byte too long", good + QByteArray(1, '\0')},
        {"one byte too short", good.chopped(1)},
        {"peak of 1.5", patched<float>(good, 24, 1.5f)},
        {"NaN peak", patched<float>(good, 24, std::numeric_limits<float>::quiet_NaN())},
        {"low of -1.5", patched<float>(good, 36, -1.5f)},
        {"high of 1.5", patched<float>(good, 48, 1.5f)},
        {"peaks-only length with the flag 1", patched<quint32>(peaksOnly, 12, 1)},
        {"wrong magic", QByteArray("M8PX") + good.mid(4)},
        {"shorter than the header", good.left(23)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_tree.writeFile(QStringLiteral("cache/bad.peaks"), c.bytes);
        EXPECT_FALSE(m_cache.load(QStringLiteral("bad.peaks")));
        // A file that fails to decode is removed, so it neither takes up budget nor is read again.
        EXPECT_FALSE(m_tree.exists(QStringLiteral("cache/bad.peaks")));
    }
}

TEST_F(WaveformPeakCacheTest, LoadMarksTheFileAsRecentlyUsed)
{
    m_cache.store({0.5f}, {}, {}, QStringLiteral("old.peaks"), 1);
    setAge(QStringLiteral("old.peaks"), 3600);
    // The file was an hour old before the load, so a time within the last minute can only come
    // from the load itself.
    ASSERT_TRUE(m_cache.load(QStringLiteral("old.peaks")));
    EXPECT_GT(QFileInfo(m_tree.path("cache/old.peaks")).lastModified(),
              QDateTime::currentDateTimeUtc().addSecs(-60));
}

TEST_F(WaveformPeakCacheTest, NamesFollowTheSourceFile)
{
    const QString source = m_tree.writeFileOfSize(QStringLiteral("kick.wav"), 200000);
    const std::optional<QString> raw = WaveformPeakCache::cacheKey(source, 4000, false);
    ASSERT_TRUE(raw);
    struct stat status {
    };
    ASSERT_EQ(::stat(QFile::encodeName(source).constData(), &status), 0);
    // The name starts with device, inode, size and modification time down to the nanosecond,
    // followed by 16 hex digits of the content digest, the bin count and a letter for the flag.
    // Whatever changes one of these leads to a different name, so an outdated entry is no longer
    // found.
    const QString prefix = QStringLiteral("%1-%2-200000-%3.%4-")
                               .arg(static_cast<quint64>(status.st_dev))
                               .arg(static_cast<quint64>(status.st_ino))
                               .arg(static_cast<qint64>(status.st_mtim.tv_sec))
                               .arg(static_cast<qint64>(status.st_mtim.tv_nsec));
    EXPECT_TRUE(raw->startsWith(prefix)) << raw->toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^.*-[0-9a-f]{16}-4000r\\.peaks$"))
                    .match(*raw)
                    .hasMatch())
        << raw->toStdString();

    EXPECT_NE(WaveformPeakCache::cacheKey(source, 4000, true), raw);
    EXPECT_TRUE(WaveformPeakCache::cacheKey(source, 4000, true)->endsWith("-4000s.peaks"));
    EXPECT_NE(WaveformPeakCache::cacheKey(source, 2000, false), raw);

    const QString copy = m_tree.path(QStringLiteral("copy.wav"));
    // The copy has the same bytes but its own inode, and so its own name.
    ASSERT_TRUE(QFile::copy(source, copy));
    EXPECT_NE(WaveformPeakCache::cacheKey(copy, 4000, false), raw);

    // Contents and inode stay the same here; the new modification time alone must change the name.
    m_tree.setModified(QStringLiteral("kick.wav"), QDateTime::currentDateTimeUtc().addSecs(-99));
    EXPECT_NE(WaveformPeakCache::cacheKey(source, 4000, false), raw);

    EXPECT_FALSE(WaveformPeakCache::cacheKey(m_tree.path(QStringLiteral("none.wav")), 10, false));
    // An empty source gets no key, just like a missing one.
    m_tree.writeFile(QStringLiteral("empty.wav"));
    EXPECT_FALSE(WaveformPeakCache::cacheKey(m_tree.path(QStringLiteral("empty.wav")), 10, false));
}

TEST_F(WaveformPeakCacheTest, DigestTakesTheFirstAndLastBytes)
{
    // One span is 65536 bytes, and the digest covers at most the first and the last span.
    const QByteArray head(65536, 'a');
    const QByteArray tail(65536, 'z');
    struct Case {
        const char *name;
        QByteArray content;
        QByteArray hashed;
    };
    // At 65636 bytes the two spans would overlap, and the content must still be hashed just once,
    // in order. In the large file the 300000 bytes between the ends are left out, so the digest
    // alone would miss a change there.
    const Case cases[] = {
        {"small file whole", "hello", "hello"},
        {"between one and two spans", head + QByteArray(100, 'm'), head + QByteArray(100, 'm')},
        {"large file's ends", head + QByteArray(300000, 'm') + tail, head + tail},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The digest keeps the first 8 of SHA-256's 32 bytes, which gives the 16 hex digits seen
        // in the names.
        const QString path = m_tree.writeFile(QStringLiteral("digest.bin"), c.content);
        EXPECT_EQ(
            WaveformPeakCache::contentDigest(path, c.content.size()),
            QString::fromLatin1(
                QCryptographicHash::hash(c.hashed, QCryptographicHash::Sha256).left(8).toHex()));
    }
}

TEST_F(WaveformPeakCacheTest, PrunesTheLeastRecentlyUsedPastTheBudget)
{
    // Sparse files stand for a full folder without taking the space.
    const qint64 mib = 1024 * 1024;
    // The visible .peaks files come to 250 MiB, within the budget of 256. The hidden file and the
    // text file are larger and older; if they were counted or open to removal, the first prune
    // would already delete something.
    const struct {
        const char *name;
        qint64 size;
        qint64 age;
    } files[] = {{"oldest.peaks", 100 * mib, 400},
                 {"older.peaks", 100 * mib, 300},
                 {"recent.peaks", 50 * mib, 200},
                 {".hidden.peaks", 500 * mib, 900},
                 {"notes.txt", 500 * mib, 900}};
    // Nothing has been stored yet, and opening a file does not create its folder.
    QDir().mkpath(folder());
    for (const auto &file : files) {
        QFile sparse(folder() + QLatin1Char('/') + QLatin1String(file.name));
        ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
        ASSERT_TRUE(sparse.resize(file.size));
        sparse.close();
        setAge(QLatin1String(file.name), file.age);
    }
    m_cache.prune();
    EXPECT_TRUE(m_tree.exists(QStringLiteral("cache/oldest.peaks")));

    // A store of 28 bytes brings the folder to 256 MiB + 1 byte: the oldest alone goes.
    const qint64 toBudget = WaveformPeakCache::kCapacityBytes - 250 * mib + 1 - 28;
    QFile filler(folder() + QStringLiteral("/filler.peaks"));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    ASSERT_TRUE(filler.resize(toBudget));
    filler.close();
    setAge(QStringLiteral("filler.peaks"), 100);
    // Store prunes by itself. Removing the 100 MiB of the oldest entry is enough, so the newer
    // ones have to stay.
    m_cache.store({0.5f}, {}, {}, QStringLiteral("new.peaks"), 1);
    EXPECT_FALSE(m_tree.exists(QStringLiteral("cache/oldest.peaks")));
    for (const char *kept :
         {"older.peaks", "recent.peaks", "filler.peaks", "new.peaks", ".hidden.peaks", "notes.txt"})
        EXPECT_TRUE(m_tree.exists(QStringLiteral("cache/") + QLatin1String(kept))) << kept;
}

TEST_F(WaveformPeakCacheTest, StoresAndPrunesFromSeveralThreads)
{
    // Budget for about ten files of 24 + 12 × 100 bytes.
    WaveformPeakCache cache(folder(), 10 * 1224);
    const std::vector<float> peaks(100, 0.5f);
    const std::vector<float> lows(100, -0.5f);
    std::vector<std::thread> threads;
    threads.reserve(4);
    // Four threads write 25 files each under names of their own, about ten times what the budget
    // holds, so pruning runs alongside stores and loads.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&cache, &peaks, &lows, t] {
            for (int i = 0; i < 25; ++i) {
                const QString name = QStringLiteral("t%1-%2.peaks").arg(t).arg(i);
                cache.store(peaks, lows, peaks, name, 1);
                // The result is not checked, because another thread may already have pruned the
                // file.
                cache.load(name);
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    qint64 total = 0;
    const QStringList names = QDir(folder()).entryList(QDir::Files);
    for (const QString &name : names) {
        // Once the threads are done, other names would be leftovers of unfinished writes, and a
        // file that does not load would be a half-written one.
        EXPECT_TRUE(name.endsWith(".peaks")) << name.toStdString();
        total += QFileInfo(folder() + QLatin1Char('/') + name).size();
        EXPECT_TRUE(cache.load(name)) << name.toStdString();
    }
    EXPECT_LE(total, cache.capacityBytes());
    EXPECT_GE(names.size(), 1);
}

TEST(WaveformPeakCacheFolderTest, TestRunsUseTheirOwnTemporaryFolder)
{
    {
        // The inner block ends this setting before the next ones are made. The process id in the
        // folder's name keeps test programs that run at the same time apart.
        const test::ScopedEnv testRun("QUILLO_TEST_RUN", QByteArray());
        const QString folder = WaveformPeakCache::defaultDirectory();
        EXPECT_TRUE(folder.endsWith(QStringLiteral("/QuilloTests-waveforms-") +
                                    QString::number(QCoreApplication::applicationPid())));
    }
    const test::ScopedEnv normal("QUILLO_TEST_RUN", std::nullopt);
    const test::ScopedEnv cache("XDG_CACHE_HOME", QByteArray("/home/someone/.cache"));
    EXPECT_EQ(WaveformPeakCache::defaultDirectory(), "/home/someone/.cache/Quillo/waveforms");
    // 256 * 1024 * 1024 bytes, the budget the pruning test works with.
    EXPECT_EQ(WaveformPeakCache::shared().capacityBytes(), 268435456);
}

// Run by the test below in a child process: stores a file in the shared cache and prints its
// folder.
TEST(WaveformPeakCacheChild, DISABLED_StoresInTheSharedCache)
{
    // GoogleTest skips names that start with DISABLED_ unless told otherwise, so this runs only
    // when asked for. The file's existence is checked before the folder is printed, which proves
    // to the parent that the folder was really there.
    WaveformPeakCache &cache = WaveformPeakCache::shared();
    cache.store({0.5f}, {}, {}, QStringLiteral("child.peaks"), 1);
    ASSERT_TRUE(QFile::exists(cache.directory() + QStringLiteral("/child.peaks")));
    std::printf("folder:%s\n", qPrintable(cache.directory()));
}

TEST(WaveformPeakCacheFolderTest, ATestRunsFolderGoesWithTheRun)
{
    test::TestTree tree;
    const test::ChildTemp temp(tree.root());
    // The test program starts itself again, limited by the filter to the one disabled test. A
    // failed assertion there gives a non-zero status.
    const ProcessRunner::Result child = ProcessRunner::shared().run(
        QFile::symLinkTarget("/proc/self/exe"),
        {"--gtest_also_run_disabled_tests",
         "--gtest_filter=WaveformPeakCacheChild.DISABLED_StoresInTheSharedCache"});
    ASSERT_EQ(child.status, 0) << child.output.toStdString();
    const qsizetype at = child.output.indexOf(QStringLiteral("folder:"));
    ASSERT_GE(at, 0) << child.output.toStdString();
    // The label is 7 characters long; the path runs from there to the end of the line, and the
    // rest of GoogleTest's output is dropped.
    const QString folder = child.output.mid(at + 7).section(u'\n', 0, 0).trimmed();
    // A path that was read wrongly would not exist either and would satisfy the last check, so the
    // name is checked first.
    EXPECT_TRUE(folder.contains(QStringLiteral("QuilloTests-waveforms-"))) << qPrintable(folder);
    EXPECT_FALSE(QFileInfo::exists(folder)) << qPrintable(folder);
}

} // namespace
} // namespace quillo
