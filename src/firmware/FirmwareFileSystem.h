#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <stdexcept>

namespace quillo {

// A failed file call on the card: the call's name and errno.
class FirmwareFileSystemError : public std::runtime_error
{
public:
    FirmwareFileSystemError(QString call, int code);
    const QString &call() const { return m_call; }
    int code() const { return m_code; }

    friend bool operator==(const FirmwareFileSystemError &a, const FirmwareFileSystemError &b)
    {
        return a.m_call == b.m_call && a.m_code == b.m_code;
    }

private:
    QString m_call;
    int m_code;
};

// The file calls the card writer makes, so that tests can fail any of them. Any thread.
class FirmwareFileSystem
{
public:
    virtual ~FirmwareFileSystem() = default;

    // Without following links; false only for ENOENT.
    virtual bool fileExists(const QString &path) = 0;
    virtual QString fileSHA256Hex(const QString &path) = 0;
    virtual std::optional<qint64> availableCapacity(const QString &folder) = 0;
    virtual QByteArray readFile(const QString &path) = 0;
    // A new file, mode 0644; fails when the name exists (also as a link).
    virtual int createExclusive(const QString &path) = 0;
    virtual void writeAll(int fd, const QByteArray &bytes) = 0;
    virtual void fullSync(int fd) = 0;
    virtual void closeFile(int fd) = 0;
    // Never replaces `to`: fails with EEXIST when it exists, with EINVAL (or ENOTSUP) where the
    // file system cannot rename that way.
    virtual void renameNoReplace(const QString &from, const QString &to) = 0;
    // A plain rename, which replaces `to`.
    virtual void rename(const QString &from, const QString &to) = 0;
    // ENOENT counts as done.
    virtual void unlinkFile(const QString &path) = 0;
    // Best effort.
    virtual void syncDirectory(const QString &folder) = 0;
};

// FirmwareFileSystem over POSIX calls.
class PosixFirmwareFileSystem final : public FirmwareFileSystem
{
public:
    // What readPastCache() found and read.
    struct ReadBack {
        QString sha256Hex;
        qint64 residentPages = 0; // pages of the file still cached after they were dropped
        bool direct = false;      // read with O_DIRECT because pages stayed cached
    };

    // The digest of the file as the medium holds it: its cached pages are dropped first; where
    // some stay cached (mincore), it is read with O_DIRECT, or as before where the file system
    // refuses O_DIRECT. Read 256 KiB at a time.
    static ReadBack readPastCache(const QString &path);

    bool fileExists(const QString &path) override;
    // readPastCache()'s digest.
    QString fileSHA256Hex(const QString &path) override;
    std::optional<qint64> availableCapacity(const QString &folder) override;
    QByteArray readFile(const QString &path) override;
    int createExclusive(const QString &path) override;
    void writeAll(int fd, const QByteArray &bytes) override;
    void fullSync(int fd) override;
    void closeFile(int fd) override;
    void renameNoReplace(const QString &from, const QString &to) override;
    void rename(const QString &from, const QString &to) override;
    void unlinkFile(const QString &path) override;
    void syncDirectory(const QString &folder) override;
};

} // namespace quillo
