#pragma once

#include "firmware/FirmwareTransport.h"

#include <QString>

namespace quillo {

// The firmware transport over Qt Network: nothing cached, no cookies kept or sent, at most
// `transferTimeout` without data per request, and the headers "User-Agent: Quillo/<version>"
// ("0" without a version) and "Accept-Language: en" on every request. Each request runs its own
// network manager and event loop on the calling thread, which must not be the GUI thread.
class NetworkFirmwareTransport final : public FirmwareTransport
{
public:
    static constexpr std::chrono::milliseconds kTransferTimeout{30000};

    // `appVersion` empty: QCoreApplication::applicationVersion().
    explicit NetworkFirmwareTransport(QString appVersion = {},
                                      std::chrono::milliseconds transferTimeout = kTransferTimeout);

    const QByteArray &userAgent() const { return m_userAgent; }
    std::chrono::milliseconds transferTimeout() const { return m_transferTimeout; }

    FirmwareResponse get(const FirmwareRequest &request, const Progress &progress,
                         std::stop_token stop) override;

private:
    QByteArray m_userAgent;
    std::chrono::milliseconds m_transferTimeout;
};

} // namespace quillo
