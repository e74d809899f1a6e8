/*
 * Finds rsync programs by testing fixed paths on disk; nothing is cached, so each call sees the
 * current state.
 */
#include "core/RsyncLocations.h"

#include <QFile>

#include <sys/stat.h>

#include <unistd.h>

namespace quillo {

QString rsyncBuiltInURL()
{
    return {};
}

QString rsyncHomebrewURL()
{
    for (const char *candidate : {"/usr/local/bin/rsync", "/home/linuxbrew/.linuxbrew/bin/rsync"}) {
        const QString path = QString::fromLatin1(candidate);
        if (isExecutableFile(path))
            return path;
    }
    return {};
}

bool isExecutableFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QByteArray native = QFile::encodeName(path);
    struct stat st {
    };
    // The regular-file test is needed because a folder with search permission also passes X_OK.
    return ::stat(native.constData(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(native.constData(), X_OK) == 0;
}

} // namespace quillo
