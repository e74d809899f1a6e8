#pragma once

#include "support/SystemProgram.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace quillo::test {

// A tiny HTTP/1.1 server on 127.0.0.1 for one test, plain or over TLS. It keeps every request
// it receives (the request line and headers, as sent) and answers each with what `answer`
// returns; an absent answer leaves the client waiting. `respond`, when set, takes the socket
// instead, for answers that misbehave over time (see trickle() and stream()).
class LoopbackHttpServer
{
public:
    struct Request {
        QByteArray raw;  // the request line and headers as sent, with the blank line
        QByteArray line; // "GET /path HTTP/1.1"
        QList<std::pair<QByteArray, QByteArray>> headers;

        QByteArray path() const { return line.split(' ').value(1); }
        std::optional<QByteArray> header(const QByteArray &name) const
        {
            for (const auto &[key, value] : headers) {
                if (key.compare(name, Qt::CaseInsensitive) == 0)
                    return value;
            }
            return std::nullopt;
        }
    };

    std::function<std::optional<QByteArray>(const Request &)> answer;
    std::function<void(const Request &, QTcpSocket *)> respond;
    QList<Request> requests;

    // Plain HTTP.
    LoopbackHttpServer() : m_server(std::make_unique<QTcpServer>()) { start(); }

    // HTTPS with a certificate for 127.0.0.1 that `openssl req -x509` makes in `folder`; clients
    // trust it through certificatePem().
    explicit LoopbackHttpServer(const QString &folder)
    {
        const QString key = folder + QStringLiteral("/server-key.pem");
        const QString certificate = folder + QStringLiteral("/server-certificate.pem");
        const auto made =
            runProgram(QStringLiteral("openssl"),
                       {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                        "-nodes", "-keyout", key, "-out", certificate, "-days", "2", "-subj",
                        "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
        if (made.status != 0)
            throw std::runtime_error("openssl req failed: " + made.output.toStdString());
        m_certificatePem = readAll(certificate);
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(QSslCertificate(m_certificatePem, QSsl::Pem));
        tls.setPrivateKey(QSslKey(readAll(key), QSsl::Ec, QSsl::Pem));
        auto server = std::make_unique<QSslServer>();
        server->setSslConfiguration(tls);
        m_server = std::move(server);
        start();
    }

    ~LoopbackHttpServer() { m_server.reset(); }
    LoopbackHttpServer(const LoopbackHttpServer &) = delete;
    LoopbackHttpServer &operator=(const LoopbackHttpServer &) = delete;

    bool isListening() const { return m_server->isListening(); }
    const QByteArray &certificatePem() const { return m_certificatePem; }

    QUrl url(const QString &path = {}) const
    {
        return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                        .arg(m_certificatePem.isEmpty() ? "http" : "https")
                        .arg(m_server->serverPort())
                        .arg(path));
    }

    // A plain answer with a body and extra header lines ("Name: value").
    static QByteArray response(int status, const QByteArray &body = {},
                               const QList<QByteArray> &headerLines = {})
    {
        return head(status, headerLines + QList<QByteArray>{"Content-Length: " +
                                                            QByteArray::number(body.size())}) +
               body;
    }

    // The status line and header lines with the blank line after them.
    static QByteArray head(int status, const QList<QByteArray> &headerLines = {})
    {
        QByteArray text = "HTTP/1.1 " + QByteArray::number(status) + " Status\r\n";
        for (const QByteArray &line : headerLines)
            text += line + "\r\n";
        return text + "\r\n";
    }

    // Writes `bytes` `chunk` bytes at a time, one piece per `interval`, then closes the
    // connection when `close` is set.
    static void trickle(QTcpSocket *socket, const QByteArray &bytes, qsizetype chunk,
                        std::chrono::milliseconds interval, bool close = false)
    {
        auto *timer = new QTimer(socket);
        timer->setInterval(interval);
        QObject::connect(timer, &QTimer::timeout, socket,
                         [socket, timer, bytes, chunk, close, offset = qsizetype(0)]() mutable {
                             socket->write(bytes.mid(offset, chunk));
                             offset += chunk;
                             if (offset < bytes.size())
                                 return;
                             timer->stop();
                             if (close)
                                 socket->disconnectFromHost();
                         });
        timer->start();
    }

    // Writes `head`, then up to `total` body bytes as fast as the client takes them, keeping
    // little in the socket's buffer, then closes. `*written` counts the body bytes handed over.
    static void stream(QTcpSocket *socket, const QByteArray &head, qint64 total,
                       std::shared_ptr<qint64> written)
    {
        socket->write(head);
        auto *tls = qobject_cast<QSslSocket *>(socket);
        const auto topUp = [socket, tls, total, written] {
            static const QByteArray piece(64 * 1024, 'x');
            // Over TLS the bytes wait encrypted, out of bytesToWrite()'s sight.
            const auto waiting = [&] {
                return socket->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0);
            };
            while (*written < total && socket->state() == QAbstractSocket::ConnectedState &&
                   waiting() < 256 * 1024) {
                const qint64 size = std::min<qint64>(piece.size(), total - *written);
                socket->write(piece.constData(), size);
                *written += size;
            }
            if (*written == total)
                socket->disconnectFromHost();
        };
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, topUp);
        if (tls)
            QObject::connect(tls, &QSslSocket::encryptedBytesWritten, socket, topUp);
        topUp();
    }

private:
    static QByteArray readAll(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read " + path.toStdString());
        return file.readAll();
    }

    void start()
    {
        m_server->listen(QHostAddress::LocalHost);
        // Over TLS a connection is pending once its handshake is done.
        QObject::connect(
            m_server.get(), &QTcpServer::pendingConnectionAvailable, m_server.get(), [this] {
                while (QTcpSocket *socket = m_server->nextPendingConnection()) {
                    QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                     [this, socket] { read(socket); });
                    QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                        m_buffers.remove(socket);
                        socket->deleteLater();
                    });
                    if (socket->bytesAvailable() > 0)
                        read(socket);
                }
            });
    }

    void read(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        qsizetype end;
        while ((end = buffer.indexOf("\r\n\r\n")) >= 0) {
            const QList<QByteArray> lines = buffer.left(end).split('\n');
            Request request;
            request.raw = buffer.left(end + 4);
            buffer.remove(0, end + 4);
            request.line = lines.value(0).trimmed();
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers.append(
                        {lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
            }
            requests.append(request);
            if (respond)
                respond(request, socket);
            else if (const std::optional<QByteArray> reply =
                         answer ? answer(request) : std::nullopt)
                socket->write(*reply);
        }
    }

    std::unique_ptr<QTcpServer> m_server;
    QByteArray m_certificatePem;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

} // namespace quillo::test
