// Archive entries written into a staging folder: the name rules of the writer, and fills of
// real ZIP, ADF, ADZ and LHA archives with hostile names.

#include "chip/ArchiveFormats.h"

#include "chip/AmigaDisk.h"
#include "chip/ChipTuneService.h"
#include "chip/ZipArchive.h"
#include "support/LibzipArchives.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "AmigaDiskBuilder.h"
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <map>
#include <system_error>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace quillo {
namespace archive_formats_test {

// The text that ArchiveService::Failure carries here for folders too deep, a name that cuts down
// to dots, and listings that disagree with the files. It is compared word for word.
const QString kDamaged = QStringLiteral("THIS ARCHIVE IS DAMAGED");

// Runs the action and turns the expected failure into its message, so that a test can compare
// plain strings. Only Error and types derived from it are caught; another exception type escapes
// and fails the test. An action that succeeds gives "(no failure)", which matches none of the
// expected messages.
template <typename Error> QString failureOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const Error &error) {
        return QString::fromUtf8(error.what());
    }
    return QStringLiteral("(no failure)");
}

TEST(ArchiveNames, SafeComponentsDropEmptyDotAndDotDot)
{
    // A ".." is dropped, not resolved against the part before it: {"a", "..", "b"} gives a/b, not
    // b. Names that merely begin with dots, such as "..." and ".x", stay, and a path of nothing
    // but dropped parts gives an empty list.
    const std::vector<std::pair<QStringList, QStringList>> cases{
        {{"..", "..", "etc", "passwd"}, {"etc", "passwd"}},
        {{".", "a", "", "b.txt"}, {"a", "b.txt"}},
        {{"a", "..", "b"}, {"a", "b"}},
        {{"...", ".x"}, {"...", ".x"}},
        {{"", ".", ".."}, {}},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(ArchiveService::safeComponents(in), out) << in.join(u'|').toStdString();
}

TEST(ArchiveNames, SafeNameCleansAndCutsByWholeCharacters)
{
    const QString eAcute = QStringLiteral("\u00e9");    // two UTF-8 bytes
    const QString combined = QStringLiteral("e\u0301"); // one character, three bytes
    // The bound is 255 bytes of UTF-8, and a character that does not fit goes as a whole. 254 + 2
    // bytes is 256, so the accented letter is dropped; 253 + 2 is 255 and stays. With 253 + 3 the
    // plain "e" alone would fit, but it goes together with its combining accent. A run of control
    // characters such as "\r\n" becomes a single underscore, while "/:/" gives three.
    const std::vector<std::pair<QString, QString>> cases{
        {"a/b:c", "a_b_c"},
        {"/:/", "___"},
        {"", "_"},
        {"tab\there", "tab_here"},
        {QStringLiteral("del\x7f"), "del_"},
        {"crlf\r\nend", "crlf_end"},
        {QStringLiteral("caf\u00e9 \U0001F3B5.mod"), QStringLiteral("caf\u00e9 \U0001F3B5.mod")},
        // Controls past ASCII and invisible format characters, which make a name lie about
        // what it is: "rtl\u202Egnp.wav" shows as "rtlvaw.png".
        {QStringLiteral("next\u0085line"), "next_line"},
        {QStringLiteral("csi\u009B31m.mod"), "csi_31m.mod"},
        {QStringLiteral("rtl\u202Egnp.wav"), "rtl_gnp.wav"},
        {QStringLiteral("\u2067isolate\u2069.mod"), "_isolate_.mod"},
        {QStringLiteral("mark\u200E\u200F.wav"), "mark__.wav"},
        {QStringLiteral("zero\u200Bwidth\u2060.wav"), "zero_width_.wav"},
        {QStringLiteral("\uFEFFbom.wav"), "_bom.wav"},
        {QStringLiteral("no\u00A0break \u00E9"), QStringLiteral("no\u00A0break \u00E9")},
        {QString(300, u'a'), QString(255, u'a')},
        {QString(254, u'a') + eAcute, QString(254, u'a')},
        {QString(253, u'a') + eAcute, QString(253, u'a') + eAcute},
        {QString(253, u'a') + combined, QString(253, u'a')},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(ArchiveService::safeName(in), out) << in.left(40).toStdString();
    // Both control ranges count, the one below the space and the one that starts after ASCII.
    // U+00A0, just past the second range, and a combining accent do not.
    EXPECT_TRUE(ArchiveService::hasControlCharacter(QStringLiteral("a\x01")));
    EXPECT_TRUE(ArchiveService::hasControlCharacter(QStringLiteral("a\u0085")));
    EXPECT_FALSE(ArchiveService::hasControlCharacter(QStringLiteral("a\u00a0e\u0301")));
}

TEST(ArchiveNames, UniqueNamesInOneFolderIgnoreCase)
{
    test::TestTree tree;
    // One writer serves the whole table, because it remembers the names it has given out. The
    // order of the rows therefore matters: "SONG.mod" gets the number 3 only because two spellings
    // of that name came before it.
    ArchiveService::Writer writer(tree.mkdir(QStringLiteral("staging")));
    const QString root = writer.root();
    const QString other = root + QStringLiteral("/sub");
    const QString longStem = QString(251, u'x');          // "<stem>.mod" is 255 bytes
    // With ".wav" this makes 254 bytes, although it is only 129 characters long.
    const QString wideStem = QString(125, QChar(0x00e9)); // 250 bytes
    // Names are compared without case, but each keeps its own spelling. In the root,
    // .quillo-skipped.json is taken from the start, so even its first request gets a number; in a
    // subfolder it is free. The dot that begins ".hidden" does not start an extension, so the
    // number goes at the end. For the long names, " 2.MOD" takes 6 bytes and leaves 249 for the
    // stem; the two-byte letters fill 248 of those, which is 124 letters.
    const std::vector<std::tuple<QString, QString, QString>> cases{
        {"Song.MOD", root, "Song.MOD"},
        {"song.mod", root, "song 2.mod"},
        {"SONG.mod", root, "SONG 3.mod"},
        {"song.mod", other, "song.mod"},
        {".quillo-skipped.json", root, ".quillo-skipped 2.json"},
        {".quillo-skipped.json", other, ".quillo-skipped.json"},
        {".hidden", root, ".hidden"},
        {".hidden", root, ".hidden 2"},
        {"noext", root, "noext"},
        {"NoExt", root, "NoExt 2"},
        // At the byte bound, the stem makes room for the number.
        {longStem + ".mod", root, longStem + ".mod"},
        {longStem + ".MOD", root, QString(249, u'x') + " 2.MOD"},
        {wideStem + ".wav", root, wideStem + ".wav"},
        {wideStem + ".wav", root, QString(124, QChar(0x00e9)) + " 2.wav"},
    };
    for (const auto &[name, folder, expected] : cases) {
        const QString unique = writer.uniqueName(name, folder);
        EXPECT_EQ(unique, expected) << name.left(40).toStdString();
        // The size is taken in UTF-8 bytes, since QString::size() counts UTF-16 units and would
        // let names of accented letters pass at twice the length.
        EXPECT_LT(unique.toUtf8().size(), 256);
    }
}

TEST(ArchiveNames, FoldersStopAt32Levels)
{
    test::TestTree tree;
    ArchiveService::Writer writer(tree.mkdir(QStringLiteral("staging")));
    QStringList deep;
    for (int i = 0; i < 32; ++i)
        deep.append(QStringLiteral("d%1").arg(i));
    // The 32 levels count folders only, so a file may still lie in the deepest one. filePath also
    // creates the folders on the way, which the isDir check below relies on.
    const QString file = writer.filePath(deep + QStringList{"file.txt"});
    EXPECT_EQ(file, writer.root() + u'/' + deep.join(u'/') + QStringLiteral("/file.txt"));
    EXPECT_TRUE(QFileInfo(QFileInfo(file).path()).isDir());
    EXPECT_EQ(failureOf<ArchiveService::Failure>(
                  [&] { writer.folder(deep + QStringList{"one too many"}); }),
              kDamaged);
    // Dots that the bound leaves behind never name the folder or its parent.
    const QString huge = QStringLiteral("a") + QString(200, QChar(0x0301));
    for (const QString &name : {QStringLiteral("..") + huge, QStringLiteral(".") + huge})
        EXPECT_EQ(failureOf<ArchiveService::Failure>([&] {
                      writer.filePath({"x", name});
                  }),
                  kDamaged);
}

// A staging folder with a sentinel file and a link beside it that no fill may touch.
class ArchiveFill : public ::testing::Test
{
protected:
    // The link in the archives folder points to the outside folder, so an entry written through it
    // would show up there as an extra file. written() looks for exactly that.
    void SetUp() override
    {
        m_staging = m_tree.mkdir(QStringLiteral("archives/staging"));
        m_archives = m_tree.path(QStringLiteral("archives"));
        m_tree.writeFile(QStringLiteral("archives/sentinel.txt"), "keep");
        m_tree.writeFile(QStringLiteral("outside/sentinel.txt"), "keep");
        m_tree.symlink(m_tree.path(QStringLiteral("outside")), QStringLiteral("archives/link"));
    }

    // The files below the staging folder with their contents ("" for a folder), after checking
    // that it holds only plain files and folders and that nothing beside it changed.
    std::map<QString, QByteArray> written()
    {
        std::map<QString, QByteArray> result;
        // Hidden and System make the iterator list dot files, FIFOs and dangling links as well;
        // without them an unwanted entry could go unnoticed. Links to folders are listed but not
        // entered, as FollowSymlinks is not set.
        QDirIterator it(m_staging,
                        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            struct stat status {
            };
            // lstat describes the entry itself. With stat, a link to a plain file would pass for a
            // plain file.
            EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0);
            EXPECT_TRUE(S_ISREG(status.st_mode) || S_ISDIR(status.st_mode)) << path.toStdString();
            const QString relative = path.mid(m_staging.size() + 1);
            result[relative] = S_ISDIR(status.st_mode)
                                   ? QByteArray()
                                   : m_tree.read(QStringLiteral("archives/staging/") + relative);
        }
        EXPECT_EQ(m_tree.read(QStringLiteral("archives/sentinel.txt")), "keep");
        EXPECT_EQ(QDir(m_tree.path(QStringLiteral("outside")))
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"sentinel.txt"});
        // The exact list also shows scratch folders left next to the staging folder, hidden ones
        // included, so each call of written() checks the cleanup too.
        EXPECT_EQ(
            QDir(m_archives)
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            (QStringList{"link", "sentinel.txt", "staging"}));
        return result;
    }

    // Each call makes a new Writer on the same staging folder, so names given out by one fill are
    // not remembered by the next. Tests that fill more than once and compare the files empty the
    // folder in between.
    ArchiveService::SkippedTally fill(const QString &archive)
    {
        ArchiveService::Writer writer(m_staging);
        return ArchiveService::fill(archive, writer, m_archives, m_service);
    }

    test::TestTree m_tree;
    QString m_staging;
    QString m_archives;
    // The service takes folders to search for its helper programs, hence the path without the
    // program's own name.
    ChipTuneService m_service{{QFileInfo(QStringLiteral(QUILLO_UNPACK_PROGRAM)).path()}};
};

TEST_F(ArchiveFill, ZipWithHostileNamesStaysInside)
{
    const QString archive = m_tree.path(QStringLiteral("hostile.zip"));
    using Kind = test::LibzipMember::Kind;
    // Each member has its own one-digit content, so the expected map shows which entry ended up
    // under which name, even where two names differ only in case.
    test::writeLibzipArchive(archive, {
                                          {"../../etc/passwd", "1"},
                                          {"/abs/evil.txt", "2"},
                                          {"..\\..\\back.txt", "3"},
                                          {"./a//b.txt", "4"},
                                          {"a/../../c.txt", "5"},
                                          {"Song.MOD", "6"},
                                          {"song.mod", "7"},
                                          {"link", "8", Kind::link},
                                          {".quillo-skipped.json", "9"},
                                          {"empty/../kept", "", Kind::folder},
                                      });
    // A fatal assertion inside a helper ends only that helper, so the test has to stop by itself
    // before it uses a half-written archive.
    ASSERT_FALSE(HasFatalFailure());

    const ArchiveService::SkippedTally skipped = fill(archive);
    EXPECT_EQ(skipped, (ArchiveService::SkippedTally{{"LINK", 1}}));
    // Leading slashes and ".." vanish and backslashes separate folders too, so "..\\..\\back.txt"
    // becomes back.txt and "a/../../c.txt" becomes a/c.txt. The link entry "8" has no file here
    // and appears only in the tally.
    const std::map<QString, QByteArray> expected{
        {"etc", ""},
        {"etc/passwd", "1"},
        {"abs", ""},
        {"abs/evil.txt", "2"},
        {"back.txt", "3"},
        {"a", ""},
        {"a/b.txt", "4"},
        {"a/c.txt", "5"},
        {"Song.MOD", "6"},
        {"song 2.mod", "7"},
        {".quillo-skipped 2.json", "9"},
        {"empty", ""},
        {"empty/kept", ""},
    };
    EXPECT_EQ(written(), expected);
}

QByteArray gzipped(const QByteArray &data)
{
    z_stream z{};
    // Adding 16 to the window bits of 15 makes zlib write a gzip header and trailer instead of its
    // own format.
    deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // The buffer holds the largest possible result, so one deflate call with Z_FINISH reaches
    // Z_STREAM_END and no loop is needed. The array is cut to the bytes really written afterwards.
    QByteArray out(int(deflateBound(&z, uLong(data.size())) + 64), '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

TEST_F(ArchiveFill, AmigaDisksAsAdfAndAdz)
{
    test::AmigaDiskBuilder disk(true);
    const int mods = disk.addFolder(disk.root(), "MODS");
    disk.addFile(mods, "tune.mod", QByteArray(1500, 'm'));
    disk.addFile(disk.root(), "..", "dots", 5);
    disk.addFile(disk.root(), "a/b:c", "odd", 7);
    // The file named ".." has no usable name left and is absent here, yet it does not count as
    // skipped: the tally below must be empty.
    const std::map<QString, QByteArray> expected{
        {"MODS", ""}, {"MODS/tune.mod", QByteArray(1500, 'm')}, {"a_b_c", "odd"}};

    for (const auto &[name, bytes] :
         {std::pair{QStringLiteral("disk.adf"), disk.image()},
          std::pair{QStringLiteral("disk.ADZ"), gzipped(disk.image())}}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(fill(m_tree.writeFile(name, bytes)).isEmpty());
        EXPECT_EQ(written(), expected);
        // Without emptying the folder, the files of the ADF round could make the ADZ round pass,
        // or push its names to " 2".
        QDir(m_staging).removeRecursively();
        QDir().mkdir(m_staging);
    }
}

TEST_F(ArchiveFill, DiskImagesAboveTheBoundFail)
{
    // One byte more than 3520 blocks of 512 bytes, the size of a high-density Amiga disk image.
    const QString big = m_tree.writeFileOfSize(QStringLiteral("big.adf"), 1'802'241);
    EXPECT_EQ(failureOf<AmigaDisk::Failure>([&] { fill(big); }),
              QStringLiteral("NOT AN AMIGA DISK IMAGE"));
    // These zeros shrink to a small file, so the bound has to hold for the unpacked size and not
    // for the size on disk. The failure comes from the unpacking step, hence the other exception
    // type.
    const QString bomb =
        m_tree.writeFile(QStringLiteral("bomb.adz"), gzipped(QByteArray(1'802'241, '\0')));
    EXPECT_EQ(failureOf<ZipArchive::Failure>([&] { fill(bomb); }),
              QStringLiteral("ZIP ENTRY IS LARGER THAN IT SAYS"));
    EXPECT_TRUE(written().empty());
}

TEST_F(ArchiveFill, LhaMembersAreMovedIn)
{
    EXPECT_TRUE(fill(QStringLiteral(QUILLO_LHA_FIXTURES "/level2.lzh")).isEmpty());
    const std::map<QString, QByteArray> files = written();
    // Three files and the MODS folder, which written() lists as an entry of its own.
    EXPECT_EQ(files.size(), 4u);
    EXPECT_EQ(files.at("README.TXT").size(), 2810);
    EXPECT_EQ(files.at("MODS/tune.mod").size(), 3000);
    EXPECT_EQ(files.at("empty.bin"), QByteArray());
}

// A FIFO named like an archive: opening it for reading in the usual way waits for a writer that
// never comes. Every reader refuses it at once, the helper's as well as the app's own.
TEST_F(ArchiveFill, AFifoNamedLikeAnArchiveIsRefusedWithoutWaiting)
{
    // Built from the same error code and prefix as the expected exception, so the test does not
    // depend on how the platform words EINVAL.
    const QString notRegular =
        QString::fromUtf8(std::system_error(EINVAL, std::generic_category(), "open").what());
    const QString helperRefusal = QStringLiteral("COULD NOT READ THE ARCHIVE");
    const struct {
        const char *name;
        QString failure;
    } cases[] = {
        {"pipe.zip", notRegular},
        {"pipe.adf", notRegular},
        {"pipe.lha", helperRefusal},
        {"pipe.dms", helperRefusal},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString fifo = m_tree.path(QString::fromLatin1(c.name));
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // The fill runs on its own thread, so a reader that blocks in open cannot hang the test
        // before it reports the failure.
        std::future<QString> filled = std::async(
            std::launch::async, [&] { return failureOf<std::exception>([&] { fill(fifo); }); });
        const bool ended = test::waitUntil(
            [&] { return filled.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        EXPECT_TRUE(ended) << "the reader waits for a writer";
        if (!ended) {
            // A writer that comes and goes lets the waiting reader on.
            const int writer =
                ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0)
                ::close(writer);
        }
        EXPECT_EQ(filled.get(), c.failure);
        EXPECT_TRUE(written().empty());
    }
}

// A stand-in quillo-unpack that lists `listing` after making what `prepare` says in its scratch
// folder (the third argument).
void installUnpacker(test::TestTree &tree, const QByteArray &prepare, const QByteArray &listing)
{
    // The prepare text is run as shell code, while the listing stands between single quotes and so
    // must not contain one itself. The script ignores the archive, which lets the tests use any
    // content for it.
    const QString path = tree.writeFile(QStringLiteral("helpers/quillo-unpack"),
                                        "#!/bin/sh\ncd \"$3\" || exit 1\n" + prepare +
                                            "\nprintf '%s' '" + listing + "'\n");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(ArchiveFill, LhaListingsThatDoNotMatchTheFilesAreDamaged)
{
    const ChipTuneService service({m_tree.path(QStringLiteral("helpers"))});
    const QString archive = m_tree.writeFile(QStringLiteral("any.lha"), "x");
    // "file" is the name of a file in the scratch folder, and "path" is the entry's name in
    // hexadecimal, so "61" is "a". The last case lists file 1 under two names, which one file on
    // disk cannot satisfy.
    const std::vector<std::pair<QByteArray, QByteArray>> cases{
        // A folder, a link and a missing file under the listed numbers.
        {"mkdir 1", R"({"entries":[{"kind":"file","path":"61","file":1}]})"},
        {"ln -s ../../outside/sentinel.txt 1",
         R"({"entries":[{"kind":"file","path":"61","file":1}]})"},
        {"", R"({"entries":[{"kind":"file","path":"61","file":1}]})"},
        {"echo a > 1",
         R"({"entries":[{"kind":"file","path":"61","file":1},{"kind":"file","path":"62","file":1}]})"},
    };
    for (const auto &[prepare, listing] : cases) {
        SCOPED_TRACE(prepare.toStdString());
        installUnpacker(m_tree, prepare, listing);
        ArchiveService::Writer writer(m_staging);
        EXPECT_EQ(failureOf<ArchiveService::Failure>(
                      [&] { ArchiveService::fill(archive, writer, m_archives, service); }),
                  kDamaged);
        // Called for its own checks: a failed fill may leave earlier entries in the staging
        // folder, but never a link, and nothing beside it may change.
        written();
        QDir(m_staging).removeRecursively();
        QDir().mkdir(m_staging);
        QFile::remove(m_tree.path(QStringLiteral("helpers/quillo-unpack")));
    }
    // Links and unknown members are counted, not written.
    installUnpacker(
        m_tree, "echo a > 7",
        R"({"entries":[{"kind":"link"},{"kind":"file","path":"782f61","file":7},{"kind":"link"},{"kind":"fifo"}]})");
    // 782f61 is "x/a", so file 7 lands in a new folder x. The two links share one count, and the
    // unknown kind "fifo" is counted under UNSUPPORTED METHOD.
    ArchiveService::Writer writer(m_staging);
    EXPECT_EQ(ArchiveService::fill(archive, writer, m_archives, service),
              (ArchiveService::SkippedTally{{"LINK", 2}, {"UNSUPPORTED METHOD", 1}}));
    EXPECT_EQ(written(), (std::map<QString, QByteArray>{{"x", ""}, {"x/a", "a\n"}}));
}

} // namespace archive_formats_test
} // namespace quillo
