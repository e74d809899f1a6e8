#include "browse/SetStagingService.h"

#include <QFile>

#include <sys/stat.h>

namespace quillo::SetStagingService {

namespace {

// More entries than this and the cache starts over.
constexpr qsizetype kCacheLimit = 4096;

// The file's path, size, modification time and inode; empty when it cannot be examined.
QString fileKey(const QString &path)
{
    struct stat info {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return path + u'|' + QString::number(info.st_size) + u'|' +
           QString::number(info.st_mtim.tv_sec) + u'.' + QString::number(info.st_mtim.tv_nsec) +
           u'|' + QString::number(info.st_ino) + u'|' + QString::number(info.st_dev);
}

} // namespace

FileFingerprint FingerprintCache::fingerprint(const QString &path, std::stop_token stop)
{
    const QString key = fileKey(path);
    if (!key.isEmpty()) {
        const std::lock_guard lock(m_mutex);
        if (const auto found = m_fingerprints.constFind(key); found != m_fingerprints.cend())
            return *found;
    }
    const FileFingerprint computed = FileFingerprint::compute(path, stop);
    // Kept only when the file did not change while it was read.
    if (!key.isEmpty() && fileKey(path) == key) {
        const std::lock_guard lock(m_mutex);
        if (m_fingerprints.size() >= kCacheLimit)
            m_fingerprints.clear();
        m_fingerprints.insert(key, computed);
    }
    return computed;
}

} // namespace quillo::SetStagingService
