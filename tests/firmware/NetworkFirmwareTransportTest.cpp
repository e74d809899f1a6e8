#include "firmware/NetworkFirmwareTransport.h"

#include "support/LoopbackHttpServer.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace quillo::network_firmware_transport {
namespace {

using test::LoopbackHttpServer;
using Kind = FirmwareTransportError::Kind;

class NetworkFirmwareTransportTest : public ::testing::Test
{
protected:
    LoopbackHttpServer server;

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
    ASSERT_TRUE(QCoreApplication::applicationVersion().isEmpty());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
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
    EXPECT_DOUBLE_EQ(fractions.last(), 1.0);
    EXPECT_TRUE(std::is_sorted(fractions.cbegin(), fractions.cend()));
}

TEST_F(NetworkFirmwareTransportTest, AllowsThirtySecondsWithoutData)
{
    EXPECT_EQ(NetworkFirmwareTransport().transferTimeout(), std::chrono::seconds(30));
}

TEST_F(NetworkFirmwareTransportTest, EndsASilentRequestAtItsTimeOut)
{
    server.answer = [](const auto &) { return std::nullopt; };
    NetworkFirmwareTransport transport(QStringLiteral("1"), std::chrono::milliseconds(200));
    EXPECT_EQ(failureOf(transport, {server.url("/silent")}, {}), Kind::timedOut);
    // The request's own, shorter allowance holds too.
    NetworkFirmwareTransport patient(QStringLiteral("1"));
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
    EXPECT_EQ(failureOf(transport, {server.url("/never")}, stop.get_token()), Kind::cancelled);
    EXPECT_TRUE(server.requests.isEmpty());
}

TEST_F(NetworkFirmwareTransportTest, FailsWhenNothingListens)
{
    QUrl closed;
    {
        LoopbackHttpServer gone;
        closed = gone.url("/x");
    }
    NetworkFirmwareTransport transport(QStringLiteral("1"));
    EXPECT_EQ(failureOf(transport, {closed}, {}), Kind::failed);
}

} // namespace
} // namespace quillo::network_firmware_transport
