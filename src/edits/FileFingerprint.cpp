/*
 * Identifies a file by size, modification time and SHA-256, and converts that record to and from
 * JSON. Computing works on one open descriptor, so the time and the bytes come from the same file
 * even if the path is replaced meanwhile. Dates pass through the two ISO text functions, and
 * reading JSON stops at the first bad key with an exception.
 */
#include "edits/FileFingerprint.h"

#include "core/Cancellation.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonValue>

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace quillo {
namespace {

[[noreturn]] void throwErrno(int code, const QString &what, const QString &path)
{
    throw std::system_error(code, std::generic_category(),
                            (what + QLatin1Char(' ') + path).toStdString());
}

} // namespace

FileFingerprint FileFingerprint::compute(const QString &path, std::stop_token stop)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throwErrno(errno, QStringLiteral("Could not open"), path);
    // Closes the descriptor on every way out, including the throws for a failed read or a stop.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat facts {
    };
    if (::fstat(fd, &facts) != 0)
        throwErrno(errno, QStringLiteral("Could not examine"), path);
    FileFingerprint result;
    // Nanoseconds are cut to milliseconds: 5 s and 123456789 ns give 5123 ms.
    result.modified = QDateTime::fromMSecsSinceEpoch(
        static_cast<qint64>(facts.st_mtim.tv_sec) * 1000 + facts.st_mtim.tv_nsec / 1000000,
        Qt::UTC);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    std::vector<char> block(1 << 20);
    for (;;) {
        throwIfStopped(stop);
        const ssize_t got = ::read(fd, block.data(), block.size());
        if (got < 0) {
            // An interrupted read is retried, passing the stop check again on the way.
            if (errno == EINTR)
                continue;
            throwErrno(errno, QStringLiteral("Could not read"), path);
        }
        if (got == 0)
            break;
        hash.addData(QByteArrayView(block.data(), got));
        // The size is the count of bytes hashed, not the one fstat() reported, so size and digest
        // describe the same data even if the file grows during the read.
        result.size += got;
    }
    result.sha256 = QString::fromLatin1(hash.result().toHex());
    return result;
}

QString isoDateText(const QDateTime &date)
{
    // The fraction of a second is dropped, so a computed fingerprint with milliseconds in
    // `modified` does not compare equal to itself after a trip through JSON.
    const QDateTime whole = QDateTime::fromSecsSinceEpoch(date.toSecsSinceEpoch(), Qt::UTC);
    return whole.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

std::optional<QDateTime> isoDateFromText(const QString &text)
{
    const QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
    // A time zone is required: "2026-03-01T12:00:05" is refused, while "2026-03-01T14:00:05+02:00"
    // yields 12:00:05 UTC. The "T" test turns away a date without a time.
    if (!date.isValid() || !text.contains(u'T') || date.timeSpec() == Qt::LocalTime)
        return std::nullopt;
    return date.toUTC();
}

QJsonObject toJson(const FileFingerprint &fingerprint)
{
    // JSON numbers are doubles here, exact for sizes up to 2^53 bytes.
    QJsonObject object{{QStringLiteral("size"), static_cast<double>(fingerprint.size)},
                       {QStringLiteral("sha256"), fingerprint.sha256}};
    if (fingerprint.modified)
        object.insert(QStringLiteral("modified"), isoDateText(*fingerprint.modified));
    return object;
}

FileFingerprint fileFingerprintFromJson(const QJsonValue &value)
{
    const auto fail = [](const char *text) { throw FileFingerprintJsonError(text); };
    if (!value.isObject())
        fail("Expected an object for a fingerprint");
    const QJsonObject object = value.toObject();
    FileFingerprint fingerprint;
    const QJsonValue size = object.value(QStringLiteral("size"));
    // A missing key reads as undefined and fails the type test; 1024.0 passes as an integer, 1.5
    // does not.
    if (!size.isDouble() || size.toDouble() != std::floor(size.toDouble()))
        fail("Expected an integer for key \"size\"");
    fingerprint.size = static_cast<qint64>(size.toDouble());
    const QJsonValue sha = object.value(QStringLiteral("sha256"));
    if (!sha.isString())
        fail("Expected a string for key \"sha256\"");
    fingerprint.sha256 = sha.toString();
    const QJsonValue modified = object.value(QStringLiteral("modified"));
    // A missing or null date means none is known; any other value must parse, so a damaged date is
    // not mistaken for an absent one.
    if (!modified.isUndefined() && !modified.isNull()) {
        if (!modified.isString())
            fail("Expected a date for key \"modified\"");
        fingerprint.modified = isoDateFromText(modified.toString());
        if (!fingerprint.modified)
            fail("Expected a date for key \"modified\"");
    }
    return fingerprint;
}

} // namespace quillo
