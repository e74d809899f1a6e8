/*
 * Runs release checks over TLS on the loopback and compares the result, or the text of the
 * failure, with fixed values. The fixture keeps one canned answer for each path, and the server
 * looks a request up in that table when it arrives, so a test changes the outcome by replacing an
 * entry before it calls the check. A path without an entry gets a 404. The server also records its
 * requests, and the tests read their number and headers to see what the check asked for.
 */
#include "firmware/FirmwareCatalog.h"

#include "firmware/NetworkFirmwareTransport.h"
#include "support/LoopbackHttpServer.h"

#include <QCryptographicHash>
#include <QHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillo {
namespace {

using test::LoopbackHttpServer;

// Forty hexadecimal digits, the form a commit id must have: 39 digits, or a "g" among them, is
// refused further down. These globals are initialised in the order written, so the commit has to
// stand above the paths built from it.
const QByteArray kCommit = QByteArray(40, 'c');
const QByteArray kBlob = QByteArray(40, 'b');
const QByteArray kCommitPath = "/repos/Dirtywave/M8Firmware/commits/main";
// The three later paths all carry the commit, so a request that named the branch instead would
// find no entry and get the 404.
const QByteArray kEntryPath = "/repos/Dirtywave/M8Firmware/contents/M8Firmware.zip?ref=" + kCommit;
const QByteArray kChangelogPath = "/Dirtywave/M8Firmware/" + kCommit + "/changelog.txt";
const QByteArray kEulaPath = "/Dirtywave/M8Firmware/" + kCommit + "/EULA.txt";

// The repository over the real transport and a loopback TLS server that answers by path.
class FirmwareCatalogTest : public ::testing::Test
{
protected:
    // Declared before the server, which takes its path; members are destroyed in reverse order, so
    // the folder outlives the server.
    QTemporaryDir folder;
    LoopbackHttpServer server{folder.path()};
    // The entry's size, 67108864, is 64 MiB and the largest that passes: 67108865 is refused
    // below. Its extra field "other" has to be ignored.
    QHash<QByteArray, QByteArray> answers{
        {kCommitPath, LoopbackHttpServer::response(200, kCommit + "\n", {"ETag: \"t2\""})},
        {kChangelogPath,
         LoopbackHttpServer::response(200, "2025-01-02 - Version 6.7.0 B - Title\nolder\n")},
        {kEntryPath,
         LoopbackHttpServer::response(200, R"({"type":"file","name":"M8Firmware.zip","sha":")" +
                                               kBlob + R"(","size":67108864,"other":1})")},
        {kEulaPath, LoopbackHttpServer::response(200, "Licence \xE2\x80\x94 text")},
    };
    // Needs the running server for its certificate and its URL. Both endpoints are the same
    // server, so only the paths tell the requests apart.
    FirmwareCatalog catalog{std::make_shared<NetworkFirmwareTransport>(
                                QStringLiteral("1"), NetworkFirmwareTransport::kTransferTimeout,
                                server.certificatePem()),
                            FirmwareEndpoints{server.url(), server.url()}};

    FirmwareCatalogTest()
    {
        server.answer = [this](const LoopbackHttpServer::Request &request) {
            return answers.value(request.path(), LoopbackHttpServer::response(404));
        };
    }

    // Shares only the commit with the served release. Version, blob id, size and licence differ,
    // so comparing a result with it shows whether the old record came back or a new one was read.
    static FirmwareRelease previous()
    {
        return {QString::fromLatin1(kCommit), {6, 6, 0, std::nullopt}, QString(40, u'0'), 5,
                QStringLiteral("old"),        QString(64, u'0')};
    }

    // Checks the error's kind for every caller and returns its text. A check that succeeds gives
    // "no failure", which matches no expected message.
    QString failure(const std::optional<FirmwareRelease> &before, const std::optional<QString> &tag)
    {
        try {
            catalog.check(before, tag, {});
        } catch (const FirmwareCatalogError &error) {
            EXPECT_EQ(error.kind(), FirmwareCatalogError::Kind::checkFailed);
            return error.message();
        }
        return QStringLiteral("no failure");
    }
};

TEST_F(FirmwareCatalogTest, AFirstCheckReadsTheWholeRelease)
{
    const FirmwareCatalog::CheckResult result =
        catalog.check(std::nullopt, QStringLiteral("t1"), {});
    // Fatal, because the lines below index into the list and would read past its end if fewer
    // requests had come.
    ASSERT_EQ(server.requests.size(), 4);
    // Without a previous release the tag is not sent.
    EXPECT_FALSE(server.requests[0].header("If-None-Match"));
    EXPECT_EQ(server.requests[0].header("Accept"), QByteArray("application/vnd.github.sha"));
    EXPECT_EQ(server.requests[2].header("Accept"), QByteArray("application/vnd.github+json"));
    EXPECT_EQ(result.etag, QStringLiteral("\"t2\""));
    // The answer ends in a line break, so this also shows that the break is cut off.
    EXPECT_EQ(result.release.commit, QString::fromLatin1(kCommit));
    // From the first line, "Version 6.7.0 B - Title": the numbers 6, 7 and 0, then the letter B
    // after a space.
    EXPECT_EQ(result.release.version, (FirmwareVersion{6, 7, 0, QChar(u'B')}));
    EXPECT_EQ(result.release.zipBlobSHA, QString::fromLatin1(kBlob));
    EXPECT_EQ(result.release.zipSize, 67108864);
    EXPECT_EQ(result.release.eulaText, QStringLiteral("Licence \u2014 text"));
    // The hash covers the UTF-8 bytes, where the dash is the three bytes E2 80 94, not the single
    // character of the text.
    EXPECT_EQ(result.release.eulaSHA256,
              QString::fromLatin1(
                  QCryptographicHash::hash("Licence \xE2\x80\x94 text", QCryptographicHash::Sha256)
                      .toHex()));
}

TEST_F(FirmwareCatalogTest, AnUnchangedRepositoryCostsOneRequest)
{
    // This answer carries no tag of its own, so the one passed in has to come back as the current
    // one.
    answers[kCommitPath] = LoopbackHttpServer::response(304);
    FirmwareCatalog::CheckResult result = catalog.check(previous(), QStringLiteral("t1"), {});
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_EQ(server.requests[0].header("If-None-Match"), QByteArray("t1"));
    EXPECT_EQ(result.release, previous());
    EXPECT_EQ(result.etag, QStringLiteral("t1"));

    // The same commit answered in full: the previous release with the new tag.
    server.requests.clear();
    // No ETag header here: the result must have no tag rather than keep "t1".
    answers[kCommitPath] = LoopbackHttpServer::response(200, kCommit);
    result = catalog.check(previous(), QStringLiteral("t1"), {});
    EXPECT_EQ(server.requests.size(), 1);
    EXPECT_EQ(result.release, previous());
    EXPECT_FALSE(result.etag);
}

TEST_F(FirmwareCatalogTest, FailsWithTheTextForEachFault)
{
    const QString unexpected = QStringLiteral("UNEXPECTED ANSWER FROM GITHUB");
    // A row replaces the answer of one path while the other three stay good, so the failure can
    // only come from that path.
    struct Case {
        const char *name;
        QByteArray path;
        QByteArray answer;
        QString message;
    };
    // Stops inside the sha string, before its closing quote, so the rows that use it begin with
    // that quote.
    const QByteArray entryHead = R"({"type":"file","name":"M8Firmware.zip","sha":")" + kBlob;
    // The oversized entry is padded with blanks, which JSON allows after the object, so its length
    // alone makes it fail. The changelog that is not understood does hold a version, but in its
    // second line.
    const Case cases[] = {
        {"not modified without a previous release", kCommitPath, LoopbackHttpServer::response(304),
         unexpected},
        {"busy 403", kCommitPath, LoopbackHttpServer::response(403),
         QStringLiteral("GITHUB IS BUSY \u2014 TRY LATER")},
        {"busy 429", kCommitPath, LoopbackHttpServer::response(429),
         QStringLiteral("GITHUB IS BUSY \u2014 TRY LATER")},
        {"server error", kCommitPath, LoopbackHttpServer::response(500),
         QStringLiteral("GITHUB ANSWERED 500")},
        {"short commit", kCommitPath, LoopbackHttpServer::response(200, QByteArray(39, 'c')),
         unexpected},
        {"commit not hexadecimal", kCommitPath,
         LoopbackHttpServer::response(200, QByteArray(39, 'c') + "g"), unexpected},
        {"changelog not understood", kChangelogPath,
         LoopbackHttpServer::response(200, "Changelog\n2025-01-02 - Version 6.7.0"),
         QStringLiteral("CHANGELOG NOT UNDERSTOOD")},
        {"commit answer over 1 MiB", kCommitPath,
         LoopbackHttpServer::response(200, kCommit + QByteArray(1024 * 1024, ' ')), unexpected},
        {"entry over 1 MiB", kEntryPath,
         LoopbackHttpServer::response(200,
                                      entryHead + R"(","size":5})" + QByteArray(1024 * 1024, ' ')),
         unexpected},
        {"licence over 1 MiB", kEulaPath,
         LoopbackHttpServer::response(200, QByteArray(1024 * 1024 + 1, 'x')), unexpected},
        {"changelog over 1 MiB", kChangelogPath,
         LoopbackHttpServer::response(200, QByteArray(1024 * 1024 + 1, 'x')), unexpected},
        {"changelog not UTF-8", kChangelogPath, LoopbackHttpServer::response(200, "\xFF\xFE"),
         unexpected},
        {"entry is a folder", kEntryPath,
         LoopbackHttpServer::response(200, R"({"type":"dir","name":"M8Firmware.zip","sha":")" +
                                               kBlob + R"(","size":5})"),
         unexpected},
        {"entry size 0", kEntryPath,
         LoopbackHttpServer::response(200, entryHead + R"(","size":0})"), unexpected},
        {"entry too large", kEntryPath,
         LoopbackHttpServer::response(200, entryHead + R"(","size":67108865})"), unexpected},
        {"entry size as text", kEntryPath,
         LoopbackHttpServer::response(200, entryHead + R"(","size":"5"})"), unexpected},
        {"licence missing", kEulaPath, LoopbackHttpServer::response(404),
         QStringLiteral("GITHUB ANSWERED 404")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray kept = answers.value(c.path);
        answers[c.path] = c.answer;
        // Without a previous release a 304 is a fault too, as there is nothing to fall back on.
        EXPECT_EQ(failure(std::nullopt, std::nullopt), c.message);
        // The good answer goes back in, or the next row could fail for this row's reason.
        answers[c.path] = kept;
    }
}

TEST_F(FirmwareCatalogTest, ReadsAChangelogOfExactlyOneMebibyte)
{
    QByteArray changelog = "2025-01-02 - Version 6.8.0\n";
    // The first line has 27 bytes, so 1048549 more make exactly 1048576. The limit is inclusive:
    // one byte more fails in the table above.
    changelog += QByteArray(1024 * 1024 - changelog.size(), 'x');
    answers[kChangelogPath] = LoopbackHttpServer::response(200, changelog);
    EXPECT_EQ(catalog.check(std::nullopt, std::nullopt, {}).release.version,
              (FirmwareVersion{6, 8, 0, std::nullopt}));
}

TEST_F(FirmwareCatalogTest, AnUnreachableRepositoryFailsTheCheck)
{
    QUrl closed;
    {
        // The inner scope ends the server before its URL is used, so nothing listens there any
        // more.
        LoopbackHttpServer gone;
        closed = gone.url();
    }
    catalog = FirmwareCatalog(std::make_shared<NetworkFirmwareTransport>(QStringLiteral("1")),
                              FirmwareEndpoints{closed, closed});
    EXPECT_EQ(failure(std::nullopt, std::nullopt), QStringLiteral("GITHUB NOT REACHABLE"));

    std::stop_source stop;
    // Stopped before the call, and the address is still the closed one: cancelling has to win over
    // the unreachable server and has its own exception type.
    stop.request_stop();
    EXPECT_THROW(catalog.check(std::nullopt, std::nullopt, stop.get_token()),
                 FirmwareCheckCancelled);
}

} // namespace
} // namespace quillo
