#pragma once

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <utility>

namespace quillo {

using FirmwareHeaders = QList<std::pair<QByteArray, QByteArray>>;

// One GET as the catalogue builds it.
struct FirmwareRequest {
    static constexpr qint64 kDefaultMaxBytes = 1024 * 1024;

    FirmwareRequest(QUrl url_, FirmwareHeaders headers_ = {},
                    std::chrono::milliseconds timeout_ = std::chrono::milliseconds(60000),
                    qint64 maxBytes_ = kDefaultMaxBytes)
        : url(std::move(url_)), headers(std::move(headers_)), timeout(timeout_), maxBytes(maxBytes_)
    {}

    QUrl url;
    FirmwareHeaders headers;
    // Longest wait without data; zero leaves it to the transport.
    std::chrono::milliseconds timeout{60000};
    // The longest body taken; a longer one ends the request (`tooLarge`).
    qint64 maxBytes = kDefaultMaxBytes;
    // The longest the whole request may take, however its data flows (`timedOut`); zero: no
    // limit.
    std::chrono::milliseconds deadline{0};
};

// Any HTTP answer, whatever its status.
struct FirmwareResponse {
    int statusCode = 0;
    QByteArray body;
    FirmwareHeaders headers;

    // The first header of that name (compared without case), if any.
    std::optional<QByteArray> header(const QByteArray &name) const;
};

// A request that produced no HTTP answer.
class FirmwareTransportError : public std::runtime_error
{
public:
    // refused: the URL, or one redirected to, is not allowed; tooLarge: the body passed the cap.
    enum class Kind { cancelled, timedOut, failed, refused, tooLarge };

    FirmwareTransportError(Kind kind, const QString &detail)
        : std::runtime_error(detail.toStdString()), m_kind(kind)
    {}
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// Whether a request may go to `url`: https, or http to a loopback address.
bool isAllowedFirmwareURL(const QUrl &url);

// The one seam between the firmware catalogue and the network. get() blocks its (worker)
// thread until the answer is complete; it may be called from several threads at once.
class FirmwareTransport
{
public:
    // Fraction done, 0 to 1; called on the requesting thread.
    using Progress = std::function<void(double)>;

    virtual ~FirmwareTransport() = default;
    // Returns the answer for any status; throws FirmwareTransportError when there is none, with
    // `cancelled` once `stop` is requested.
    virtual FirmwareResponse get(const FirmwareRequest &request, const Progress &progress,
                                 std::stop_token stop) = 0;
};

} // namespace quillo
