// How rsync's exit status and output decide the end of a run.
#include "backup/TransferError.h"
#include "cards/AccessProblem.h"

#include <QFile>

#include "RestoreFixture.h"
#include <sys/stat.h>

namespace quillo::test {
namespace {

class RestoreStatusTest : public RestoreFixture
{
protected:
    void SetUp() override { makeM8Version(); }

    // A stand-in rsync: answers "--version" with `versionLine`; otherwise prints `output` and
    // exits with `status`, or, without a status, hands over to the real rsync.
    void useFakeRsync(const QByteArray &versionLine, const QByteArray &output,
                      std::optional<int> status)
    {
        const QByteArray tail =
            status ? "printf '%s\\n' '" + output + "'\nexit " + QByteArray::number(*status) + "\n"
                   : QByteArray("exec /usr/bin/rsync \"$@\"\n");
        const QString path =
            tree.writeFile("bin/rsync", "#!/bin/sh\nif [ \"$1\" = --version ]; "
                                        "then echo '" +
                                            versionLine + "'; exit 0; fi\n" + tail);
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0755), 0);
        appSettings.setRsyncPath(path);
    }
};

TEST_F(RestoreStatusTest, ExitStatusesAndPermissionLinesDecideTheOutcome)
{
    const QByteArray modern = "rsync  version 3.2.7  protocol version 31";
    const QByteArray denied = "rsync: [receiver] mkdir \"" + card.mountPath.toUtf8() +
                              "/Songs\" failed: Operation not permitted (1)";
    struct Case {
        int status;
        QByteArray output;
        QString text;
    };
    const QList<Case> cases = {
        {23, "some file failed", TransferError::partialTransfer().text()},
        {24, "file has vanished", TransferError::sourceFilesVanished().text()},
        {20, "received SIGTERM", TransferError::cancelled().text()},
        // No volume carries the card's UUID any more (the scanner sees no volumes).
        {12, "protocol data stream error", TransferError::volumeDisconnectedMidRun(kUUID).text()},
        // A permission failure on the card wins over the partial transfer.
        {23, denied, AccessDeniedError(AccessProblem::card).text()},
        // The cancelled statuses are never searched for permission failures.
        {20, denied, TransferError::cancelled().text()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        useFakeRsync(modern, c.output, c.status);
        chooseVersion();
        restore();
        EXPECT_EQ(outcomeText(), c.text);
        EXPECT_EQ(model().run().logLines().last() == "Restore cancelled by user.", c.status == 20);
        EXPECT_TRUE(model().run().keptNewerOnCard().isEmpty());
        EXPECT_TRUE(lock.activeVolumeUUIDs().isEmpty());
    }
}

TEST_F(RestoreStatusTest, AnOlderRsyncRestoresWithoutReportingKeptFiles)
{
    writeCardFile("Songs/alpha.m8s", "edited on the device");
    tree.setModified(QDir(tree.root()).relativeFilePath(versionFolder) + "/Songs/alpha.m8s",
                     QDateTime::currentDateTime().addDays(-1));
    useFakeRsync("rsync  version 3.0.9  protocol version 30", {}, std::nullopt);
    QList<QStringList> runs;
    RestoreViewModel::Services s = services();
    s.runProcess = [&runs](const QString &rsync, const QStringList &arguments,
                           const BackupOperation::LineHandler &onLine, std::stop_token stop) {
        runs.append(arguments);
        return BackupOperation::runProcessWithSharedRunner(rsync, arguments, onLine, stop);
    };
    makeModel(s);
    chooseVersion();
    restore();

    EXPECT_TRUE(model().step().outcome->succeeded()) << outcomeText().toStdString();
    ASSERT_EQ(runs.size(), 1);
    EXPECT_FALSE(runs[0].contains("--info=skip1"));
    EXPECT_FALSE(runs[0].contains("--out-format=%i\t%n"));
    EXPECT_EQ(tree.read("card/Songs/alpha.m8s"), "edited on the device");
    EXPECT_TRUE(model().run().keptNewerOnCard().isEmpty());
    EXPECT_EQ(tree.read("card/Samples/kick.wav"), "kick");
}

} // namespace
} // namespace quillo::test
