// BROWSE's copy killed while it keeps a card file it replaces, onto a backup drive of its own.
#include "browse/BrowseCopyOperation.h"
#include "core/ProcessRunner.h"
#include "support/ChildKill.h"
#include "support/ScopedEnv.h"
#include "support/SmallExt4Drive.h"
#include "support/TestTree.h"

#include <QDir>
#include <QDirIterator>

#include "BrowseCopyFixture.h"
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace quillo::browse_copy_kill_test {
namespace {

const char *const kRootVariable = "QUILLO_BROWSE_COPY_KILL_ROOT";
const char *const kSourceVariable = "QUILLO_BROWSE_COPY_KILL_SOURCE";
constexpr qint64 kCutAt = 8 * 1024 * 1024;
const QString kVersion = QStringLiteral("Backups/M8_KILL/backup-2024-05-06-070809");

QByteArray patternOf(qint64 size, char seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char(seed + (i % 251));
    return bytes;
}

const QByteArray &cardBytes()
{
    static const QByteArray bytes = patternOf(2 * kCutAt, 'o');
    return bytes;
}

const QByteArray &versionBytes()
{
    static const QByteArray bytes = patternOf(1024 * 1024, 'n');
    return bytes;
}

BrowseCopyOperation operationOn()
{
    BrowseCopyOperation::Dependencies deps =
        BrowseCopyOperation::Dependencies::standard([](const SDCard &, std::stop_token) {});
    return BrowseCopyOperation(deps);
}

SDCard cardAt(const QString &root)
{
    return SDCard{root + QStringLiteral("/card"), QStringLiteral("M8"), QStringLiteral("UUID-KILL"),
                  SDCard::Kind::m8};
}

// Every file below `folder`, hidden ones included.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The child: copies the given source of the parent's version onto its card, killed inside the
// first write of a file beyond kCutAt bytes (an rsync that meets the limit fails, and the child
// dies with it). Runs only when the kill test starts it.
TEST(BrowseCopyKillChild, Run)
{
    if (!qEnvironmentVariableIsSet(kRootVariable))
        GTEST_SKIP() << "runs only as the kill test's child";
    const QString root = qEnvironmentVariable(kRootVariable);
    const QString version = root + u'/' + kVersion;
    test::killInsideWriteBeyond(kCutAt);
    BrowseCopyOperation operation = operationOn();
    operation.dependencies.run =
        [run = operation.dependencies.run](const QString &program, const QStringList &arguments,
                                           std::stop_token stop,
                                           const std::function<void(const QString &)> &onLine) {
            const int status = run(program, arguments, std::move(stop), onLine);
            if (status != 0)
                ::kill(::getpid(), SIGKILL);
            return status;
        };
    test::copyAndWait(operation, version + u'/' + qEnvironmentVariable(kSourceVariable), version,
                      cardAt(root));
    ADD_FAILURE() << "the copy was never cut off";
}

namespace {

// A file and the folder holding it, copied over a card file of 16 MiB and killed 8 MiB into
// keeping it: no file under Replaced/ holds part of the card's bytes, and the next copy leaves
// one whole kept copy and nothing of the cut one.
TEST(BrowseCopyKillTest, AKeptCardFileIsWholeOrAbsentAndTheNextCopyLeavesOne)
{
    if (const QString reason = test::SmallExt4Drive::unavailableReason(); !reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    ASSERT_FALSE(test::systemRsync().isEmpty());
    for (const QString &source : {QStringLiteral("Samples/big.wav"), QStringLiteral("Samples")}) {
        SCOPED_TRACE(source.toStdString());
        test::TestTree tree;
        const test::SmallExt4Drive drive(tree.path("drive.img"), tree.path("Backups"),
                                         128 * 1024 * 1024);
        ASSERT_TRUE(drive.ok());
        tree.writeFile(kVersion + "/Samples/big.wav", versionBytes());
        tree.writeFile("card/Samples/big.wav", cardBytes());
        const QString replaced = tree.path("Backups/M8_KILL/Replaced");

        int status = -1;
        {
            const test::ScopedEnv root(kRootVariable, QFile::encodeName(tree.root()));
            const test::ScopedEnv what(kSourceVariable, source.toUtf8());
            const test::ChildTemp temp(tree.root());
            status = ProcessRunner::shared()
                         .run(QFile::symLinkTarget("/proc/self/exe"),
                              {"--gtest_filter=BrowseCopyKillChild.Run"})
                         .status;
        }
        ASSERT_EQ(status, SIGKILL);
        EXPECT_TRUE(tree.read("card/Samples/big.wav") == cardBytes());
        QDirIterator kept(replaced, QDir::Files, QDirIterator::Subdirectories);
        while (kept.hasNext()) {
            const QString file = kept.next();
            EXPECT_TRUE(bytesOf(file) == cardBytes()) << file.toStdString() << " holds part";
        }

        const test::CopyOutcome next =
            test::copyAndWait(operationOn(), tree.path(kVersion + u'/' + source),
                              tree.path(kVersion), cardAt(tree.root()));
        ASSERT_FALSE(next.failure) << next.text().toStdString();
        EXPECT_TRUE(tree.read("card/Samples/big.wav") == versionBytes());
        const QStringList files = filesBelow(replaced);
        ASSERT_EQ(files.size(), 1) << files.join(", ").toStdString();
        EXPECT_TRUE(files[0].endsWith("/Samples/big.wav")) << files[0].toStdString();
        EXPECT_TRUE(bytesOf(files[0]) == cardBytes());
        EXPECT_EQ(QDir(tree.path("card"))
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"Samples"});
    }
}

} // namespace
} // namespace quillo::browse_copy_kill_test
