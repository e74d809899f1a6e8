#pragma once

#include <QByteArray>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <functional>
#include <optional>

namespace quillo::test {

// A tiny HTTP/1.1 server on 127.0.0.1 for one test. It keeps every request it receives (the
// request line and headers, as sent) and answers each with what `answer` returns; an absent
// answer leaves the client waiting.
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
    QList<Request> requests;

    LoopbackHttpServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket] { read(socket); });
            }
        });
    }

    bool isListening() const { return m_server.isListening(); }

    QUrl url(const QString &path = {}) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }

    // A plain answer with a body and extra header lines ("Name: value").
    static QByteArray response(int status, const QByteArray &body = {},
                               const QList<QByteArray> &headerLines = {})
    {
        QByteArray text = "HTTP/1.1 " + QByteArray::number(status) + " Status\r\n";
        for (const QByteArray &line : headerLines)
            text += line + "\r\n";
        text += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        return text;
    }

private:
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
            if (const std::optional<QByteArray> reply = answer ? answer(request) : std::nullopt)
                socket->write(*reply);
        }
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

} // namespace quillo::test
