/*
 * Classifies an rsync program by running it with --version and matching what it prints.
 * detectOnce() looks in a table shared by the whole process and calls detect() on a miss; detect()
 * runs the program and passes its output to fromVersionOutput(). A stored class counts only while
 * stat() still gives the same data for the path, and one mutex guards the table. Failures leave as
 * RsyncError and are not stored.
 */
#include "core/RsyncVersion.h"

#include "core/Log.h"
#include "core/ProcessRunner.h"
#include "core/RsyncLocations.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <sys/stat.h>

#include <mutex>
#include <optional>

namespace quillo {

namespace {

// The first `count` user-perceived characters of `text`.
QString leadingCharacters(const QString &text, int count)
{
    // Cuts at grapheme boundaries, so a letter and its combining accent count as one and stay
    // together. toNextBoundary() gives -1 past the end, so a shorter text comes back whole.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (int i = 0; i < count; ++i) {
        if (finder.toNextBoundary() < 0)
            return text;
    }
    return text.left(finder.position());
}

constexpr int kRawLength = 200;
constexpr int kDescribedRawLength = 40;

} // namespace

RsyncVersion RsyncVersion::unsupported(const QString &raw)
{
    return RsyncVersion(Kind::unsupported, raw);
}

QString RsyncVersion::description() const
{
    switch (m_kind) {
    case Kind::v31:
        return QStringLiteral("v31");
    case Kind::v32v33:
        return QStringLiteral("v32v33");
    case Kind::systemOrOpenrsync:
        return QStringLiteral("systemOrOpenrsync");
    case Kind::unsupported:
        break;
    }
    return QStringLiteral("unsupported(") + leadingCharacters(m_raw, kDescribedRawLength) +
           QLatin1Char(')');
}

RsyncVersion RsyncVersion::fromVersionOutput(const QString &output)
{
    // Tested before the version number, because openrsync also prints a compatible rsync version
    // that the pattern below could match.
    if (output.contains(QLatin1String("openrsync:")))
        return systemOrOpenrsync();

    static const QRegularExpression versionLine(
        QStringLiteral(R"(rsync\s+version\s+v?(\d+)\.(\d+))"));
    const QRegularExpressionMatch match = versionLine.match(output);
    if (!versionLine.isValid() || !match.hasMatch())
        return unsupported(leadingCharacters(output, kRawLength));

    // A number too large for qlonglong fails to convert: a failed major becomes 0, which no case
    // below accepts, and a failed minor fails both 3.x tests.
    bool ok = false;
    qlonglong major = match.capturedView(1).toLongLong(&ok);
    if (!ok)
        major = 0;
    const qlonglong minor = match.capturedView(2).toLongLong(&ok);
    const bool hasMinor = ok;

    // 2.6.9 stops here whatever its minor, 3.1.3 gives v31, 3.4.1 gives v32v33, and 3.0.9 or 4.0
    // falls through to unsupported.
    if (major == 2)
        return systemOrOpenrsync();
    if (major == 3 && hasMinor && minor == 1)
        return v31();
    if (major == 3 && hasMinor && minor >= 2)
        return v32v33();
    return unsupported(leadingCharacters(output, kRawLength));
}

RsyncVersion RsyncVersion::detect(const QString &path, std::stop_token stop)
{
    if (!isExecutableFile(path))
        throw RsyncError::notExecutable(path);

    ProcessRunner::Result result;
    try {
        result = ProcessRunner::shared().run(path, {QStringLiteral("--version")}, stop);
    } catch (const std::exception &e) {
        qCWarning(lcCore) << "rsync version check failed:" << path << e.what();
        throw RsyncError::execFailed(path, -1);
    }
    // The real status goes only to the log; callers get -1, as for a program that could not run.
    if (result.status != 0) {
        qCWarning(lcCore) << "rsync version check:" << path << "exited with status"
                          << result.status;
        throw RsyncError::execFailed(path, -1);
    }
    return fromVersionOutput(result.output);
}

namespace {

// What tells one program file from its replacement at the same path.
struct ProgramFile {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified = {};
    // Moves even when a replacement file keeps the old modification time, as a time-preserving
    // copy does.
    timespec changed = {};

    friend bool operator==(const ProgramFile &a, const ProgramFile &b)
    {
        return a.device == b.device && a.inode == b.inode && a.size == b.size &&
               a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec &&
               a.changed.tv_sec == b.changed.tv_sec && a.changed.tv_nsec == b.changed.tv_nsec;
    }
};

std::optional<ProgramFile> programFile(const QString &path)
{
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return ProgramFile{status.st_dev, status.st_ino, status.st_size, status.st_mtim,
                       status.st_ctim};
}

struct KnownVersion {
    ProgramFile file;
    RsyncVersion version;
};

std::mutex knownVersionsMutex;
QHash<QString, KnownVersion> knownVersions; // by program path

} // namespace

RsyncVersion RsyncVersion::detectOnce(const QString &path, std::stop_token stop)
{
    // Taken before the run, to be compared afterwards. When stat() fails the table is neither read
    // nor written, and detect() still runs.
    const std::optional<ProgramFile> before = programFile(path);
    if (before) {
        const std::lock_guard lock(knownVersionsMutex);
        const auto known = knownVersions.constFind(path);
        if (known != knownVersions.cend() && known->file == *before)
            return known->version;
    }
    // Runs without the lock, so a slow program does not hold up other lookups; two threads that
    // miss together both run it.
    const RsyncVersion version = detect(path, std::move(stop));
    // A file replaced while it answered is asked again next time.
    if (before && programFile(path) == before) {
        const std::lock_guard lock(knownVersionsMutex);
        knownVersions.insert(path, {*before, version});
    }
    return version;
}

// message() reads the three members initialized before it, so m_what must stay declared last.
RsyncError::RsyncError(Kind kind, QString path, std::int32_t exitCode)
    : m_kind(kind), m_path(std::move(path)), m_exitCode(exitCode), m_what(message().toUtf8())
{}

RsyncError RsyncError::notExecutable(const QString &path)
{
    return RsyncError(Kind::notExecutable, path, 0);
}

RsyncError RsyncError::execFailed(const QString &path, std::int32_t exitCode)
{
    return RsyncError(Kind::execFailed, path, exitCode);
}

QString RsyncError::message() const
{
    if (m_kind == Kind::notExecutable)
        return QStringLiteral("rsync is not executable at ") + m_path;
    return QStringLiteral("rsync at ") + m_path + QStringLiteral(" exited with code ") +
           QString::number(m_exitCode);
}

} // namespace quillo
