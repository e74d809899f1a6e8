/*
 * Gives a test a temporary folder of its own and short calls to fill and inspect it. Relative
 * names go through path(), so the methods agree on where the tree is, and those that make
 * something return its full path. A failed step is added to the running test without stopping it,
 * so a path is returned even then.
 */
#include "support/TestTree.h"

#include "core/FileOps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

namespace quillo::test {

TestTree::TestTree()
{
    if (!m_dir.isValid())
        ADD_FAILURE() << "cannot create a temporary folder";
    // Symbolic links in the temporary folder's own path are resolved, so paths built from the root
    // compare equal to canonical ones.
    m_root = QFileInfo(m_dir.path()).canonicalFilePath();
}

TestTree::~TestTree()
{
    // This runs before m_dir is destroyed, so QTemporaryDir's own removal comes second.
    if (m_dir.isValid())
        FileOps::removeItemIgnoringErrors(m_dir.path());
}

QString TestTree::path(const QString &relative) const
{
    return relative.isEmpty() ? m_root : m_root + QLatin1Char('/') + relative;
}

QString TestTree::mkdir(const QString &relative)
{
    const QString p = path(relative);
    if (!QDir().mkpath(p))
        ADD_FAILURE() << "mkdir failed: " << p.toStdString();
    return p;
}

QString TestTree::writeFile(const QString &relative, const QByteArray &content)
{
    const QString p = path(relative);
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile f(p);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size())
        ADD_FAILURE() << "write failed: " << p.toStdString();
    return p;
}

QString TestTree::writeFileOfSize(const QString &relative, qint64 size)
{
    // The letters a to z over and over: a size of 28 ends in "zab".
    QByteArray data(size, Qt::Uninitialized);
    char *bytes = data.data(); // not data[i]: a detach check per byte of a file of megabytes
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = static_cast<char>('a' + i % 26);
    return writeFile(relative, data);
}

QString TestTree::symlink(const QString &target, const QString &relative)
{
    const QString p = path(relative);
    QDir().mkpath(QFileInfo(p).absolutePath());
    // The target is stored as given and need not exist; a relative one counts from the link's
    // folder. An entry already at the link's path makes the call fail.
    if (::symlink(QFile::encodeName(target).constData(), QFile::encodeName(p).constData()) != 0)
        ADD_FAILURE() << "symlink failed: " << p.toStdString();
    return p;
}

void TestTree::setModified(const QString &relative, const QDateTime &when)
{
    const qint64 ms = when.toMSecsSinceEpoch();
    timespec times[2];
    // Access and modification time are both set: 1500 ms becomes 1 s and 500000000 ns. A link gets
    // the time itself, not its target.
    times[0].tv_sec = times[1].tv_sec = ms / 1000;
    times[0].tv_nsec = times[1].tv_nsec = (ms % 1000) * 1000000;
    if (::utimensat(AT_FDCWD, QFile::encodeName(path(relative)).constData(), times,
                    AT_SYMLINK_NOFOLLOW) != 0)
        ADD_FAILURE() << "cannot set the time of " << relative.toStdString();
}

QByteArray TestTree::read(const QString &relative) const
{
    QFile f(path(relative));
    // A file that cannot be opened reads the same as an empty one; exists() tells a missing one
    // apart.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool TestTree::exists(const QString &relative) const
{
    // QFileInfo::exists() follows links, so a dangling link is found only by the second test.
    return QFileInfo::exists(path(relative)) || QFileInfo(path(relative)).isSymLink();
}

void TestTree::makeM8Card()
{
    // The length of 10 takes in the zero byte after the nine letters.
    writeFile(QStringLiteral("System/STARTUP.m8s"), QByteArray("M8VERSION", 10));
    mkdir(QStringLiteral("Songs"));
    mkdir(QStringLiteral("Instruments"));
    mkdir(QStringLiteral("Samples"));
}

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace quillo::test
