/*
 * Exercises the file operations on real temporary trees: removing, private folders, syncing,
 * capped reads, comparing, hashing, verifying and copying. Many cases use links, FIFOs, devices
 * and missing paths, to show that an operation neither follows nor waits where it must not, and
 * that a failed copy leaves nothing behind. Some need root, a mount or a drive that loses data;
 * where a mount or that drive cannot be had, the test is skipped. Errors arrive in two ways: most
 * operations throw, while the small-file read returns its error beside the bytes.
 */
#include "core/FileOps.h"

#include "core/Cancellation.h"
#include "support/FailingDrive.h"
#include "support/ScopedEnv.h"
#include "support/ScopedMount.h"
#include "support/TestTree.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace quillo {

TEST(FileOpsTest, RemoveItemIgnoringErrorsRemovesWhatIsThereAndNeverFollowsLinks)
{
    test::TestTree tree;
    tree.writeFile(QStringLiteral("keep/inside.wav"), "data");
    tree.writeFile(QStringLiteral("file.tmp"), "x");
    tree.writeFile(QStringLiteral("folder/sub/deep/a.m8s"), "x");
    tree.writeFile(QStringLiteral("folder/b"), "x");
    tree.symlink(tree.path(QStringLiteral("keep")), QStringLiteral("link-to-folder"));
    tree.symlink(tree.path(QStringLiteral("gone")), QStringLiteral("dangling"));

    // The list covers a plain file, a filled folder, links with and without a target, and paths
    // with nothing there; none of them may throw.
    for (const char *name :
         {"file.tmp", "folder", "link-to-folder", "dangling", "missing", "file.tmp/under-a-file"}) {
        SCOPED_TRACE(name);
        const QString path = tree.path(QString::fromLatin1(name));
        FileOps::removeItemIgnoringErrors(path);
        const QFileInfo info(path);
        // exists() follows links and is false for a dangling one, so isSymLink() is needed to
        // notice a link that was left in place.
        EXPECT_FALSE(info.exists() || info.isSymLink());
    }
    // An empty path has to be accepted as well. The read below then shows that removing the link
    // left its target folder alone.
    FileOps::removeItemIgnoringErrors(QString());
    EXPECT_EQ(tree.read(QStringLiteral("keep/inside.wav")), QByteArray("data"));
}

namespace {

// Returns the type bits along with the permissions, so one comparison with S_IFDIR | 0700 proves
// both a folder and its mode. lstat looks at a link itself, not at its target; a failure gives 0,
// which matches no expected mode.
mode_t modeOf(const QString &path)
{
    struct stat st = {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

} // namespace

TEST(FileOpsTest, PrivateTemporaryFolderIsOursAndClosedToOthers)
{
    test::TestTree tree;
    const QString expected = tree.path(QStringLiteral("quillo"));
    {
        // The trailing slash is deliberate: the path returned must still have a single slash
        // before "quillo".
        const test::ScopedEnv runtime("XDG_RUNTIME_DIR", QFile::encodeName(tree.root()) + "/");
        EXPECT_EQ(FileOps::privateTemporaryFolder(), expected);
        EXPECT_EQ(modeOf(expected), S_IFDIR | 0700);

        // An existing folder of ours is tightened and kept.
        tree.writeFile(QStringLiteral("quillo/kept"));
        // Opens the folder to others, so that the next call has something to tighten.
        ASSERT_EQ(::chmod(QFile::encodeName(expected).constData(), 0755), 0);
        EXPECT_EQ(FileOps::privateTemporaryFolder(), expected);
        EXPECT_EQ(modeOf(expected), S_IFDIR | 0700);
        EXPECT_TRUE(tree.exists(QStringLiteral("quillo/kept")));
    }
    {
        // Without a usable runtime folder: one per user under /tmp.
        const QString fallback = QStringLiteral("/tmp/quillo-%1").arg(::geteuid());
        // A variable that names a missing folder and one that is not set at all must both lead to
        // the same fallback.
        const test::ScopedEnv missing("XDG_RUNTIME_DIR",
                                      QFile::encodeName(tree.path(QStringLiteral("none"))));
        EXPECT_EQ(FileOps::privateTemporaryFolder(), fallback);
        const test::ScopedEnv unset("XDG_RUNTIME_DIR", std::nullopt);
        EXPECT_EQ(FileOps::privateTemporaryFolder(), fallback);
        EXPECT_EQ(modeOf(fallback), S_IFDIR | 0700);
    }
}

TEST(FileOpsTest, PrivateTemporaryFolderRefusesLinksFilesAndOtherOwners)
{
    test::TestTree tree;
    const QString elsewhere = tree.mkdir(QStringLiteral("elsewhere"));
    // Sets the mode outright, since the one from creation depends on the umask and the last check
    // compares it exactly.
    ASSERT_EQ(::chmod(QFile::encodeName(elsewhere).constData(), 0755), 0);
    tree.mkdir(QStringLiteral("link/"));
    tree.symlink(tree.path(QStringLiteral("elsewhere")), QStringLiteral("link/quillo"));
    tree.writeFile(QStringLiteral("file/quillo"));
    tree.mkdir(QStringLiteral("foreign/quillo"));
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(
            ::chown(QFile::encodeName(tree.path(QStringLiteral("foreign/quillo"))).constData(),
                    65534, 65534),
            0);
    }
    // Each name is a runtime folder whose "quillo" entry is unfit in one way: a link to a folder,
    // a plain file, or a folder of another owner.
    for (const char *runtimeDir : {"link", "file", "foreign"}) {
        if (!root && QByteArray(runtimeDir) == "foreign")
            continue; // only root can hand a folder to another user
        SCOPED_TRACE(runtimeDir);
        const test::ScopedEnv runtime(
            "XDG_RUNTIME_DIR", QFile::encodeName(tree.path(QString::fromLatin1(runtimeDir))));
        EXPECT_THROW(FileOps::privateTemporaryFolder(), std::system_error);
    }
    EXPECT_EQ(modeOf(elsewhere), S_IFDIR | 0755); // never tightened through the link
}

TEST(FileOpsTest, SyncToDiskTakesFilesAndFoldersOnlyAndNeverBlocksOnAFifo)
{
    test::TestTree tree;
    tree.writeFile(QStringLiteral("folder/file.wav"), "data");
    tree.symlink(tree.path(QStringLiteral("folder/file.wav")), QStringLiteral("file-link"));
    tree.symlink(tree.path(QStringLiteral("folder")), QStringLiteral("folder-link"));
    // Opened for reading without O_NONBLOCK, a FIFO waits for a writer forever.
    ASSERT_EQ(::mkfifo(QFile::encodeName(tree.path(QStringLiteral("fifo"))).constData(), 0600), 0);

    struct Case {
        const char *path;
        int error; // 0: synced
    };
    // A link is refused with ELOOP even if its target could be synced, and a FIFO with EINVAL.
    // Both scopes must give the same errors, so the whole table runs once for each.
    const Case cases[] = {
        {"folder/file.wav", 0}, {"folder", 0},          {"missing", ENOENT},
        {"file-link", ELOOP},   {"folder-link", ELOOP}, {"fifo", EINVAL},
    };
    for (const FileOps::SyncScope scope :
         {FileOps::SyncScope::item, FileOps::SyncScope::fileSystem}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.path) +
                         (scope == FileOps::SyncScope::item ? " item" : " file system"));
            const QString path = tree.path(QString::fromLatin1(c.path));
            if (c.error == 0) {
                EXPECT_NO_THROW(FileOps::syncToDisk(path, scope));
                continue;
            }
            try {
                FileOps::syncToDisk(path, scope);
                ADD_FAILURE() << "no error";
            } catch (const std::system_error &error) {
                EXPECT_EQ(error.code().value(), c.error);
                // The message has to name the path, because the error code alone does not say
                // which item failed.
                EXPECT_NE(std::string(error.what()).find(c.path), std::string::npos)
                    << error.what();
            }
        }
    }
    EXPECT_EQ(tree.read(QStringLiteral("folder/file.wav")), "data");
}

TEST(FileOpsTest, ReadSmallRegularFileReadsOnlyRegularFilesWithinTheCap)
{
    test::TestTree tree;
    tree.writeFile(QStringLiteral("note"), "hello");
    tree.writeFile(QStringLiteral("empty"));
    tree.writeFileOfSize(QStringLiteral("large"), 101);
    tree.mkdir(QStringLiteral("folder"));
    tree.symlink(tree.path(QStringLiteral("note")), QStringLiteral("link"));
    tree.symlink(QStringLiteral("/dev/zero"), QStringLiteral("zero"));
    // Nobody ever writes to it: a blocking open or read would wait forever.
    ASSERT_EQ(::mkfifo(QFile::encodeName(tree.path(QStringLiteral("fifo"))).constData(), 0600), 0);

    struct Case {
        QString path;
        qint64 cap;
        int error; // 0: read
        QByteArray bytes;
    };
    // The cap is inclusive: the five bytes of "hello" pass with a cap of 5 and fail with 4, and an
    // empty file passes with 0. /dev/zero gives ELOOP when reached through the link, but EINVAL
    // when named directly, as it is then opened and found to be no regular file.
    const Case cases[] = {
        {tree.path(QStringLiteral("note")), 100, 0, "hello"},
        {tree.path(QStringLiteral("note")), 5, 0, "hello"},
        {tree.path(QStringLiteral("empty")), 0, 0, ""},
        {tree.path(QStringLiteral("large")), 100, EFBIG, {}},
        {tree.path(QStringLiteral("note")), 4, EFBIG, {}},
        {tree.path(QStringLiteral("missing")), 100, ENOENT, {}},
        {tree.path(QStringLiteral("folder")), 100, EISDIR, {}},
        {tree.path(QStringLiteral("link")), 100, ELOOP, {}},
        {tree.path(QStringLiteral("zero")), 100, ELOOP, {}},
        {QStringLiteral("/dev/zero"), 100, EINVAL, {}},
        {tree.path(QStringLiteral("fifo")), 100, EINVAL, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString() + " cap " + std::to_string(c.cap));
        const FileOps::SmallFile file = FileOps::readSmallRegularFile(c.path, c.cap);
        EXPECT_EQ(file.error.value(), c.error) << file.error.message();
        // Failures are returned, not thrown: the object converts to true just when there is no
        // error, and its bytes stay empty otherwise.
        EXPECT_EQ(bool(file), c.error == 0);
        EXPECT_EQ(file.bytes, c.bytes);
    }
}

TEST(FileOpsTest, ReadSmallRegularFileKeepsTheCapForFilesThatReportNoSize)
{
    // Files in /proc are regular and report a size of 0 whatever they hold.
    const QString status = QStringLiteral("/proc/self/status");
    const FileOps::SmallFile whole = FileOps::readSmallRegularFile(status, 1024 * 1024);
    ASSERT_TRUE(whole) << whole.error.message();
    EXPECT_TRUE(whole.bytes.startsWith("Name:"));
    // The reported size of 0 is within the cap, so the limit has to be applied to the bytes that
    // are actually read.
    EXPECT_EQ(FileOps::readSmallRegularFile(status, 16).error.value(), EFBIG);
}

namespace {

// Gives the same bytes for the same size, so two calls make equal contents: 7, 38, 69 and so on.
// The sequence repeats after 256 bytes, and each full MiB is therefore alike.
QByteArray pattern(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 31 + 7) & 0xff);
    return bytes;
}

// Works on its own copy and needs at least one byte. Inverting all the bits guarantees a different
// value.
QByteArray withLastByteFlipped(QByteArray bytes)
{
    bytes[bytes.size() - 1] = static_cast<char>(~bytes.back());
    return bytes;
}

} // namespace

TEST(FileOpsTest, SameContentsComparesEveryByte)
{
    constexpr qsizetype kMiB = 1024 * 1024;
    // With one byte more than a MiB, the flipped byte lies beyond the first MiB, where a
    // comparison that stopped early would miss it. The last two rows differ in length alone, with
    // the longer file once in second place and once in first.
    const struct {
        const char *name;
        QByteArray first;
        QByteArray second;
        bool same;
    } cases[] = {
        {"empty", {}, {}, true},
        {"one MiB", pattern(kMiB), pattern(kMiB), true},
        {"one MiB and a byte", pattern(kMiB + 1), pattern(kMiB + 1), true},
        {"last byte differs", pattern(kMiB + 1), withLastByteFlipped(pattern(kMiB + 1)), false},
        {"prefix", pattern(kMiB), pattern(kMiB + 1), false},
        {"longer first", pattern(10), pattern(9), false},
    };
    test::TestTree tree;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString a = tree.writeFile(QStringLiteral("a.bin"), c.first);
        const QString b = tree.writeFile(QStringLiteral("b.bin"), c.second);
        EXPECT_EQ(FileOps::sameContents(a, b), c.same);
    }
}

TEST(FileOpsTest, SameContentsReportsMissingFilesAndCancellation)
{
    test::TestTree tree;
    const QString a = tree.writeFile(QStringLiteral("a.bin"), "same");
    const QString b = tree.writeFile(QStringLiteral("b.bin"), "same");
    // The missing file is tried in both positions, as each argument is opened on its own. It must
    // be an error, not just a difference.
    EXPECT_THROW(FileOps::sameContents(a, tree.path(QStringLiteral("missing"))), std::system_error);
    EXPECT_THROW(FileOps::sameContents(tree.path(QStringLiteral("missing")), b), std::system_error);

    std::stop_source stop;
    // Stopped before the call, so even files of four bytes must not be compared to the end.
    stop.request_stop();
    EXPECT_THROW(FileOps::sameContents(a, b, stop.get_token()), Cancelled);
}

TEST(FileOpsTest, TheDigestCoversEveryByteAcrossChunkEdgesFromWhereTheDescriptorStands)
{
    constexpr qsizetype kMiB = 1024 * 1024;
    test::TestTree tree;
    // The sizes cover an empty file, a short one, exactly one and two MiB, and one byte past the
    // first MiB, where a loop working in pieces is easiest to get wrong.
    for (const qsizetype size : {qsizetype(0), qsizetype(3), kMiB, kMiB + 1, 2 * kMiB}) {
        SCOPED_TRACE(size);
        const QByteArray bytes = pattern(size);
        const QString path = tree.writeFile(QStringLiteral("d.bin"), bytes);
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const FileOps::Digest whole = FileOps::sha256OfDescriptor(fd);
        EXPECT_EQ(whole.size, size);
        EXPECT_EQ(whole.sha256, QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
        if (size > 1) {
            // The first digest has read to the end, so the descriptor is moved back, to byte 1.
            // The hash must then match the contents without their first byte, which shows that
            // reading starts at the current offset.
            ASSERT_EQ(::lseek(fd, 1, SEEK_SET), 1);
            EXPECT_EQ(FileOps::sha256OfDescriptor(fd).sha256,
                      QCryptographicHash::hash(bytes.mid(1), QCryptographicHash::Sha256));
        }
        std::stop_source stop;
        stop.request_stop();
        // The descriptor has nothing left to read by now, and the stop must still be noticed.
        EXPECT_THROW(FileOps::sha256OfDescriptor(fd, stop.get_token()), Cancelled);
        ::close(fd);
    }
    EXPECT_THROW(FileOps::sha256OfDescriptor(-1), std::system_error);
}

// The write-back failure the sync is there for: the drive took the data into memory only.
TEST(FileOpsTest, SyncToDiskReportsDataTheDriveCouldNotKeep)
{
    if (const QString reason = test::FailingDrive::unavailableReason(); !reason.isEmpty())
        GTEST_SKIP() << "No failing drive here: " << reason.toStdString();
    for (const FileOps::SyncScope scope :
         {FileOps::SyncScope::item, FileOps::SyncScope::fileSystem}) {
        SCOPED_TRACE(scope == FileOps::SyncScope::item ? "item" : "file system");
        // Each scope gets a new drive, since a write error that one sync has reported may not be
        // reported to the next.
        test::TestTree tree;
        const test::FailingDrive drive(tree.root());
        ASSERT_TRUE(drive.ok());
        const QString file = drive.root() + QStringLiteral("/take.wav");
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // Three times what the drive keeps, yet the write succeeds, because the data goes no
        // further than memory at this point.
        ASSERT_EQ(out.write(QByteArray(3 * test::FailingDrive::kKeptBytes, 'x')),
                  3 * test::FailingDrive::kKeptBytes);
        // Kept open: a file nobody holds can leave memory after a failed write-out, and its
        // error with it.
        ASSERT_TRUE(out.flush());
        EXPECT_THROW(
            FileOps::syncToDisk(scope == FileOps::SyncScope::item ? file : drive.root(), scope),
            std::system_error);
    }
}

namespace {

// A new file written through a locked shared mapping: its pages stay in the cache until the
// mapping is released, whatever the drive did with them meanwhile; the file stays open (so the
// kernel keeps its write-out errors) until this goes.
class LockedWrite
{
public:
    // Does not throw: ok() stays false if any step fails. O_EXCL refuses a file that exists, and
    // the length is set before mapping because touching a mapped page beyond the end of a file
    // raises SIGBUS. Empty bytes fail too, as mmap rejects a length of zero.
    LockedWrite(const QString &path, const QByteArray &bytes)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC,
                      0644)),
          m_size(std::size_t(bytes.size()))
    {
        if (m_fd < 0 || ::ftruncate(m_fd, off_t(m_size)) != 0)
            return;
        void *map = ::mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, 0);
        if (map == MAP_FAILED)
            return;
        // Stored after the check, so that m_map is either null or a real mapping, which release()
        // relies on.
        m_map = map;
        // Locking can fail on the process's memory limit. It comes before the copy, so that no
        // page can leave memory once it has been written.
        if (::mlock(m_map, m_size) != 0) {
            release();
            return;
        }
        std::memcpy(m_map, bytes.constData(), m_size);
        m_ok = true;
    }
    // Unmaps first if release() was not called before, then closes the descriptor, which ends the
    // file's hold on its errors.
    ~LockedWrite()
    {
        release();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would unmap the same memory and close the same descriptor a second time.
    LockedWrite(const LockedWrite &) = delete;
    LockedWrite &operator=(const LockedWrite &) = delete;

    bool ok() const { return m_ok; }
    // Lets the cache drop the pages; the file stays open.
    void release()
    {
        // Unmapping also ends the lock. The pointer is cleared so that the destructor can call
        // this again after an explicit release.
        if (m_map)
            ::munmap(m_map, m_size);
        m_map = nullptr;
    }

private:
    int m_fd;
    std::size_t m_size;
    void *m_map = nullptr;
    bool m_ok = false;
};

} // namespace

// The read-back reaches the medium: a file whose pages cannot be written out fails the check,
// even though a plain comparison of the cached bytes would pass. The write-out error fails the
// check's own sync; once another opener was told of it, the read-back finds what is missing.
// The copy's pages are locked in the cache until the check, so only the check drops them.
TEST(FileOpsTest, VerifyContentsReadsWhatTheDriveKept)
{
    if (const QString reason = test::FailingDrive::unavailableReason(); !reason.isEmpty())
        GTEST_SKIP() << "No failing drive here: " << reason.toStdString();
    for (const bool toldBefore : {false, true}) {
        SCOPED_TRACE(toldBefore ? "error told to another opener" : "error untold");
        test::TestTree tree;
        // The drive has its own subfolder, so that the staged file beside it is kept on ordinary
        // storage.
        const test::FailingDrive drive(tree.mkdir(QStringLiteral("drive")));
        ASSERT_TRUE(drive.ok());
        const QString staged =
            tree.writeFileOfSize(QStringLiteral("staged.wav"), 4 * test::FailingDrive::kKeptBytes);
        const QString onDrive = drive.root() + QStringLiteral("/copy.wav");
        LockedWrite copy(onDrive, tree.read(QStringLiteral("staged.wav")));
        ASSERT_TRUE(copy.ok()) << std::strerror(errno);
        // Passes although the drive cannot keep all the data, as the copy is read from the cache;
        // this is the gap the verification has to close.
        EXPECT_TRUE(FileOps::sameContents(staged, onDrive));
        if (toldBefore) {
            const int fd = ::open(QFile::encodeName(onDrive).constData(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            // This fsync fails and takes the error with it. A descriptor opened later is not told
            // of it again, so the check cannot count on its own sync failing.
            EXPECT_NE(::fsync(fd), 0);
            ::close(fd);
        }
        // Must come before the check: locked pages cannot be dropped, and the read-back would be
        // served from memory again.
        copy.release();
        if (toldBefore) {
            // What the medium lost can be data (a difference) or the file system's own
            // records (an error): either way the copy is not verified.
            bool verified = true;
            try {
                verified = FileOps::verifyContents(staged, onDrive);
            } catch (const std::system_error &) {
                verified = false;
            }
            EXPECT_FALSE(verified);
        } else {
            EXPECT_THROW(FileOps::verifyContents(staged, onDrive), std::system_error);
        }
    }

    test::TestTree tree;
    const QString staged = tree.writeFileOfSize(QStringLiteral("staged.wav"), 2000);
    const QString same = tree.writeFileOfSize(QStringLiteral("same.wav"), 1000);
    // On a healthy file system the result is a plain yes or no: a shorter file is a difference,
    // while a missing one is an error.
    EXPECT_TRUE(FileOps::verifyContents(same, same));
    EXPECT_FALSE(FileOps::verifyContents(staged, same));
    EXPECT_THROW(FileOps::verifyContents(same, tree.path(QStringLiteral("gone.wav"))),
                 std::system_error);
}

namespace {

// Bytes that differ from one 1 MiB piece to the next, so a piece copied twice or left out shows.
QByteArray patterned(qint64 size)
{
    // The first byte of each piece equals the piece's index: at offset 1 MiB, i * 7 is a multiple
    // of 256 and adds nothing, and i / 1 MiB adds 1. The bytes may start uninitialized because the
    // loop sets every one.
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / (1024 * 1024)) & 0xff);
    return bytes;
}

using test::entriesOf;

// Turns the copy's filesystem_error into its code, with an empty code for success. Other
// exceptions, Cancelled among them, pass through to the test.
std::error_code copyError(const QString &from, const QString &to, std::stop_token stop = {},
                          bool sync = false)
{
    try {
        FileOps::copyFile(from, to, stop, sync);
    } catch (const std::filesystem::filesystem_error &error) {
        return error.code();
    }
    return {};
}

} // namespace

TEST(FileOpsTest, CopyFileCopiesEveryByteAndNeverReplacesAnything)
{
    const qint64 mib = 1024 * 1024;
    // Nothing, a single byte, and three full MiB with a short tail, each with and without the
    // sync.
    for (const qint64 size : {qint64(0), qint64(1), 3 * mib + 17}) {
        for (const bool sync : {false, true}) {
            SCOPED_TRACE(std::to_string(size) + (sync ? " synced" : ""));
            test::TestTree tree;
            const QByteArray bytes = patterned(size);
            const QString from = tree.writeFile(QStringLiteral("in/a.wav"), bytes);
            // A mode that differs from the usual default, so that the copy can have it just by
            // taking it from the source.
            ASSERT_EQ(::chmod(QFile::encodeName(from).constData(), 0640), 0);
            const QString to = tree.path(QStringLiteral("out/b.wav"));
            tree.mkdir(QStringLiteral("out"));

            EXPECT_EQ(copyError(from, to, {}, sync), std::error_code());
            EXPECT_EQ(tree.read(QStringLiteral("out/b.wav")), bytes);
            struct stat facts = {};
            ASSERT_EQ(::stat(QFile::encodeName(to).constData(), &facts), 0);
            EXPECT_EQ(facts.st_mode & 0777, 0640u);

            tree.writeFile(QStringLiteral("in/other.wav"), "other");
            // The target now exists, so a second copy with other contents must fail and leave the
            // first bytes in place. The folder listing also rules out a leftover under another
            // name.
            EXPECT_EQ(copyError(tree.path(QStringLiteral("in/other.wav")), to, {}, sync),
                      std::errc::file_exists);
            EXPECT_EQ(tree.read(QStringLiteral("out/b.wav")), bytes);
            EXPECT_EQ(entriesOf(tree.path(QStringLiteral("out"))), QStringList{"b.wav"});
        }
    }
    test::TestTree tree;
    EXPECT_EQ(copyError(tree.path(QStringLiteral("missing")), tree.path(QStringLiteral("b"))),
              std::errc::no_such_file_or_directory);
    EXPECT_EQ(copyError(tree.mkdir(QStringLiteral("folder")), tree.path(QStringLiteral("b"))),
              std::errc::is_a_directory);
    // Neither failed copy may have created "b"; the folder that served as a source is all there
    // is.
    EXPECT_EQ(entriesOf(tree.root()), QStringList{"folder"});
}

// The source is a FIFO fed piece by piece, so the stop falls between two pieces for sure.
TEST(FileOpsTest, CopyFileStoppedMidwayLeavesNothing)
{
    test::TestTree tree;
    const QString fifo = tree.path(QStringLiteral("in"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    tree.mkdir(QStringLiteral("out"));
    const QString to = tree.path(QStringLiteral("out/b.wav"));
    std::stop_source stop;
    // Once the copier stops and closes its end, the feeder's next write raises SIGPIPE, which
    // would end the whole test program. Ignored, it becomes a failed write that leaves the loop.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    std::thread feeder([&] {
        // Opening a FIFO for writing waits for a reader, so the feeder starts once the copier has
        // opened its source.
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_CLOEXEC);
        const QByteArray piece = patterned(1024 * 1024);
        for (int i = 0; i < 2 && fd >= 0; ++i) {
            // Whatever the copier reads after the first piece comes after the stop.
            if (i == 1)
                stop.request_stop();
            for (qint64 done = 0; done < piece.size();) {
                // A pipe holds far less than a MiB, so a write may take just part of the piece;
                // the loop goes on from where it ended.
                const ssize_t put = ::write(fd, piece.constData() + done, piece.size() - done);
                if (put <= 0)
                    break;
                done += put;
            }
        }
        if (fd >= 0)
            ::close(fd);
    });
    EXPECT_THROW(FileOps::copyFile(fifo, to, stop.get_token()), Cancelled);
    // Joined before the old signal handler returns, as the feeder may still be writing until then.
    feeder.join();
    std::signal(SIGPIPE, previous);
    // The first piece may already have been written when the stop came, so the unfinished target
    // has to be removed.
    EXPECT_EQ(entriesOf(tree.path(QStringLiteral("out"))), QStringList());
}

TEST(FileOpsTest, CopyFileIntoAReadOnlyFolderLeavesNothing)
{
    test::TestTree tree;
    const QString from = tree.writeFile(QStringLiteral("a.wav"), patterned(4096));
    const QString folder = tree.mkdir(QStringLiteral("locked"));
    // Declared outside the branch so that the mount lasts for the whole test, and after the tree
    // so that it goes before the tree does.
    std::unique_ptr<test::ScopedMount> mount;
    if (::geteuid() == 0) {
        // Permissions do not stop root; a read-only mount does.
        QString whyNot;
        mount = test::ScopedMount::fileSystem(QStringLiteral("tmpfs"), folder, &whyNot);
        if (!mount)
            GTEST_SKIP() << whyNot.toStdString();
        // Mounted writable first, then switched to read-only in place.
        ASSERT_EQ(::mount(nullptr, QFile::encodeName(folder).constData(), nullptr,
                          MS_REMOUNT | MS_RDONLY, nullptr),
                  0);
    } else {
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    }
    const std::error_code error = copyError(from, folder + QStringLiteral("/a.wav"));
    // Root meets the read-only mount and other users the folder's mode, hence two possible errors.
    EXPECT_TRUE(error == std::errc::read_only_file_system || error == std::errc::permission_denied)
        << error.message();
    EXPECT_EQ(entriesOf(folder), QStringList());
    ::chmod(QFile::encodeName(folder).constData(), 0755);
}

TEST(FileOpsTest, CopyFileCopiesAcrossFileSystems)
{
    test::TestTree tree;
    QString whyNot;
    // Created after the tree and so destroyed before it, which takes the mount away while its
    // folder still exists.
    const auto mount = test::ScopedMount::fileSystem(QStringLiteral("tmpfs"),
                                                     tree.mkdir(QStringLiteral("other")), &whyNot);
    if (!mount)
        GTEST_SKIP() << whyNot.toStdString();
    const QByteArray bytes = patterned(3 * 1024 * 1024 + 5);
    const QString here = tree.writeFile(QStringLiteral("a.wav"), bytes);
    const QString there = tree.path(QStringLiteral("other/a.wav"));
    EXPECT_EQ(copyError(here, there), std::error_code());
    EXPECT_EQ(tree.read(QStringLiteral("other/a.wav")), bytes);
    // The way back runs with the sync on, so both directions and both settings are covered.
    EXPECT_EQ(copyError(there, tree.path(QStringLiteral("back.wav")), {}, true), std::error_code());
    EXPECT_EQ(tree.read(QStringLiteral("back.wav")), bytes);
}

TEST(FileOpsTest, CopyFileWithSyncReportsDataTheDriveCouldNotKeep)
{
    if (const QString reason = test::FailingDrive::unavailableReason(); !reason.isEmpty())
        GTEST_SKIP() << "No failing drive here: " << reason.toStdString();
    test::TestTree tree;
    const QString from = tree.writeFile(QStringLiteral("big.wav"),
                                        QByteArray(3 * test::FailingDrive::kKeptBytes, 'x'));
    const QString work = tree.mkdir(QStringLiteral("drive"));
    const test::FailingDrive drive(work);
    ASSERT_TRUE(drive.ok());
    // Which error arrives depends on where the loss shows, so any will do. Without the sync, the
    // copy could report success while the data is in memory alone.
    EXPECT_NE(copyError(from, drive.root() + QStringLiteral("/big.wav"), {}, true),
              std::error_code());
    // A copy that could not be kept must not stay under its final name, where it would look
    // complete.
    EXPECT_FALSE(QFileInfo::exists(drive.root() + QStringLiteral("/big.wav")));
}

} // namespace quillo
