/*
 * Sends real requests to loopback servers and checks the response handed back or the kind of error
 * thrown. A server is scripted through answer, which returns a complete response or none, or
 * through respond, which writes to the socket itself; it also records the requests it received.
 * Handlers are therefore set before a request and the records read after it. The first fixture
 * speaks plain HTTP, and the second adds a TLS server and a transport that is given that server's
 * certificate.
 */
#include "firmware/NetworkFirmwareTransport.h"

#include "support/LoopbackHttpServer.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace quillo::network_firmware_transport {
namespace {

using test::LoopbackHttpServer;
using Kind = FirmwareTransportError::Kind;
using std::chrono::milliseconds;

class NetworkFirmwareTransportTest : public ::testing::Test
{
protected:
    LoopbackHttpServer server;

    // Runs a request that should fail and returns the kind of its error; exceptions of other types
    // pass through. If the request succeeds, ADD_FAILURE marks the test as failed, so the value
    // returned then cannot make a test that expects Kind::failed pass.
    FirmwareTransportError::Kind failureOf(NetworkFirmwareTransport &transport,
                                           const FirmwareRequest &request, std::stop_token stop)
    {
        try {
            transport.get(request, {}, stop);
        } catch (const FirmwareTransportError &error) {
            return error.kind();
        }
        ADD_FAILURE() << "the request did not fail";
        return Kind::failed;
    }
};

TEST_F(NetworkFirmwareTransportTest, EveryRequestNamesQuilloAndAsksForEnglish)
{
    server.answer = [](const auto &) { return LoopbackHttpServer::response(200, "ok"); };
    struct Case {
        const char *name;
        QString appVersion;
        QByteArray userAgent;
    };
    const Case cases[] = {
        {"given version", QStringLiteral("2.1.0"), "Quillo/2.1.0"},
        {"no version anywhere", QString(), "Quillo/0"},
    };
    // The second row depends on this: with an application version set, "0" would not be the right
    // expectation.
    ASSERT_TRUE(QCoreApplication::applicationVersion().isEmpty());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The server's record grows with each request, so it is emptied for the count of 1 below
        // to mean this round alone.
        server.requests.clear();
        NetworkFirmwareTransport transport(c.appVersion);
        // A caller's own headers travel alongside.
        transport.get({server.url("/x"), {{"Accept", "application/vnd.github.sha"}}}, {}, {});
        ASSERT_EQ(server.requests.size(), 1);
        EXPECT_EQ(server.requests[0].header("User-Agent"), c.userAgent);
        EXPECT_EQ(server.requests[0].header("Accept-Language"), QByteArray("en"));
        EXPECT_EQ(server.requests[0].header("Accept"), QByteArray("application/vnd.github.sha"));
    }
}

// An HTTP error status is an answer and not an exception: 403, 404 and 500 come back like 200, and
// the caller decides what they mean.
TEST_F(NetworkFirmwareTransportTest, HandsBackEveryStatusWithBodyAndHeaders)
{
    struct Case {
        int status;
        QByteArray body;
    };
    const Case cases[] = {{200, "abc"}, {304, ""}, {403, "busy"}, {404, "none"}, {500, "x"}};
    NetworkFirmwareTransport transport(QStringLiteral("1"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        server.answer = [&](const auto &) {
            return LoopbackHttpServer::response(c.status, c.body, {"ETag: \"tag-1\""});
        };
        const FirmwareResponse response = transport.get({server.url("/s")}, {}, {});
        EXPECT_EQ(response.statusCode, c.status);
        EXPECT_EQ(response.body, c.body);
        // Sent as "ETag" and looked up as "etag": header names are matched without regard to case.
        EXPECT_EQ(response.header("etag"), QByteArray("\"tag-1\""));
    }
}

TEST_F(NetworkFirmwareTransportTest, KeepsNoCookies)
{
    server.answer = [](const auto &) {
        return LoopbackHttpServer::response(200, "x", {"Set-Cookie: session=abc; Path=/"});
    };
    NetworkFirmwareTransport transport(QStringLiteral("1"));
    transport.get({server.url("/first")}, {}, {});
    transport.get({server.url("/second")}, {}, {});
    ASSERT_EQ(server.requests.size(), 2);
    // The first answer set a cookie for the path "/", so a transport with a cookie store would
    // send it back here.
    EXPECT_FALSE(server.requests[1].header("Cookie").has_value());
}

TEST_F(NetworkFirmwareTransportTest, ReportsProgressAsFractions)
{
    const QByteArray body(64 * 1024, 'z');
    server.answer = [&](const auto &) { return LoopbackHttpServer::response(200, body); };
    NetworkFirmwareTransport transport(QStringLiteral("1"));
    QList<double> fractions;
    transport.get({server.url("/big")}, [&](double f) { fractions.append(f); }, {});
    ASSERT_FALSE(fractions.isEmpty());
    // The last value must be the whole, 1.0, and the values may repeat but not fall.
    EXPECT_DOUBLE_EQ(fractions.last(), 1.0);
    EXPECT_TRUE(std::is_sorted(fractions.cbegin(), fractions.cend()));
}

TEST_F(NetworkFirmwareTransportTest, AllowsThirtySecondsWithoutData)
{
    EXPECT_EQ(NetworkFirmwareTransport().transferTimeout(), std::chrono::seconds(30));
}

TEST_F(NetworkFirmwareTransportTest, EndsASilentRequestAtItsTimeOut)
{
    // No value means that the server takes the request and stays silent.
    server.answer = [](const auto &) { return std::nullopt; };
    NetworkFirmwareTransport transport(QStringLiteral("1"), std::chrono::milliseconds(200));
    // A request without a time-out of its own gets the transport's.
    EXPECT_EQ(failureOf(transport, {server.url("/silent"), {}, std::chrono::milliseconds(0)}, {}),
              Kind::timedOut);
    // The request's own, shorter allowance holds too.
    NetworkFirmwareTransport patient(QStringLiteral("1"));
    // This transport keeps its default of 30 seconds, so ending with timedOut after 200 ms shows
    // that the request's own value is used.
    EXPECT_EQ(failureOf(patient, {server.url("/silent"), {}, std::chrono::milliseconds(200)}, {}),
              Kind::timedOut);
}

TEST_F(NetworkFirmwareTransportTest, StopsWhenTheCallerCancels)
{
    std::stop_source stop;
    // The server never answers; the caller gives up once its request has arrived.
    server.answer = [&](const auto &) {
        stop.request_stop();
        return std::nullopt;
    };
    NetworkFirmwareTransport transport(QStringLiteral("1"));
    EXPECT_EQ(failureOf(transport, {server.url("/wait")}, stop.get_token()), Kind::cancelled);

    // Already cancelled: no request is sent.
    server.requests.clear();
    // A stop_source cannot be reset, so the same token is cancelled from the outset this time.
    EXPECT_EQ(failureOf(transport, {server.url("/never")}, stop.get_token()), Kind::cancelled);
    EXPECT_TRUE(server.requests.isEmpty());
}

TEST_F(NetworkFirmwareTransportTest, FailsWhenNothingListens)
{
    QUrl closed;
    {
        // Borrows a port: the server is destroyed at the end of the block, leaving a URL on which
        // nothing listens any more.
        LoopbackHttpServer gone;
        closed = gone.url("/x");
    }
    NetworkFirmwareTransport transport(QStringLiteral("1"));
    EXPECT_EQ(failureOf(transport, {closed}, {}), Kind::failed);
}

TEST(FirmwareURLTest, AllowsHttpsAndLoopbackHttpOnly)
{
    struct Case {
        const char *url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://api.github.com/repos", true},
        {"http://127.0.0.1:8080/x", true},
        {"http://[::1]/x", true},
        {"http://127.1.2.3/x", true},
        {"http://api.github.com/x", false},
        {"http://192.0.2.1/x", false},
        {"http://localhost/x", false},
        {"ftp://127.0.0.1/x", false},
        {"file:///etc/passwd", false},
        {"https:///x", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(isAllowedFirmwareURL(QUrl(QString::fromLatin1(c.url))), c.allowed);
    }
}

// The same transport against a server over TLS whose certificate the test made.
class FirmwareTlsTransportTest : public NetworkFirmwareTransportTest
{
protected:
    QTemporaryDir folder;
    // Members are built in the order declared: the server needs the folder, and the transport
    // needs the server's certificate. Moving one of them up would use a member before it exists.
    LoopbackHttpServer tls{folder.path()};
    NetworkFirmwareTransport transport{
        QStringLiteral("1"), NetworkFirmwareTransport::kTransferTimeout, tls.certificatePem()};
};

// The kind tells the cases apart: an attempt to connect would end in failed or timedOut, while
// refused comes from the URL rule.
TEST_F(FirmwareTlsTransportTest, RefusesPlainHttpToOtherHostsBeforeSendingAnything)
{
    // Nothing listens there; a refusal comes before any connection.
    EXPECT_EQ(failureOf(transport, {QUrl(QStringLiteral("http://192.0.2.1/x"))}, {}),
              Kind::refused);
}

TEST_F(FirmwareTlsTransportTest, TrustsOnlyTheCertificateItWasGiven)
{
    tls.answer = [](const auto &) { return LoopbackHttpServer::response(200, "ok"); };
    EXPECT_EQ(transport.get({tls.url("/x")}, {}, {}).body, QByteArray("ok"));
    // The system's authorities do not know the test's certificate; the error is not ignored.
    NetworkFirmwareTransport systemTrust(QStringLiteral("1"));
    EXPECT_EQ(failureOf(systemTrust, {tls.url("/x")}, {}), Kind::failed);
    // Still one request, the one from the trusting transport: the second connection broke down in
    // the TLS handshake, before any request was sent.
    EXPECT_EQ(tls.requests.size(), 1);
}

TEST_F(FirmwareTlsTransportTest, HandsBackEveryStatusOnceWithoutCredentials)
{
    struct Case {
        int status;
        QByteArray body;
        QList<QByteArray> headers;
    };
    const Case cases[] = {
        {200, "abc", {}},
        {304, "", {"ETag: \"e\""}},
        {401, "who", {"WWW-Authenticate: Basic realm=\"firmware\""}},
        {403, "no", {}},
        {404, "none", {}},
        {429, "slow down", {"Retry-After: 60"}},
        {500, "x", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        // Emptied in each round so that the count below belongs to this status alone.
        tls.requests.clear();
        tls.answer = [&](const auto &) {
            return LoopbackHttpServer::response(c.status, c.body, c.headers);
        };
        const FirmwareResponse response = transport.get({tls.url("/s")}, {}, {});
        EXPECT_EQ(response.statusCode, c.status);
        // For 401 the body is left unchecked; its status and the single request still are.
        if (c.status != 401) {
            EXPECT_EQ(response.body, c.body);
        }
        // Exactly one request: a 401 does not lead to a second try with credentials, nor a 429 or
        // 500 to a retry.
        ASSERT_EQ(tls.requests.size(), 1);
        EXPECT_FALSE(tls.requests[0].header("Authorization"));
        EXPECT_FALSE(tls.requests[0].header("Cookie"));
        EXPECT_EQ(tls.requests[0].header("User-Agent"), QByteArray("Quillo/1"));
    }
}

TEST_F(FirmwareTlsTransportTest, WaitsForSlowDataButNotForSilence)
{
    const QByteArray body = "0123456789abcdef";
    // Pieces 150 ms apart: the request's own allowance wins over the transport's 50 ms. It is
    // the shared event cap: on a busy machine a piece can come over a second late.
    tls.respond = [&](const auto &, QTcpSocket *socket) {
        socket->write(LoopbackHttpServer::head(200, {"Content-Length: 16"}));
        // Sends the 16 bytes in four pieces of 4. Each gap of 150 ms is three times the
        // transport's 50 ms, so without the request's own allowance the transfer would be cut off.
        LoopbackHttpServer::trickle(socket, body, 4, milliseconds(150));
    };
    NetworkFirmwareTransport impatient(QStringLiteral("1"), milliseconds(50), tls.certificatePem());
    EXPECT_EQ(
        impatient.get({tls.url("/trickle"), {}, milliseconds(test::kEventWaitMs)}, {}, {}).body,
        body);

    // Headers and a little of the body, then nothing.
    tls.respond = [&](const auto &, QTcpSocket *socket) {
        // Promises 16 bytes and sends 4, which shows that the allowance still applies after the
        // headers have arrived.
        socket->write(LoopbackHttpServer::head(200, {"Content-Length: 16"}) + "0123");
    };
    EXPECT_EQ(failureOf(transport, {tls.url("/stall"), {}, milliseconds(200)}, {}), Kind::timedOut);
}

TEST_F(FirmwareTlsTransportTest, EndsATrickleAtTheRequestsDeadline)
{
    // A byte every 1.5 s keeps the 60 s allowance without data from ever running out.
    tls.respond = [](const auto &, QTcpSocket *socket) {
        socket->write(LoopbackHttpServer::head(200, {"Content-Length: 1000"}));
        LoopbackHttpServer::trickle(socket, QByteArray(1000, 't'), 1, milliseconds(1500));
    };
    FirmwareRequest request{tls.url("/trickle"), {}, milliseconds(60000)};
    // Limits the request as a whole, whereas the time-out starts afresh whenever data arrives. At
    // 300 ms it strikes long before the 60 seconds could.
    request.deadline = milliseconds(300);
    // Without a deadline the trickle would take 25 minutes: the test gives up long before.
    std::stop_source stop;
    QTimer giveUp;
    // If the deadline did not work, this stop would end the request as cancelled and not timedOut,
    // so the test would fail instead of hanging.
    giveUp.callOnTimeout([&] { stop.request_stop(); });
    giveUp.start(test::kEventWaitMs);
    EXPECT_EQ(failureOf(transport, request, stop.get_token()), Kind::timedOut);
}

TEST_F(FirmwareTlsTransportTest, ABodyShortOfItsLengthFailsAndOneEndedByCloseIsWhole)
{
    tls.respond = [](const auto &, QTcpSocket *socket) {
        // 9 bytes arrive of the 100 announced, so the close counts as a broken transfer.
        socket->write(LoopbackHttpServer::head(200, {"Content-Length: 100"}) + "only this");
        socket->disconnectFromHost();
    };
    EXPECT_EQ(failureOf(transport, {tls.url("/short")}, {}), Kind::failed);

    tls.respond = [](const auto &, QTcpSocket *socket) {
        // Without a Content-Length the close itself marks the end of the body, so the same way of
        // ending is a success here.
        socket->write(LoopbackHttpServer::head(200, {"Connection: close"}) + "all of it");
        socket->disconnectFromHost();
    };
    EXPECT_EQ(transport.get({tls.url("/close")}, {}, {}).body, QByteArray("all of it"));
}

TEST_F(FirmwareTlsTransportTest, ABodyThatDoesNotDecompressFails)
{
    // "firmware body" gzipped.
    const QByteArray gzipped =
        QByteArray::fromHex("1f8b08000000000002ff4bcb2cca2d4f2c4a5548ca4fa9040012dbae060d000000");
    struct Case {
        const char *name;
        QByteArray body;
        std::optional<QByteArray> decoded; // none: the request fails
    };
    // The damaged row overwrites bytes 12 to 19 and keeps the total length, so the start still
    // looks like gzip and the error appears only during decompression. The transport must then
    // fail and not hand back the part already decoded.
    const Case cases[] = {
        {"whole", gzipped, QByteArray("firmware body")},
        {"not gzip at all", "plain text, not gzip", std::nullopt},
        {"damaged deflate data", gzipped.left(12) + QByteArray(8, '\xff') + gzipped.mid(20),
         std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tls.answer = [&](const auto &) {
            return LoopbackHttpServer::response(200, c.body, {"Content-Encoding: gzip"});
        };
        if (c.decoded)
            EXPECT_EQ(transport.get({tls.url("/gz")}, {}, {}).body, *c.decoded);
        else
            EXPECT_EQ(failureOf(transport, {tls.url("/gz")}, {}), Kind::failed);
    }
}

TEST_F(FirmwareTlsTransportTest, StopsReadingAtTheCap)
{
    // 1 MiB, or 1048576 bytes, the length announced in the first row; the 512 MiB on offer are the
    // 536870912 of the second.
    constexpr qint64 cap = 1024 * 1024;
    constexpr qint64 offered = 512LL * 1024 * 1024;
    struct Case {
        const char *name;
        QList<QByteArray> headers;
        qint64 size;
        bool fits;
    };
    // The cap is inclusive: a body of exactly that size passes. An announced length can be judged
    // from the headers, but a body without one has to be counted as it arrives.
    const Case cases[] = {
        {"exactly the cap", {"Content-Length: 1048576"}, cap, true},
        {"announced past the cap", {"Content-Length: 536870912"}, offered, false},
        {"past the cap without a length", {"Connection: close"}, offered, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Shared with the server's stream, which counts what it has sent. A new counter for each
        // round keeps an earlier stream out of the figure.
        auto written = std::make_shared<qint64>(0);
        tls.respond = [&](const auto &, QTcpSocket *socket) {
            LoopbackHttpServer::stream(socket, LoopbackHttpServer::head(200, c.headers), c.size,
                                       written);
        };
        const FirmwareRequest request{tls.url("/big"), {}, milliseconds(60000), cap};
        if (c.fits) {
            EXPECT_EQ(transport.get(request, {}, {}).body.size(), cap);
            continue;
        }
        EXPECT_EQ(failureOf(transport, request, {}), Kind::tooLarge);
        // What the server got rid of before the client hung up stays near the cap, far from
        // the half gigabyte on offer: the body was never taken whole.
        EXPECT_LT(*written, 32 * cap);
    }
}

TEST_F(FirmwareTlsTransportTest, FollowsFiveRedirectsWithinHttps)
{
    // Loopback HTTP is allowed as a direct address, so only the move away from https can be the
    // reason for refusing the redirect to this server. Its request list shows whether it was
    // contacted.
    LoopbackHttpServer plain;
    plain.answer = [](const auto &) { return LoopbackHttpServer::response(200, "plain"); };
    tls.answer = [&](const LoopbackHttpServer::Request &request) -> std::optional<QByteArray> {
        const QByteArray path = request.path();
        if (path == "/loop")
            return LoopbackHttpServer::response(302, {}, {"Location: /loop"});
        if (path == "/to-plain")
            return LoopbackHttpServer::response(302, {},
                                                {"Location: " + plain.url("/x").toEncoded()});
        // Skips the 5 characters of "/hop/", so "/hop/3" gives 3 and redirects to "/hop/2", and
        // "/hop/0" delivers the body. "/hop/N" therefore takes N redirects.
        const int left = path.mid(5).toInt(); // "/hop/N"
        if (left == 0)
            return LoopbackHttpServer::response(200, "arrived");
        return LoopbackHttpServer::response(301, "moved",
                                            {"Location: /hop/" + QByteArray::number(left - 1)});
    };
    EXPECT_EQ(transport.get({tls.url("/hop/5")}, {}, {}).body, QByteArray("arrived"));
    // Each hop once (Qt may send a request again on a fresh connection).
    QStringList paths;
    for (const LoopbackHttpServer::Request &request : tls.requests)
        paths.append(QString::fromLatin1(request.path()));
    paths.removeDuplicates();
    EXPECT_EQ(paths, QStringList({"/hop/5", "/hop/4", "/hop/3", "/hop/2", "/hop/1", "/hop/0"}));
    // One redirect more than the five allowed. The loop below runs into the same limit, as it
    // never arrives anywhere.
    EXPECT_EQ(failureOf(transport, {tls.url("/hop/6")}, {}), Kind::refused);
    EXPECT_EQ(failureOf(transport, {tls.url("/loop")}, {}), Kind::refused);
    EXPECT_EQ(failureOf(transport, {tls.url("/to-plain")}, {}), Kind::refused);
    // Refused before the redirect was followed: the plain server saw no request.
    EXPECT_TRUE(plain.requests.isEmpty());
}

TEST_F(FirmwareTlsTransportTest, CancelsInTheMiddleOfTheBody)
{
    tls.respond = [](const auto &, QTcpSocket *socket) {
        // 1000 bytes in pieces of 100, 20 ms apart, take about 200 ms, which leaves time to cancel
        // while the body is still coming.
        socket->write(LoopbackHttpServer::head(200, {"Content-Length: 1000"}));
        LoopbackHttpServer::trickle(socket, QByteArray(1000, 'b'), 100, milliseconds(20));
    };
    std::stop_source stop;
    int calls = 0;
    // Written out instead of using failureOf, which passes no progress callback, and the
    // cancellation has to come from inside that callback.
    try {
        transport.get(
            {tls.url("/slow")},
            [&](double) {
                // Waits for the second report, so that the transfer is under way when the stop is
                // asked for.
                if (++calls == 2)
                    stop.request_stop();
            },
            stop.get_token());
        ADD_FAILURE() << "the request was not cancelled";
    } catch (const FirmwareTransportError &error) {
        EXPECT_EQ(error.kind(), Kind::cancelled);
    }
    // At least 2 shows that the callback did ask for the stop; a further report before the request
    // ends is allowed.
    EXPECT_GE(calls, 2);
}

} // namespace
} // namespace quillo::network_firmware_transport
