/*
 * Checks the bug report sheet from the moment it starts collecting facts to handing the report
 * over by clipboard, email or issue page. A sheet is built over a real app's services with its
 * link opener replaced, so each test reads what would have been opened from a list. The facts
 * arrive after construction, and most checks therefore wait for the snapshot first. The clipboard
 * belongs to the whole process and carries the full report, while the links carry a shorter one.
 */
#include "app/BugReportSheet.h"

#include "app/QuilloApp.h"
#include "core/AppSettings.h"
#include "core/RsyncLogStore.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8PrimaryButton.h"
#include "support/ScopedEnv.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QUrlQuery>

#include "Gallery.h"
#include <gtest/gtest.h>

namespace quillo {
namespace {

using test::ScopedEnv;
using test::TestTree;

class BugReportSheetTest : public ::testing::Test
{
protected:
    // Gives each test a runnable rsync and one stored log, so the report has a version line and a
    // log section. The clipboard outlives a test, so it is emptied to keep "nothing copied" checks
    // meaningful.
    void SetUp() override
    {
        services.settings.setRsyncPath(QStringLiteral("/usr/bin/rsync"));
        RsyncLogStore::write(QStringLiteral("rsync: some error\n"));
        QGuiApplication::clipboard()->clear();
    }

    // A sheet whose links open nowhere but are recorded.
    std::unique_ptr<BugReportSheet> makeSheet(const BugReportRequest &request, bool opens = true)
    {
        auto sheet = std::make_unique<BugReportSheet>(request, services.cards, services.settings);
        sheet->setAddresses(QStringLiteral("https://github.com/quillo/quillo"),
                            QStringLiteral("help@example.org"));
        // The URL is recorded before the result is returned, so a failed opening is counted too.
        // With `opens` false the sheet sees a program that did not start.
        sheet->openUrl = [this, opens](const QUrl &url) {
            opened += url;
            return opens;
        };
        return sheet;
    }

    static void waitForFacts(BugReportSheet &sheet)
    {
        // The snapshot stays empty until collection ends. Waiting runs the event loop, which lets
        // the result reach the sheet.
        ASSERT_TRUE(test::waitUntil([&] { return sheet.snapshot().has_value(); }));
    }

    TestTree tree;
    // Members are built in this order: the tree supplies the folder, the variable then points into
    // it, and only after that is the app made. Moving `app` up would build it under the user's own
    // state folder.
    ScopedEnv state{"XDG_STATE_HOME", tree.mkdir(QStringLiteral("state")).toUtf8()};
    QuilloApp app{QuilloApp::Options{.testHost = true,
                                     .settingsFile = tree.path(QStringLiteral("settings.ini"))}};
    AppServices &services = app.services();
    QList<QUrl> opened;
    // The UUID is a distinctive text that one test looks for in the preview to show that it was
    // masked.
    const SDCard card{QStringLiteral("/media/x/M8SD"), QStringLiteral("M8SD"),
                      QStringLiteral("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0")};
};

TEST_F(BugReportSheetTest, WhileCollectingOnlyCancelResponds)
{
    auto sheet = makeSheet(BugReportRequest{});
    // Collection may already be over on a fast machine, so the disabled state is checked only
    // while the snapshot is still missing.
    if (!sheet->snapshot()) {
        EXPECT_EQ(sheet->preview()->toPlainText(), QStringLiteral("COLLECTING\u2026"));
        EXPECT_FALSE(sheet->copyButton()->isEnabled());
        EXPECT_FALSE(sheet->mailButton()->isEnabled());
        EXPECT_FALSE(sheet->issueButton()->isEnabled());
        EXPECT_TRUE(sheet->cancelButton()->isEnabled());
        // Called directly, past the disabled buttons, to show that the methods themselves do
        // nothing before the facts are in.
        sheet->copyReport();
        sheet->openOnGitHub();
        EXPECT_TRUE(sheet->status().isEmpty());
        EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
    }
    waitForFacts(*sheet);
    EXPECT_TRUE(sheet->copyButton()->isEnabled());
    EXPECT_TRUE(sheet->issueButton()->isEnabled());
}

TEST_F(BugReportSheetTest, FromTheHelpMenuThereIsNoCardSectionAndNoNote)
{
    auto sheet = makeSheet(BugReportRequest{});
    waitForFacts(*sheet);
    const QString preview = sheet->preview()->toPlainText();
    EXPECT_TRUE(preview.startsWith(QStringLiteral("# Quillo Bug Report")));
    EXPECT_FALSE(preview.contains(QStringLiteral("## Card")));
    EXPECT_FALSE(preview.contains(QStringLiteral("## Last operation")));
    EXPECT_TRUE(preview.contains(QStringLiteral("- rsync version: rsync")));
    // The heading ends in the file name of the log written in SetUp(), so only its fixed start is
    // compared.
    EXPECT_TRUE(preview.contains(QStringLiteral("## rsync log (rsync-")));
    // isHidden() reads the note's own flag. isVisible() would also be false merely because the
    // sheet has not been shown.
    EXPECT_TRUE(sheet->cardNote()->isHidden());

    // The preview follows the description at once.
    sheet->descriptionEditor()->setPlainText(QStringLiteral("It froze"));
    EXPECT_TRUE(sheet->preview()->toPlainText().contains(
        QStringLiteral("## What happened\n\nIt froze\n\n")));
}

TEST_F(BugReportSheetTest, FromAFailureBannerTheMessageWinsOverTheCardState)
{
    // The session of this card has no state set, so the report reads "State: IDLE" while the error
    // line still carries the message given in the request.
    auto sheet = makeSheet(
        BugReportRequest{QUuid::createUuid(), card, QStringLiteral("rsync exited with code 23")});
    // The note depends on the request alone, so it is checked before the facts have arrived.
    EXPECT_FALSE(sheet->cardNote()->isHidden());
    waitForFacts(*sheet);
    const QString preview = sheet->preview()->toPlainText();
    EXPECT_TRUE(preview.contains(QStringLiteral(
        "## Last operation\n\n- State: IDLE\n- Error: rsync exited with code 23\n")));
    EXPECT_TRUE(preview.contains(QStringLiteral("- Volume: M8SD\n")));
    EXPECT_FALSE(preview.contains(card.diskUtilUUID));
}

TEST_F(BugReportSheetTest, HandingOverCopiesTheFullReportAndSaysWhatHappened)
{
    auto sheet = makeSheet(BugReportRequest{});
    waitForFacts(*sheet);
    sheet->descriptionEditor()->setPlainText(QStringLiteral("\n  first words  \nmore"));

    sheet->copyReport();
    EXPECT_EQ(sheet->status(), QStringLiteral("REPORT COPIED"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), *sheet->fullReport());
    // The status text is the same after both copies, so the changed description in the clipboard
    // is what proves that the second copy took place.
    sheet->descriptionEditor()->setPlainText(QStringLiteral("changed"));
    sheet->copyReport();
    EXPECT_EQ(sheet->status(), QStringLiteral("REPORT COPIED"));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(QStringLiteral("\n\nchanged\n\n")));

    // The blank first line and the padding test the subject line, which must end in the trimmed
    // "first words" without the later line "more".
    sheet->descriptionEditor()->setPlainText(QStringLiteral("\n  first words  \nmore"));
    sheet->sendByEmail();
    EXPECT_EQ(sheet->status(), QStringLiteral("REPORT COPIED \u2014 PASTE IT INTO THE EMAIL"));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].scheme(), QStringLiteral("mailto"));
    const QUrlQuery mail(opened[0]);
    EXPECT_TRUE(mail.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded)
                    .endsWith(QStringLiteral(")] first words")));
    const QString body = mail.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded);
    // The mail body leaves out the logs and asks the reader to paste, while the clipboard checked
    // below holds the report with them.
    EXPECT_FALSE(body.contains(QStringLiteral("## rsync log")));
    EXPECT_TRUE(body.endsWith(QStringLiteral("paste it below this line.\n")));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(QStringLiteral("## rsync log")));

    sheet->openOnGitHub();
    EXPECT_EQ(sheet->status(), QStringLiteral("REPORT COPIED \u2014 PASTE IT INTO THE ISSUE"));
    EXPECT_TRUE(test::saveToGallery(*sheet, QStringLiteral("problem-report")));
    // The list keeps the mail link from before, so the issue page is the second entry.
    ASSERT_EQ(opened.size(), 2);
    EXPECT_TRUE(opened[1].toString().startsWith(
        QStringLiteral("https://github.com/quillo/quillo/issues/new?title=")));
}

TEST_F(BugReportSheetTest, AProgramThatDoesNotOpenIsReportedAndAMissingAddressDisablesItsButton)
{
    // Both openings fail here, yet the report is copied first, so the user can still paste it by
    // hand.
    auto sheet = makeSheet(BugReportRequest{}, false);
    waitForFacts(*sheet);
    sheet->sendByEmail();
    EXPECT_EQ(sheet->status(),
              QStringLiteral("REPORT COPIED \u2014 COULD NOT OPEN THE MAIL PROGRAM"));
    sheet->openOnGitHub();
    EXPECT_EQ(sheet->status(), QStringLiteral("REPORT COPIED \u2014 COULD NOT OPEN THE BROWSER"));
    EXPECT_FALSE(QGuiApplication::clipboard()->text().isEmpty());

    // Addresses can change after the facts are in. Empty ones switch off the two link buttons, but
    // copying needs no address and stays available.
    sheet->setAddresses({}, {});
    EXPECT_FALSE(sheet->mailButton()->isEnabled());
    EXPECT_FALSE(sheet->issueButton()->isEnabled());
    EXPECT_EQ(sheet->mailButton()->disabledToolTip(),
              QStringLiteral("This build has no address for reports"));
    EXPECT_EQ(sheet->issueButton()->disabledToolTip(),
              QStringLiteral("This build has no issue tracker"));
    EXPECT_TRUE(sheet->copyButton()->isEnabled());
    QGuiApplication::clipboard()->clear();
    sheet->sendByEmail(); // no link: nothing copied, the status stays
    EXPECT_EQ(sheet->status(), QStringLiteral("REPORT COPIED \u2014 COULD NOT OPEN THE BROWSER"));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
    // The two entries are the failed mail and issue openings. The call without an address added
    // none.
    EXPECT_EQ(opened.size(), 2);
}

} // namespace
} // namespace quillo
