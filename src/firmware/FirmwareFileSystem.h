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
    // Fails with EEXIST when `to` exists; never replaces it.
    virtual void renameExclusive(const QString &from, const QString &to) = 0;
    // ENOENT counts as done.
    virtual void unlinkFile(const QString &path) = 0;
    // Best effort.
    virtual void syncDirectory(const QString &folder) = 0;
};

// FirmwareFileSystem over POSIX calls.
class PosixFirmwareFileSystem final : public FirmwareFileSystem
{
public:
    bool fileExists(const QString &path) override;
    // Drops the file's cached pages first, so the digest reads the medium.
    QString fileSHA256Hex(const QString &path) override;
    std::optional<qint64> availableCapacity(const QString &folder) override;
    QByteArray readFile(const QString &path) override;
    int createExclusive(const QString &path) override;
    void writeAll(int fd, const QByteArray &bytes) override;
    void fullSync(int fd) override;
    void closeFile(int fd) override;
    void renameExclusive(const QString &from, const QString &to) override;
    void unlinkFile(const QString &path) override;
    void syncDirectory(const QString &folder) override;
};

} // namespace quillo
