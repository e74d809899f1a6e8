/*
 * Drives the updater against a feed on a loopback server and checks what it asks for, what it
 * reports and when it stays quiet. The feed's answer, the clock and the showing of results are all
 * in the fixture's hands, so a test can change the answer or move time on and then count requests,
 * signals and presented results. Checks run through the event loop, so tests wait for the finished
 * signal or process events before they count. The last test needs no server: it checks the text
 * that a result is turned into.
 */
#include "app/UpdaterController.h"

#include "app/UpdateNotice.h"
#include "core/AppSettings.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace quillo::updater_controller {
namespace {

using Kind = UpdaterController::CheckResult::Kind;

// The feed on a loopback HTTP server: every GET gets one fixed answer.
class LoopbackFeed
{
public:
    // The handler reads the members at the time of each request, so a call to answer() applies to
    // the next request without a restart. It holds a pointer to this object, which must therefore
    // stay where it is.
    LoopbackFeed()
    {
        m_server.answer = [this](const test::LoopbackHttpServer::Request &) {
            if (m_silent)
                return std::optional<QByteArray>();
            // Content-Length is taken from the current body, so the client knows where the answer
            // ends. The empty optional above sends nothing and leaves the request open.
            return std::optional<QByteArray>(QByteArrayLiteral("HTTP/1.1 ") + m_status +
                                             QByteArrayLiteral("\r\nContent-Type: application/json"
                                                               "\r\nContent-Length: ") +
                                             QByteArray::number(m_body.size()) +
                                             QByteArrayLiteral("\r\n\r\n") + m_body);
        };
    }

    bool isListening() const { return m_server.isListening(); }
    QUrl url() const { return m_server.url(QStringLiteral("/feed.json")); }
    // A call without a status goes back to 200 OK, whatever the call before it had set.
    void answer(const QByteArray &body, const QByteArray &status = "200 OK")
    {
        m_body = body;
        m_status = status;
    }
    // Takes requests and never answers them.
    void stayQuiet() { m_silent = true; }
    // Raw requests in the server's order. One that gets no answer is listed too, which lets a test
    // see that a check is under way.
    QList<QByteArray> requests() const
    {
        QList<QByteArray> texts;
        for (const test::LoopbackHttpServer::Request &request : m_server.requests)
            texts.append(request.raw);
        return texts;
    }

private:
    bool m_silent = false;
    test::LoopbackHttpServer m_server;
    QByteArray m_body;
    QByteArray m_status = "200 OK";
};

class UpdaterControllerTest : public ::testing::Test
{
protected:
    // Builds an updater at version 2.1.0 that takes the time from m_now and hands its results to
    // m_presented instead of showing them. Both are reached through the fixture, so a test moves
    // the updater's clock by assigning m_now, even after the updater is built.
    std::unique_ptr<UpdaterController> makeUpdater(std::optional<QUrl> feed)
    {
        UpdaterController::Options options;
        options.feed = std::move(feed);
        options.currentVersion = QStringLiteral("2.1.0");
        options.now = [this] { return m_now; };
        options.present = [this](const UpdaterController::CheckResult &result) {
            m_presented.append(result);
        };
        return std::make_unique<UpdaterController>(m_settings, options);
    }

    // Runs one user check to its end and gives its result.
    UpdaterController::CheckResult check(UpdaterController &updater)
    {
        // Connected before the check starts, so that a result signalled at once would be counted
        // too.
        QSignalSpy finished(&updater, &UpdaterController::checkFinished);
        updater.checkAction();
        EXPECT_TRUE(test::waitUntil([&] { return finished.count() == 1; }));
        // After a timeout there is no signal to read. The failure is already recorded, and first()
        // on an empty list would be invalid.
        if (finished.isEmpty())
            return {};
        return finished.first().first().value<UpdaterController::CheckResult>();
    }

    // The order of these members matters: the settings file lies in the tree and the app settings
    // wrap m_defaults, so each must be built before the next.
    test::TestTree m_tree;
    QSettings m_defaults{m_tree.path(QStringLiteral("Quillo.conf")), QSettings::IniFormat};
    AppSettings m_settings{m_defaults};
    // A fixed moment in UTC, so that the day limit does not depend on the machine's clock or time
    // zone.
    QDateTime m_now = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    QList<UpdaterController::CheckResult> m_presented;
    LoopbackFeed m_feed;
};

TEST_F(UpdaterControllerTest, ReadsTheFeedAndTellsTheOutcome)
{
    ASSERT_TRUE(m_feed.isListening());
    struct Case {
        const char *name;
        QByteArray status;
        QByteArray body;
        Kind kind;
        QString version;
        QString url;
    };
    const Case cases[] = {
        {"newer", "200 OK", R"({"version": "2.2.0", "url": "https://example.org/quillo"})",
         Kind::newer, "2.2.0", "https://example.org/quillo"},
        {"newer by a fourth part", "200 OK", R"({"version": "2.1.0.1", "url": "http://a.b/c"})",
         Kind::newer, "2.1.0.1", "http://a.b/c"},
        {"same with fewer parts", "200 OK", R"({"version": "2.1", "url": "https://a.b/"})",
         Kind::upToDate, "2.1", "https://a.b/"},
        {"older", "200 OK", R"({"version": "2.0.9", "url": "https://a.b/"})", Kind::upToDate,
         "2.0.9", "https://a.b/"},
        {"not JSON", "200 OK", "<html>moved</html>", Kind::failed, "", ""},
        {"no version", "200 OK", R"({"url": "https://a.b/"})", Kind::failed, "", ""},
        {"version with words", "200 OK", R"({"version": "2.2 beta", "url": "https://a.b/"})",
         Kind::failed, "", ""},
        {"version as a number", "200 OK", R"({"version": 3, "url": "https://a.b/"})", Kind::failed,
         "", ""},
        {"link to a file", "200 OK", R"({"version": "9.0", "url": "file:///etc/passwd"})",
         Kind::failed, "", ""},
        {"link without host", "200 OK", R"({"version": "9.0", "url": "https:quillo"})",
         Kind::failed, "", ""},
        {"server error", "500 Internal Server Error", R"({"version": "9.0", "url": "https://a/"})",
         Kind::failed, "", ""},
    };
    // One updater runs all the cases while m_now stands still. So a failed check must not block
    // the next one, and the daily limit must not hold back checks that the user asks for.
    const auto updater = makeUpdater(m_feed.url());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_feed.answer(c.body, c.status);
        // Results pile up in the fixture, so they are dropped here to let the size check below
        // count this case alone.
        m_presented.clear();
        const UpdaterController::CheckResult result = check(*updater);
        EXPECT_EQ(result.kind, c.kind);
        EXPECT_TRUE(result.userInitiated);
        if (c.kind == Kind::failed) {
            EXPECT_FALSE(result.error.isEmpty());
        } else {
            EXPECT_EQ(result.version, c.version);
            EXPECT_EQ(result.url, QUrl(c.url));
        }
        // A check the user asked for is always answered, a failure included.
        ASSERT_EQ(m_presented.size(), 1);
        EXPECT_EQ(m_presented.first().kind, c.kind);
        EXPECT_TRUE(updater->canCheckForUpdates());
    }
    // One request for each case: a failed check is not tried again by itself.
    ASSERT_EQ(m_feed.requests().size(), std::size(cases));
    EXPECT_TRUE(m_feed.requests().first().startsWith("GET /feed.json HTTP/1.1\r\n"));
    // The version in the header is the currentVersion option that makeUpdater sets.
    EXPECT_TRUE(m_feed.requests().first().contains("User-Agent: Quillo/2.1.0\r\n"));
}

TEST_F(UpdaterControllerTest, WithoutAFeedNothingCanBeChecked)
{
    // An empty URL and one that is not HTTP must both count as no feed, although the option does
    // hold a value.
    for (const QUrl &feed : {QUrl(), QUrl(QStringLiteral("ftp://example.org/feed.json"))}) {
        SCOPED_TRACE(feed.toString().toStdString());
        // With automatic checks on, the feed is the only thing left that can keep the updater from
        // asking.
        m_settings.setAutomaticallyChecksForUpdates(true);
        const auto updater = makeUpdater(feed);
        EXPECT_FALSE(updater->canCheckForUpdates());
        QSignalSpy finished(updater.get(), &UpdaterController::checkFinished);
        updater->checkAction();
        updater->checkIfDue();
        // Gives a check queued at start-up its chance to run, or the silence checked below would
        // prove nothing.
        QCoreApplication::processEvents();
        EXPECT_TRUE(finished.isEmpty());
        // A check that could not be made must not be stored as made.
        EXPECT_FALSE(m_settings.lastUpdateCheck().has_value());
    }
}

TEST_F(UpdaterControllerTest, CannotCheckWhileACheckRunsAndPublishesOnlyChanges)
{
    m_feed.answer(R"({"version": "2.1.0", "url": "https://a.b/"})");
    const auto updater = makeUpdater(m_feed.url());
    ASSERT_TRUE(updater->canCheckForUpdates());
    QSignalSpy readiness(updater.get(), &UpdaterController::canCheckForUpdatesChanged);
    QSignalSpy finished(updater.get(), &UpdaterController::checkFinished);

    updater->checkAction();
    // Readiness falls within the call itself, before the event loop runs, which is what makes the
    // second call below a refused one.
    EXPECT_FALSE(updater->canCheckForUpdates());
    updater->checkAction(); // refused: one check at a time
    ASSERT_TRUE(test::waitUntil([&] { return finished.count() == 1; }));
    EXPECT_TRUE(updater->canCheckForUpdates());
    // Two changes in all, to false and back to true. The refused call must not publish a third.
    ASSERT_EQ(readiness.count(), 2);
    EXPECT_FALSE(readiness.at(0).first().toBool());
    EXPECT_TRUE(readiness.at(1).first().toBool());
    EXPECT_EQ(m_feed.requests().size(), 1);
}

TEST_F(UpdaterControllerTest, AutomaticChecksFollowTheSettingAndRunAtMostDaily)
{
    m_feed.answer(R"({"version": "3.0", "url": "https://example.org/get"})");
    const auto updater = makeUpdater(m_feed.url());
    QSignalSpy toggled(updater.get(), &UpdaterController::automaticallyChecksForUpdatesChanged);
    QSignalSpy finished(updater.get(), &UpdaterController::checkFinished);
    QCoreApplication::processEvents(); // the check at start-up: off by default
    EXPECT_FALSE(updater->automaticallyChecksForUpdates());
    EXPECT_TRUE(m_feed.requests().isEmpty());

    // Turning it on mirrors the setting and checks at once; a newer version is shown.
    updater->setAutomaticChecks(true);
    EXPECT_TRUE(m_settings.automaticallyChecksForUpdates());
    EXPECT_TRUE(updater->automaticallyChecksForUpdates());
    ASSERT_EQ(toggled.count(), 1);
    ASSERT_TRUE(test::waitUntil([&] { return finished.count() == 1; }));
    // Switching the setting on starts an automatic check, not a user's one. The two differ in
    // whether an unexciting result is shown.
    EXPECT_FALSE(finished.first().first().value<UpdaterController::CheckResult>().userInitiated);
    ASSERT_EQ(m_presented.size(), 1);
    EXPECT_EQ(m_presented.first().kind, Kind::newer);

    // Within a day nothing more is asked, however often it is due.
    m_now = m_now.addSecs(UpdaterController::kAutomaticIntervalSecs - 1);
    updater->checkIfDue();
    // The setting is on already, so this neither signals a change nor starts a check as the first
    // call did.
    updater->setAutomaticChecks(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_feed.requests().size(), 1);
    EXPECT_EQ(toggled.count(), 1);

    // A day after the last check it asks again; an automatic check keeps quiet when nothing is
    // new.
    m_feed.answer(R"({"version": "2.1.0", "url": "https://example.org/get"})");
    // Now exactly the interval has passed, and that is enough: the limit counts as due, not only
    // the time beyond it.
    m_now = m_now.addSecs(1);
    updater->checkIfDue();
    ASSERT_TRUE(test::waitUntil([&] { return finished.count() == 2; }));
    EXPECT_EQ(m_feed.requests().size(), 2);
    // Still the one result from version 3.0. The second check finished, but its version 2.1.0 is
    // the running one.
    EXPECT_EQ(m_presented.size(), 1);

    // The setting written elsewhere (the settings file of another window) is followed too.
    m_settings.setAutomaticallyChecksForUpdates(false);
    // The updater follows the settings object at once, with no call to setAutomaticChecks and no
    // event loop in between.
    EXPECT_FALSE(updater->automaticallyChecksForUpdates());
    EXPECT_EQ(toggled.count(), 2);
    // A week later a check is long due by time, so only the switched-off setting can hold it back.
    m_now = m_now.addDays(7);
    updater->checkIfDue();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_feed.requests().size(), 2);
}

TEST_F(UpdaterControllerTest, TheLastCheckIsRememberedAcrossRuns)
{
    m_feed.answer(R"({"version": "2.1.0", "url": "https://example.org/get"})");
    m_settings.setAutomaticallyChecksForUpdates(true);
    // An hour ago lies within the day, so the updater built below must leave the feed alone
    // although automatic checks are on.
    m_settings.setLastUpdateCheck(m_now.addSecs(-3600));
    {
        const auto updater = makeUpdater(m_feed.url());
        QCoreApplication::processEvents(); // the start-up check is not due yet
        EXPECT_TRUE(m_feed.requests().isEmpty());
    }
    // Set once the first updater is gone, so the request counted below can come only from the new
    // one.
    m_settings.setLastUpdateCheck(m_now.addDays(-2));
    const auto updater = makeUpdater(m_feed.url());
    // The spy is connected after the constructor and still sees the result, because the start-up
    // check ends in the event loop and not during construction.
    QSignalSpy finished(updater.get(), &UpdaterController::checkFinished);
    ASSERT_TRUE(test::waitUntil([&] { return finished.count() == 1; }));
    EXPECT_EQ(m_feed.requests().size(), 1);
    // The stored time is the fixture's clock, and it replaces the one from two days before.
    EXPECT_EQ(m_settings.lastUpdateCheck(), m_now);
}

TEST_F(UpdaterControllerTest, ACheckCutShortByTheEndOfTheRunTellsNobody)
{
    m_feed.stayQuiet();
    auto updater = makeUpdater(m_feed.url());
    updater->checkAction();
    // Waits until the request has reached the server. Without this the updater could be destroyed
    // before its check was really under way.
    ASSERT_TRUE(test::waitUntil([&] { return m_feed.requests().size() == 1; }));
    updater.reset();
    // Events left over from the broken-off request are delivered now, when the updater no longer
    // exists. None of them may present a result, not even a failure.
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_presented.isEmpty());
}

TEST(UpdateNoticeTest, OffersANewerVersionAsALinkAndEscapesTheFeedsText)
{
    // The fields are kind, version, link, error and whether the user asked. Version and link both
    // carry characters that mean something in HTML.
    UpdaterController::CheckResult newer{Kind::newer,
                                         QStringLiteral("2.2<b>"),
                                         QUrl(QStringLiteral("https://example.org/a?b=1&c=2")),
                                         {},
                                         true};
    const UpdateNoticeText offer = updateNoticeText(newer, QStringLiteral("2.1.0"));
    EXPECT_EQ(offer.title, QStringLiteral("Update Available"));
    EXPECT_TRUE(offer.text.contains(QStringLiteral("Quillo 2.2&lt;b&gt; is available")));
    // Inside the link's attribute only the ampersand changes, to &amp;, while the rest of the
    // address stays as it is.
    EXPECT_TRUE(
        offer.text.contains(QStringLiteral("<a href=\"https://example.org/a?b=1&amp;c=2\">")));

    const UpdateNoticeText same = updateNoticeText(
        {Kind::upToDate, QStringLiteral("2.1.0"), {}, {}, true}, QStringLiteral("2.1.0"));
    EXPECT_EQ(same.text, QStringLiteral("Quillo 2.1.0 is the newest version."));

    // For a failure the error becomes the whole text, and the title tells what went wrong.
    const UpdateNoticeText failed = updateNoticeText(
        {Kind::failed, {}, {}, QStringLiteral("Connection refused"), true}, QStringLiteral("2.1"));
    EXPECT_EQ(failed.title, QStringLiteral("Could Not Check for Updates"));
    EXPECT_EQ(failed.text, QStringLiteral("Connection refused"));
}

} // namespace
} // namespace quillo::updater_controller
