#include "firmware/NetworkFirmwareTransport.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>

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

} // namespace

std::optional<QByteArray> FirmwareResponse::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

NetworkFirmwareTransport::NetworkFirmwareTransport(QString appVersion,
                                                   std::chrono::milliseconds transferTimeout)
    : m_transferTimeout(transferTimeout)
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

    QNetworkAccessManager manager;
    manager.setCookieJar(new NoCookieJar(&manager));
    manager.setTransferTimeout(static_cast<int>(m_transferTimeout.count()));

    QNetworkRequest networkRequest(request.url);
    networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                                QNetworkRequest::AlwaysNetwork);
    networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    networkRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute,
                                QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute,
                                QNetworkRequest::Manual);
    networkRequest.setTransferTimeout(
        static_cast<int>(std::min(m_transferTimeout, request.timeout).count()));
    networkRequest.setRawHeader("User-Agent", m_userAgent);
    networkRequest.setRawHeader("Accept-Language", "en");
    for (const auto &[name, value] : request.headers)
        networkRequest.setRawHeader(name, value);

    QNetworkReply *reply = manager.get(networkRequest);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (progress) {
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                         [&progress](qint64 received, qint64 total) {
                             if (total > 0)
                                 progress(static_cast<double>(received) /
                                          static_cast<double>(total));
                         });
    }
    bool cancelled = false;
    {
        // Runs on the thread that requests stop; the abort itself runs on this one.
        const std::stop_callback onStop(stop, [reply] {
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
        });
        if (!reply->isFinished())
            loop.exec();
        cancelled = stop.stop_requested();
    }

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    if (status.isValid() && !cancelled) {
        FirmwareResponse response;
        response.statusCode = status.toInt();
        response.body = reply->readAll();
        for (const auto &[name, value] : reply->rawHeaderPairs())
            response.headers.append({name, value});
        delete reply;
        return response;
    }
    const QString detail = reply->errorString();
    delete reply;
    if (cancelled)
        throw FirmwareTransportError(Kind::cancelled, detail);
    // Qt ends a request that went quiet too long as cancelled (or, in newer versions, timed out).
    if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
        throw FirmwareTransportError(Kind::timedOut, detail);
    throw FirmwareTransportError(Kind::failed, detail);
}

} // namespace quillo
