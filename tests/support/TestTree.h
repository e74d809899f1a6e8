#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace quillo::test {

// A temporary folder tree for one test, removed when the fixture goes away.
// All relative paths are below root(); parents are created as needed.
class TestTree
{
public:
    TestTree();
    // Removes the tree by its bytes, names that are not UTF-8 too (QTemporaryDir leaves them).
    ~TestTree();
    TestTree(const TestTree &) = delete;
    TestTree &operator=(const TestTree &) = delete;

    const QString &root() const { return m_root; }
    QString path(const QString &relative) const;

    QString mkdir(const QString &relative);
    QString writeFile(const QString &relative, const QByteArray &content = {});
    // A file of exactly `size` bytes of a repeating pattern.
    QString writeFileOfSize(const QString &relative, qint64 size);
    QString symlink(const QString &target, const QString &relative);
    void setModified(const QString &relative, const QDateTime &when);
    QByteArray read(const QString &relative) const;
    bool exists(const QString &relative) const;

    // A minimal M8 card: System/STARTUP.m8s plus the usual top folders.
    void makeM8Card();

private:
    QTemporaryDir m_dir;
    QString m_root;
};

// Every entry of a folder by name, hidden and special files too (no "." or "..").
QStringList entriesOf(const QString &folder);

} // namespace quillo::test
