/*
 * Mounts a file system or binds a folder for the life of a ScopedMount. Each factory goes through
 * mountOrExplain() and creates the object, whose destructor unmounts, only after the mount
 * succeeded. Otherwise the caller gets null and the reason in whyNot, which must point to a
 * string.
 */
#include "support/ScopedMount.h"

#include <QFile>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace quillo::test {

namespace {

bool mountOrExplain(const char *source, const QString &folder, const char *type,
                    unsigned long flags, QString *whyNot)
{
    if (::geteuid() != 0) {
        *whyNot = QStringLiteral("mounting a file system needs root");
        return false;
    }
    if (::mount(source, QFile::encodeName(folder).constData(), type, flags, nullptr) != 0) {
        *whyNot = QStringLiteral("cannot mount on %1: %2")
                      .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

} // namespace

std::unique_ptr<ScopedMount> ScopedMount::fileSystem(const QString &type, const QString &folder,
                                                     QString *whyNot)
{
    const QByteArray name = type.toLatin1();
    // The type also serves as the source name, which a file system without a device, such as
    // tmpfs, does not use.
    if (!mountOrExplain(name.constData(), folder, name.constData(), 0, whyNot))
        return nullptr;
    return std::unique_ptr<ScopedMount>(new ScopedMount(folder));
}

std::unique_ptr<ScopedMount> ScopedMount::readOnlyFileSystem(const QString &type,
                                                             const QString &folder, QString *whyNot)
{
    const QByteArray name = type.toLatin1();
    if (!mountOrExplain(name.constData(), folder, name.constData(), MS_RDONLY, whyNot))
        return nullptr;
    return std::unique_ptr<ScopedMount>(new ScopedMount(folder));
}

std::unique_ptr<ScopedMount> ScopedMount::bind(const QString &source, const QString &folder,
                                               QString *whyNot)
{
    // A bind mount ignores the type, hence the null.
    if (!mountOrExplain(QFile::encodeName(source).constData(), folder, nullptr, MS_BIND, whyNot))
        return nullptr;
    return std::unique_ptr<ScopedMount>(new ScopedMount(folder));
}

// MNT_DETACH takes the folder out of the tree even while files below it are open; the file system
// itself goes once nothing uses it.
ScopedMount::~ScopedMount()
{
    ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
}

} // namespace quillo::test
