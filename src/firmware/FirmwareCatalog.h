#pragma once

#include "firmware/FirmwareRecords.h"
#include "firmware/FirmwareTransport.h"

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

    explicit FirmwareCatalog(std::shared_ptr<FirmwareTransport> transport,
                             Endpoints endpoints = {});

    FirmwareTransport &transport() const { return *m_transport; }

    // The newest release; one request while the repository is unchanged, four after a new
    // commit. Throws FirmwareCatalogError (checkFailed) or FirmwareCheckCancelled.
    CheckResult check(const std::optional<FirmwareRelease> &previous,
                      const std::optional<QString> &etag, std::stop_token stop) const;

private:
    FirmwareResponse send(const FirmwareRequest &request, std::stop_token stop) const;
    QString fetchText(const QString &commit, const QString &fileName, std::stop_token stop) const;
    QUrl apiURL(const QString &path, const QString &query = {}) const;
    QUrl rawURL(const QString &commit, const QString &fileName) const;

    std::shared_ptr<FirmwareTransport> m_transport;
    Endpoints m_endpoints;
};

} // namespace quillo
