#include "browse/ui/PendingEditPreview.h"

#include "design/components/M8GhostButton.h"

#include <QSignalSpy>

#include "PendingEditRowFixture.h"
#include <gtest/gtest.h>

namespace quillo {
namespace {

TEST(PendingEditPreviewTest, ListsTheFactsOfABackupOrAnOutsideSource)
{
    PendingEditRow row = test::backupSourcedRow();
    row.originBadge = QStringLiteral("From Sid");
    const QString staged = PendingEditPreview::facts(row).last().second;
    EXPECT_EQ(PendingEditPreview::facts(row),
              (QList<std::pair<QString, QString>>{{"KIND", "TRIM"},
                                                  {"TARGET", "/Samples/Kicks/kick_trim.wav"},
                                                  {"SOURCE", "/Samples/Kicks/kick.wav"},
                                                  {"ROTATION", "backup-2025-01-01-000000"},
                                                  {"STAGED", staged}}));
    EXPECT_FALSE(staged.isEmpty());
    row.macPath = QStringLiteral("/home/u/tune.sid");
    EXPECT_EQ(PendingEditPreview::facts(row),
              (QList<std::pair<QString, QString>>{{"KIND", "TRIM"},
                                                  {"TARGET", "/Samples/Kicks/kick_trim.wav"},
                                                  {"", "FROM SID"},
                                                  {"SOURCE", "/home/u/tune.sid"},
                                                  {"STAGED", staged}}));

    struct Case {
        bool mac;
        bool exists;
        std::optional<QString> warning;
    };
    const Case cases[] = {
        {false, true, std::nullopt},
        {true, true, std::nullopt},
        {false, false, "SOURCE VERSION NO LONGER EXISTS"},
        {true, false, "FILE MISSING / CHANGED"},
    };
    for (const Case &c : cases) {
        PendingEditRow shown = test::backupSourcedRow();
        if (c.mac)
            shown.macPath = QStringLiteral("/m.wav");
        EXPECT_EQ(PendingEditPreview::warning(shown, c.exists), c.warning);
    }
}

TEST(PendingEditPreviewTest, ShowsPlayOrTheMissingStagedFileAndHandsOnItsActions)
{
    PendingEditPreview preview;
    PendingEditPreview::Shown shown;
    shown.row = test::backupSourcedRow();
    shown.row.failure = QStringLiteral("Card check failed");
    shown.actions = {
        {PendingEditAction::Kind::changeTarget, "CHANGE TARGET\u2026", true},
        {PendingEditAction::Kind::sourceVersionGone, "SOURCE VERSION NO LONGER EXISTS", false},
        {PendingEditAction::Kind::divider, {}, true},
        {PendingEditAction::Kind::discard, "DISCARD", true}};
    preview.show(shown);
    EXPECT_EQ(preview.headerText(), QStringLiteral("kick_trim.wav"));
    EXPECT_EQ(preview.failureText(), QStringLiteral("Card check failed"));
    EXPECT_TRUE(preview.showsStagedMissing());
    EXPECT_EQ(preview.playTitle(), std::nullopt);

    shown.row.failure.reset();
    shown.stagedURL = QStringLiteral("/nowhere/staged.wav");
    preview.show(shown);
    EXPECT_EQ(preview.failureText(), std::nullopt);
    EXPECT_FALSE(preview.showsStagedMissing());
    EXPECT_EQ(preview.playTitle(), QStringLiteral("\u25B6 PLAY"));
    shown.isPlaying = true;
    preview.show(shown);
    EXPECT_EQ(preview.playTitle(), QStringLiteral("\u25A0 STOP"));

    QSignalSpy play(&preview, &PendingEditPreview::playRequested);
    QSignalSpy acted(&preview, &PendingEditPreview::actionTriggered);
    Q_EMIT preview.playButton()->clicked();
    EXPECT_EQ(play.size(), 1);
    ASSERT_EQ(preview.actionButtons().size(), 3);
    EXPECT_FALSE(preview.actionButtons()[1]->isEnabled());
    Q_EMIT preview.actionButtons()[2]->clicked();
    ASSERT_EQ(acted.size(), 1);
    EXPECT_EQ(acted.first().first().value<PendingEditAction::Kind>(),
              PendingEditAction::Kind::discard);

    // No actions: the section stays, empty.
    shown.actions.clear();
    preview.show(shown);
    EXPECT_TRUE(preview.actionButtons().isEmpty());
}

} // namespace
} // namespace quillo
