/*
 * Describes a failure by its kind with an exit status or a payload, and derives the text from them
 * at construction. The constructor is private, so new errors come from the static factories, which
 * fix the value that goes with a kind. As the text follows from the other fields, equality leaves
 * it out.
 */
#pragma once

#include <QString>
#include <QtGlobal>

#include <exception>
#include <string>

namespace quillo {

// The failures of a restore, its preview and the version comparison, each with the text the
// screens show.
class RestoreError : public std::exception
{
public:
    enum class Kind {
        rsyncFailed,
        parseFailedWithLog,
        volumeDisconnectedMidRun,
        partialTransfer,
        sourceFilesVanished,
        operationInProgress,
        volumeUnmounted,
        backupNotFound,
        cancelled,
        missingVolumeUUID, // the target card reports no volume UUID
    };

    static RestoreError rsyncFailed(qint32 exitStatus);
    static RestoreError parseFailedWithLog(const QString &path);
    static RestoreError volumeDisconnectedMidRun(const QString &uuid);
    // Kinds without values of their own keep the constructor's defaults, status 0 and an empty
    // payload.
    static RestoreError partialTransfer() { return RestoreError(Kind::partialTransfer); }
    static RestoreError sourceFilesVanished() { return RestoreError(Kind::sourceFilesVanished); }
    static RestoreError operationInProgress() { return RestoreError(Kind::operationInProgress); }
    static RestoreError volumeUnmounted() { return RestoreError(Kind::volumeUnmounted); }
    static RestoreError backupNotFound() { return RestoreError(Kind::backupNotFound); }
    static RestoreError cancelled() { return RestoreError(Kind::cancelled); }
    static RestoreError missingVolumeUUID() { return RestoreError(Kind::missingVolumeUUID); }

    Kind kind() const { return m_kind; }
    qint32 exitStatus() const { return m_exitStatus; }
    // The log path of parseFailedWithLog, the UUID of volumeDisconnectedMidRun; else empty.
    const QString &payload() const { return m_payload; }

    const QString &text() const { return m_text; }
    // The pointer belongs to m_what and is valid as long as this error exists; what() must not
    // throw, so the conversion is done beforehand.
    const char *what() const noexcept override { return m_what.c_str(); }

    friend bool operator==(const RestoreError &a, const RestoreError &b)
    {
        return a.m_kind == b.m_kind && a.m_exitStatus == b.m_exitStatus &&
               a.m_payload == b.m_payload;
    }

private:
    explicit RestoreError(Kind kind, qint32 exitStatus = 0, QString payload = {});

    // The order of these fields matters: m_text is built from m_payload and m_what from m_text.
    Kind m_kind;
    qint32 m_exitStatus;
    QString m_payload;
    QString m_text;
    std::string m_what;
};

} // namespace quillo
