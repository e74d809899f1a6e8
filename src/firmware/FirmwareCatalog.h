#pragma once

#include "firmware/FirmwareRecords.h"
#include "firmware/FirmwareTransport.h"

#include <chrono>
#include <memory>
#include <stdexcept>
#include <stop_token>

namespace quillo {

// A failure of the catalogue, with the upper-case text the user sees.
class FirmwareCatalogError : public std::runtime_error
{
public:
    enum class Kind { checkFailed, retryLater, notReady };

    FirmwareCatalogError(Kind kind, const QString &message)
        : std::runtime_error(message.toStdString()), m_kind(kind), m_message(message)
    {}
    Kind kind() const { return m_kind; }
    const QString &message() const { return m_message; }

private:
    Kind m_kind;
    QString m_message;
};

// The check was cancelled.
class FirmwareCheckCancelled : public std::exception
{
public:
    const char *what() const noexcept override { return "cancelled"; }
};

// Where the repository's REST API and raw files are served.
struct FirmwareEndpoints {
    QUrl api{QStringLiteral("https://api.github.com")};
    QUrl raw{QStringLiteral("https://raw.githubusercontent.com")};
};

// How long a whole request of the catalogue may take: a floor plus its most bytes at a slow but
// plausible rate, so that a server trickling its answer cannot hold a check or a download open
// for ever.
struct FirmwareDeadline {
    std::chrono::milliseconds floor{std::chrono::minutes(2)};
    qint64 slowestBytesPerSecond = 16 * 1024;

    // The deadline of a request whose answer is at most `bytes` long.
    std::chrono::milliseconds forBytes(qint64 bytes) const;
};

// The device maker's firmware repository: which release is the newest. Keeps no state; the
// caller passes back what it stored. Blocking; runs on a worker.
class FirmwareCatalog
{
public:
    using Endpoints = FirmwareEndpoints;

    struct CheckResult {
        FirmwareRelease release;
        std::optional<QString> etag;
    };

    explicit FirmwareCatalog(std::shared_ptr<FirmwareTransport> transport, Endpoints endpoints = {},
                             FirmwareDeadline deadline = {});

    FirmwareTransport &transport() const { return *m_transport; }

    // The newest release; one request while the repository is unchanged, four after a new
    // commit. Throws FirmwareCatalogError (checkFailed) or FirmwareCheckCancelled.
    CheckResult check(const std::optional<FirmwareRelease> &previous,
                      const std::optional<QString> &etag, std::stop_token stop) const;

    // Downloads the release's archive into memory, proves it by its length and git blob id and
    // stages one firmware file per model, the licence and the archive in a folder of
    // `stagingRoot`, which afterwards holds nothing else. Files are 0644. Throws
    // FirmwareCatalogError (retryLater, notReady), FirmwareCheckCancelled and std::system_error.
    StagedFirmware download(const FirmwareRelease &release, const QString &stagingRoot,
                            const FirmwareTransport::Progress &progress,
                            std::stop_token stop) const;

private:
    // A failure is checkFailed; an answer past the request's cap fails with `overCap`. The
    // request gets the deadline of its cap.
    FirmwareResponse
    send(const FirmwareRequest &request, std::stop_token stop,
         const FirmwareTransport::Progress &progress = {},
         const QString &overCap = QStringLiteral("UNEXPECTED ANSWER FROM GITHUB")) const;
    QString fetchText(const QString &commit, const QString &fileName, std::stop_token stop) const;
    QUrl apiURL(const QString &path, const QString &query = {}) const;
    QUrl rawURL(const QString &commit, const QString &fileName) const;

    std::shared_ptr<FirmwareTransport> m_transport;
    Endpoints m_endpoints;
    FirmwareDeadline m_deadline;
};

// The repository's object id of a file: SHA-1 of "blob <length>\0" and the bytes, lower-case hex.
QString gitBlobSHA1(const QByteArray &content);

// "1.2.3B-0a1b2c3": the staged folder of a version at a commit.
QString stagedFolderName(const FirmwareVersion &version, const QString &commit);

} // namespace quillo
