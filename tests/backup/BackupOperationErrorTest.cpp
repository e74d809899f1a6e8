/*
 * Pins the exact wording of backup failures by comparing each error's text() and its what() bytes
 * with a literal sentence. The second test also runs the other way, from a message back to the
 * access problem that it reports. The titles therefore act as identifiers as well as display text,
 * and rewording one changes what can be recognised.
 */
#include "backup/BackupOperation.h"

#include <QSet>

#include <gtest/gtest.h>

namespace quillo {
namespace {

TEST(BackupOperationErrorTest, EveryErrorCarriesItsExactText)
{
    // Exit status 24 has a sentence of its own, while 23 and -1 share a template that takes the
    // number. An empty verification detail still leaves the prefix with its trailing space.
    const std::pair<BackupOperationError, QString> cases[] = {
        {BackupOperationError::transferFailed(24),
         "Source files disappeared during backup. The backup is incomplete and was not "
         "published."},
        {BackupOperationError::transferFailed(23),
         "Backup transfer failed (rsync exit 23). The backup was not published."},
        {BackupOperationError::transferFailed(-1),
         "Backup transfer failed (rsync exit -1). The backup was not published."},
        {BackupOperationError::verification("3 files differ"),
         "Backup verification failed: 3 files differ"},
        {BackupOperationError::verification(""), "Backup verification failed: "},
        {BackupOperationError::message("Nothing selected to back up."),
         "Nothing selected to back up."},
    };
    for (const auto &[error, text] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(error.text(), text);
        EXPECT_STREQ(error.what(), text.toUtf8().constData());
    }
    EXPECT_EQ(BackupOperationError::transferFailed(23).exitStatus(), 23);
    EXPECT_EQ(BackupOperationError::verification("x").payload(), "x");
    // Both errors carry the same payload "x", so only their kind can make them unequal.
    EXPECT_FALSE(BackupOperationError::message("x") == BackupOperationError::verification("x"));
}

TEST(BackupOperationErrorTest, AccessDeniedTextsBeginWithTheirTitleAndMapBack)
{
    const std::pair<AccessProblem, QString> cases[] = {
        {AccessProblem::card, "QUILLO CAN'T ACCESS THE CARD. Check that your user can read "
                              "every file and folder on the card."},
        {AccessProblem::backupFolder, "QUILLO CAN'T ACCESS THE BACKUP FOLDER. Check that your "
                                      "user can read and write the backup folder."},
    };
    for (const auto &[problem, text] : cases) {
        SCOPED_TRACE(text.toStdString());
        const AccessDeniedError error(problem);
        EXPECT_EQ(error.problem(), problem);
        EXPECT_EQ(error.text(), text);
        EXPECT_STREQ(error.what(), text.toUtf8().constData());
        EXPECT_EQ(AccessProblem::fromMessage(error.text()), problem);
        EXPECT_EQ(AccessProblem::fromMessage(problem.title()), problem);
    }
    // Near misses: a title cut before its last word, lower case, a leading space and an empty
    // text. Matching is case-sensitive and needs the full title from the first character.
    EXPECT_EQ(AccessProblem::fromMessage("QUILLO CAN'T ACCESS THE BACKUP"), std::nullopt);
    EXPECT_EQ(AccessProblem::fromMessage("quillo can't access the card."), std::nullopt);
    EXPECT_EQ(AccessProblem::fromMessage(" QUILLO CAN'T ACCESS THE CARD."), std::nullopt);
    EXPECT_EQ(AccessProblem::fromMessage(""), std::nullopt);
    // Three entries with one repeated leave two, which needs equal problems to hash alike.
    EXPECT_EQ(
        QSet<AccessProblem>({AccessProblem::card, AccessProblem::backupFolder, AccessProblem::card})
            .size(),
        2);
}

} // namespace
} // namespace quillo
