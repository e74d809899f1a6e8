/*
 * Hashes edit records, gives their enum cases the names used in storage, and fingerprints files.
 * The hash functions pass one seed along from field to field, and a record's hash runs through the
 * hashes of the records inside it. A fingerprint comes from one stat call and one full read of the
 * file.
 */
#include "edits/EditEntry.h"

#include "core/FileOps.h"

#include <QFile>

#include <sys/stat.h>

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace quillo {

using ::qHash;

namespace {

// 0.0 and -0.0 are equal, so they hash alike.
size_t hashNumber(double value, size_t seed)
{
    return ::qHash(value == 0 ? 0.0 : value, seed);
}

template <typename T> size_t hashOptional(const std::optional<T> &value, size_t seed)
{
    // Mixing in presence first lets an absent value and a present but empty one feed the hash
    // differently.
    seed = qHashMulti(seed, value.has_value());
    return value ? qHash(*value, seed) : seed;
}

// Call it straight after the failed system call, since a later call may overwrite errno.
[[noreturn]] void throwErrno(const QString &path)
{
    throw std::system_error(errno, std::generic_category(), path.toStdString());
}

} // namespace

size_t qHash(const FileFingerprint &value, size_t seed)
{
    seed = qHashMulti(seed, value.size);
    seed = hashOptional(value.modified, seed);
    return qHashMulti(seed, value.sha256);
}

size_t qHash(const GeneratorInfo &value, size_t seed)
{
    return qHashMulti(seed, int(value.kind), value.sourcePath, value.detail);
}

size_t qHash(const SourceOrigin &value, size_t seed)
{
    seed = qHashMulti(seed, value.macPath, value.fingerprint, value.isPlainAdd);
    return hashOptional(value.generator, seed);
}

size_t qHash(const EditParameters &value, size_t seed)
{
    // The case index goes in first, so a trim and a process edit with equal numbers feed the hash
    // differently.
    seed = qHashMulti(seed, value.index());
    if (const auto *trim = std::get_if<TrimParameters>(&value)) {
        seed = hashNumber(trim->start, seed);
        seed = hashNumber(trim->end, seed);
        return hashNumber(trim->originalDuration, seed);
    }
    const auto &process = std::get<ProcessParameters>(value);
    return hashNumber(process.originalDuration, qHash(process.processing, seed));
}

size_t qHash(const EditEntry &value, size_t seed)
{
    // The fields hashed here are those the defaulted equality compares. Hashing something equality
    // ignores would let equal entries get different hashes.
    seed = qHashMulti(seed, value.id, int(value.kind), int(value.mode), value.createdAt);
    seed = hashOptional(value.appliedAt, seed);
    seed = hashOptional(value.applyError, seed);
    seed = qHashMulti(seed, value.sourceVersionFolder, value.sourceRelativePath,
                      value.targetRelativePath, value.stagedFileName, value.affectedSongs);
    seed = qHash(value.parameters, seed);
    seed = hashOptional(value.sourceFingerprint, seed);
    return hashOptional(value.sourceOrigin, seed);
}

QString rawValue(EditKind kind)
{
    return kind == EditKind::sampleTrim ? QStringLiteral("sampleTrim")
                                        : QStringLiteral("sampleProcess");
}

QString rawValue(EditMode mode)
{
    return mode == EditMode::saveAsNew ? QStringLiteral("saveAsNew") : QStringLiteral("overwrite");
}

QString rawValue(GeneratorInfo::Kind kind)
{
    switch (kind) {
    case GeneratorInfo::Kind::moduleRender:
        return QStringLiteral("moduleRender");
    case GeneratorInfo::Kind::moduleSample:
        return QStringLiteral("moduleSample");
    case GeneratorInfo::Kind::sidRender:
        return QStringLiteral("sidRender");
    case GeneratorInfo::Kind::archiveFile:
        return QStringLiteral("archiveFile");
    case GeneratorInfo::Kind::tfmxRender:
        return QStringLiteral("tfmxRender");
    }
    // Reached only with a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new kind lacks a name.
    return {};
}

FileFingerprint FileFingerprint::compute(const QString &path, std::stop_token stop)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {
    };
    if (::stat(name.constData(), &info) != 0)
        throwErrno(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throwErrno(path);
    // Closes the descriptor on return and also when the digest throws.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    FileOps::Digest digest;
    try {
        digest = FileOps::sha256OfDescriptor(fd, stop);
    } catch (const std::system_error &error) {
        // Keeps the error code and adds the path to the message.
        throw std::system_error(error.code(), path.toStdString());
    }
    FileFingerprint result;
    result.size = digest.size;
    // Nanoseconds are cut to whole milliseconds: 12 s and 987654321 ns give 12987.
    result.modified = QDateTime::fromMSecsSinceEpoch(
        qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000, Qt::UTC);
    result.sha256 = QString::fromLatin1(digest.sha256.toHex());
    return result;
}

} // namespace quillo
