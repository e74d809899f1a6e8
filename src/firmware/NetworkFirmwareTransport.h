#pragma once

#include "firmware/FirmwareTransport.h"

#include <QString>

namespace quillo {

// The firmware transport over Qt Network: nothing cached, no cookies kept or sent, no
// credentials, TLS errors never ignored, at most the request's time-out (else
// `transferTimeout`) without data and its deadline in all, the body read as it arrives up to
// the request's cap, and
// the headers "User-Agent: Quillo/<version>" ("0" without a version) and "Accept-Language: en"
// on every request. Redirects are followed up to kMaxRedirects when the new URL is allowed and
// does not leave https. Each request runs its own network manager and event loop on the
// calling thread, which must not be the GUI thread.
class NetworkFirmwareTransport final : public FirmwareTransport
{
public:
    static constexpr std::chrono::milliseconds kTransferTimeout{30000};
    static constexpr int kMaxRedirects = 5;

    // `appVersion` empty: QCoreApplication::applicationVersion(). `trustedCertificatesPem`, when
    // given, is trusted in place of the system's certificate authorities.
    explicit NetworkFirmwareTransport(QString appVersion = {},
                                      std::chrono::milliseconds transferTimeout = kTransferTimeout,
                                      QByteArray trustedCertificatesPem = {});

    const QByteArray &userAgent() const { return m_userAgent; }
    std::chrono::milliseconds transferTimeout() const { return m_transferTimeout; }

    FirmwareResponse get(const FirmwareRequest &request, const Progress &progress,
                         std::stop_token stop) override;

private:
    QByteArray m_userAgent;
    std::chrono::milliseconds m_transferTimeout;
    QByteArray m_trustedCertificatesPem;
};

} // namespace quillo
