#pragma once

#include <QString>

#include <cstdint>
#include <exception>
#include <stop_token>

namespace quillo {

// The class of an rsync program, read from its "--version" output. It decides
// which options the command lines may use, whether a backup may run at all and
// whether itemized output may be parsed. A plain value.
class RsyncVersion
{
public:
    enum class Kind {
        unsupported,       // anything else (3.0, 1.x, 4.x and later, no version line)
        v31,               // rsync 3.1
        v32v33,            // rsync 3.2 and every later 3.x
        systemOrOpenrsync, // openrsync or rsync 2.x: no hard links, no live progress
    };

    static RsyncVersion unsupported(const QString &raw);
    static RsyncVersion v31() { return RsyncVersion(Kind::v31, {}); }
    static RsyncVersion v32v33() { return RsyncVersion(Kind::v32v33, {}); }
    static RsyncVersion systemOrOpenrsync() { return RsyncVersion(Kind::systemOrOpenrsync, {}); }

    Kind kind() const { return m_kind; }
    // For `unsupported`: the first 200 characters of the version output; else empty.
    const QString &raw() const { return m_raw; }
    // v31 and v32v33 take the full option set.
    bool isModern() const { return m_kind == Kind::v31 || m_kind == Kind::v32v33; }
    // "v31", "v32v33", "systemOrOpenrsync" or "unsupported(" + up to 40 characters of raw + ")".
    QString description() const;

    // Classifies the text a program printed for "--version".
    static RsyncVersion fromVersionOutput(const QString &output);

    // Runs `path --version` and classifies it. Throws RsyncError: notExecutable when
    // the path is not an executable file; execFailed (code -1) when the program
    // cannot run, exits non-zero or `stop` fires. Blocking; call from a worker.
    static RsyncVersion detect(const QString &path, std::stop_token stop = {});
    // detect(), run once per program file for the life of the application: the class is kept
    // for the path while the file there stays the same (device, inode, size, modification and
    // change times). Errors are not kept. Any thread.
    static RsyncVersion detectOnce(const QString &path, std::stop_token stop = {});

    friend bool operator==(const RsyncVersion &, const RsyncVersion &) = default;

private:
    RsyncVersion(Kind kind, QString raw) : m_kind(kind), m_raw(std::move(raw)) {}

    Kind m_kind;
    QString m_raw;
};

// Why the class of an rsync program could not be detected.
class RsyncError : public std::exception
{
public:
    enum class Kind { notExecutable, execFailed };

    static RsyncError notExecutable(const QString &path);
    static RsyncError execFailed(const QString &path, std::int32_t exitCode);

    Kind kind() const { return m_kind; }
    const QString &path() const { return m_path; }
    std::int32_t exitCode() const { return m_exitCode; }
    // The user-facing text.
    QString message() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    RsyncError(Kind kind, QString path, std::int32_t exitCode);

    Kind m_kind;
    QString m_path;
    std::int32_t m_exitCode = 0;
    QByteArray m_what;
};

} // namespace quillo
