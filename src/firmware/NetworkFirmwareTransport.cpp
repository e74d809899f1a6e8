/*
 * Performs one blocking HTTP GET over Qt's asynchronous network classes and returns status,
 * headers and body, or throws an error whose kind says why there is no answer. The calling thread
 * runs a local event loop until the reply finishes, while handlers collect the body and enforce
 * the limits on size, redirects and total time. A handler that breaks off the request first
 * records its reason and then aborts, so the code after the loop can tell its own abort from one
 * made by Qt. HTTP error statuses such as 404 come back as ordinary responses, so callers have to
 * look at the status code.
 */
#include "firmware/NetworkFirmwareTransport.h"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <memory>

namespace quillo {

namespace {

// Keeps nothing and hands out nothing.
class NoCookieJar final : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;

    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

// Whether a reply with HTTP status `status` that ended with `error` brought its whole answer:
// Qt reports HTTP error statuses as errors too, while a broken or silent connection leaves the
// body incomplete. Under a success status any error means the body is not what was sent (a
// body that does not decompress ends as a content error with its 200).
bool isAnswer(int status, QNetworkReply::NetworkError error)
{
    // For example, 404 with ContentNotFoundError (203) or 503 with ServiceUnavailableError (403)
    // is an answer, while 404 with RemoteHostClosedError (2) is not, because the connection broke.
    // ProtocolInvalidOperationError is named separately since Qt uses it for status 400 and its
    // code, 302, lies outside both ranges.
    if (error == QNetworkReply::NoError)
        return true;
    const int code = static_cast<int>(error);
    return status >= 400 && ((code >= 201 && code <= 299) || (code >= 401 && code <= 499) ||
                             error == QNetworkReply::ProtocolInvalidOperationError);
}

} // namespace

std::optional<QByteArray> FirmwareResponse::header(const QByteArray &name) const
{
    // The first match wins when a name occurs twice. A header that is present but empty yields an
    // empty array, not nullopt.
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

bool isAllowedFirmwareURL(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    const QHostAddress address(url.host());
    return url.scheme() == QLatin1String("http") && !address.isNull() && address.isLoopback();
}

NetworkFirmwareTransport::NetworkFirmwareTransport(QString appVersion,
                                                   std::chrono::milliseconds transferTimeout,
                                                   QByteArray trustedCertificatesPem)
    : m_transferTimeout(transferTimeout),
      m_trustedCertificatesPem(std::move(trustedCertificatesPem))
{
    if (appVersion.isEmpty())
        appVersion = QCoreApplication::applicationVersion();
    if (appVersion.isEmpty())
        appVersion = QStringLiteral("0");
    m_userAgent = "Quillo/" + appVersion.toUtf8();
}

FirmwareResponse NetworkFirmwareTransport::get(const FirmwareRequest &request,
                                               const Progress &progress, std::stop_token stop)
{
    using Kind = FirmwareTransportError::Kind;
    if (stop.stop_requested())
        throw FirmwareTransportError(Kind::cancelled, QStringLiteral("cancelled"));
    if (!isAllowedFirmwareURL(request.url))
        throw FirmwareTransportError(Kind::refused, request.url.toDisplayString());

    // The manager belongs to the calling thread and lives for this call alone, so no connection,
    // cookie or credential carries over to the next request. It is declared before the reply and
    // therefore outlives it.
    QNetworkAccessManager manager;
    manager.setCookieJar(new NoCookieJar(&manager));
    manager.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);

    QNetworkRequest networkRequest(request.url);
    networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                                QNetworkRequest::AlwaysNetwork);
    networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    networkRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute,
                                QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute,
                                QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::AuthenticationReuseAttribute,
                                QNetworkRequest::Manual);
    networkRequest.setMaximumRedirectsAllowed(kMaxRedirects);
    // A zero or negative request timeout selects the transport's default. This limits silence on
    // the connection, not the total duration.
    const std::chrono::milliseconds timeout =
        request.timeout.count() > 0 ? request.timeout : m_transferTimeout;
    networkRequest.setTransferTimeout(static_cast<int>(timeout.count()));
    if (!m_trustedCertificatesPem.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // This replaces the default authorities instead of adding to them, so only servers that
        // chain to the given certificates are accepted.
        tls.setCaCertificates(QSslCertificate::fromData(m_trustedCertificatesPem, QSsl::Pem));
        networkRequest.setSslConfiguration(tls);
    }
    networkRequest.setRawHeader("User-Agent", m_userAgent);
    networkRequest.setRawHeader("Accept-Language", "en");
    // Set last, so a request's own header replaces a default of the same name, User-Agent
    // included.
    for (const auto &[name, value] : request.headers)
        networkRequest.setRawHeader(name, value);

    const std::unique_ptr<QNetworkReply> reply(manager.get(networkRequest));
    // Qt stops reading the socket while this much waits unread.
    reply->setReadBufferSize(256 * 1024);
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);

    std::optional<Kind> ended; // a rule of this transport ended the request
    QByteArray body;
    // The first reason is kept, because abort() emits further signals synchronously and could lead
    // back here. Abort also makes the reply finish, which ends the event loop.
    const auto endWith = [&](Kind kind) {
        if (!ended)
            ended = kind;
        reply->abort();
    };
    const auto take = [&] {
        while (!ended && reply->bytesAvailable() > 0) {
            // The check comes before the read, so the body can't grow past maxBytes. With a limit
            // of 100 and 80 bytes held, 20 more are taken but 21 end the request as too large.
            if (reply->bytesAvailable() > request.maxBytes - body.size())
                endWith(Kind::tooLarge);
            else
                body += reply->readAll();
        }
    };
    QUrl current = request.url;
    int hops = 0;
    QObject::connect(reply.get(), &QNetworkReply::redirected, reply.get(), [&](const QUrl &next) {
        // Checked apart from the URL rule, which alone would let an https address redirect to http
        // on loopback.
        const bool leavesTls =
            current.scheme() == QLatin1String("https") && next.scheme() != QLatin1String("https");
        if (++hops > kMaxRedirects || leavesTls || !isAllowedFirmwareURL(next)) {
            endWith(Kind::refused);
            return;
        }
        current = next;
        // The body has to hold the final answer only, so anything read from the redirecting one is
        // dropped.
        body.clear();
    });
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(), [&] {
        // Refuses an oversized download before its body is read. A reply that states no length
        // passes here and is caught by the count in take.
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > request.maxBytes)
            endWith(Kind::tooLarge);
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), take);
    // The time-out above counts from the last data; a server that trickles resets it for ever.
    QTimer deadline;
    if (request.deadline.count() > 0) {
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, reply.get(),
                         [&] { endWith(Kind::timedOut); });
        // A deadline of zero or less means none. The cap keeps a very long one within the int
        // range of milliseconds.
        deadline.start(std::min<std::chrono::milliseconds>(
            request.deadline, std::chrono::milliseconds(std::numeric_limits<int>::max())));
    }
    // Proxy credentials are not supplied either, so a proxy that asks for them ends the request as
    // failed.
    QObject::connect(&manager, &QNetworkAccessManager::proxyAuthenticationRequired, reply.get(),
                     [&] { endWith(Kind::failed); });
    if (progress) {
        QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                         [&progress](qint64 received, qint64 total) {
                             // Without a known total there is no fraction to report, so progress
                             // stays silent.
                             if (total > 0)
                                 progress(static_cast<double>(received) /
                                          static_cast<double>(total));
                         });
    }
    {
        // Runs on the thread that requests stop; the abort itself runs on this one.
        const std::stop_callback onStop(stop, [&reply] {
            QMetaObject::invokeMethod(reply.get(), &QNetworkReply::abort, Qt::QueuedConnection);
        });
        // A reply that has already finished won't emit finished again, and the loop would then
        // never quit.
        if (!reply->isFinished())
            loop.exec();
    }
    // Collects bytes still buffered when the reply finished, under the same size limit.
    take();
    QObject::disconnect(reply.get(), nullptr, nullptr, nullptr);

    const QString detail = reply->errorString();
    // The order decides which reason is reported: a requested stop wins even over a complete
    // answer, then a limit of this transport, and only then Qt's own result.
    if (stop.stop_requested())
        throw FirmwareTransportError(Kind::cancelled, detail);
    if (ended)
        throw FirmwareTransportError(*ended, detail);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    // No credentials are ever given, so a challenge ends with its 401 (AuthenticationRequired).
    if (status.isValid() && isAnswer(status.toInt(), error)) {
        FirmwareResponse response;
        response.statusCode = status.toInt();
        response.body = body;
        for (const auto &[name, value] : reply->rawHeaderPairs())
            response.headers.append({name, value});
        return response;
    }
    // Aborts by stop or by a limit have been dealt with above, so a cancelled reply here points to
    // the transfer timeout.
    switch (error) {
    // Qt ends a request that went quiet too long as cancelled (or, in newer versions, timed out).
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
        throw FirmwareTransportError(Kind::timedOut, detail);
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        throw FirmwareTransportError(Kind::refused, detail);
    default:
        throw FirmwareTransportError(Kind::failed, detail);
    }
}

} // namespace quillo
