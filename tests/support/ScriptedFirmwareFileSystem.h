/*
 * Passes the firmware file calls on to the real POSIX implementation and lets a test watch them
 * and step in first. A logged call goes through note(), which records it and runs the test's hook
 * before the real work starts, so a hook that throws keeps that call from being made. Reading a
 * file, closing one and syncing a folder pass straight through, with no log entry and no hook.
 */
#pragma once

#include "firmware/FirmwareFileSystem.h"

#include <QFileInfo>
#include <QStringList>

#include <functional>
#include <optional>

namespace quillo::test {

// The real POSIX calls, each logged ("<call> <file name>") and preceded by `before`, which may
// act on the card or throw to fail the call.
class ScriptedFileSystem final : public FirmwareFileSystem
{
public:
    std::function<void(const QString &call, const QString &path)> before;
    QStringList calls;
    // Two levels: unset asks the real drive, set but holding nothing answers with no value, and
    // set to 4096 answers 4096.
    std::optional<std::optional<qint64>> capacity; // set: in place of the real one
    QList<qint64> residentAtReadBack;

    bool fileExists(const QString &path) override
    {
        note("lstat", path);
        return m_real.fileExists(path);
    }
    QString fileSHA256Hex(const QString &path) override
    {
        note("digest", path);
        const PosixFirmwareFileSystem::ReadBack readBack =
            PosixFirmwareFileSystem::readPastCache(path);
        residentAtReadBack.append(readBack.residentPages);
        return readBack.sha256Hex;
    }
    std::optional<qint64> availableCapacity(const QString &folder) override
    {
        note("statvfs", folder);
        return capacity ? *capacity : m_real.availableCapacity(folder);
    }
    QByteArray readFile(const QString &path) override { return m_real.readFile(path); }
    int createExclusive(const QString &path) override
    {
        note("create", path);
        return m_real.createExclusive(path);
    }
    void writeAll(int fd, const QByteArray &bytes) override
    {
        note("write", {});
        m_real.writeAll(fd, bytes);
    }
    void fullSync(int fd) override
    {
        note("fsync", {});
        m_real.fullSync(fd);
    }
    void closeFile(int fd) override { m_real.closeFile(fd); }
    void renameNoReplace(const QString &from, const QString &to) override
    {
        note("renameat2", to);
        m_real.renameNoReplace(from, to);
    }
    void rename(const QString &from, const QString &to) override
    {
        note("rename", to);
        m_real.rename(from, to);
    }
    void unlinkFile(const QString &path) override
    {
        note("unlink", path);
        m_real.unlinkFile(path);
    }
    void syncDirectory(const QString &folder) override { m_real.syncDirectory(folder); }

private:
    void note(const char *call, const QString &path)
    {
        // Logged before the hook runs, so a call that the hook fails is in the list too. Calls
        // that have only a descriptor pass an empty path, and their entry ends in the space:
        // "write ".
        calls.append(QString::fromLatin1(call) + u' ' + QFileInfo(path).fileName());
        if (before)
            before(QString::fromLatin1(call), path);
    }

    PosixFirmwareFileSystem m_real;
};

} // namespace quillo::test
