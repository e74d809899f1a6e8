/*
 * Exercises the onboarding model without any window: whether onboarding starts, what it tells
 * about the backup folder, how the steps move, and how cards are offered for naming. The settings
 * live in a file inside a temporary folder, and the tests read them back to see what the model
 * stored and what it left alone. The folder tests mount real file systems and are skipped where
 * that is not possible. In the naming tests updateCards() comes first, because saving and skipping
 * act on the card it offered.
 */
#include "app/onboarding/OnboardingViewModel.h"

#include "app/NotificationPermission.h"
#include "backup/BackupOperation.h"
#include "core/AppSettings.h"
#include "support/MountedCardImage.h"
#include "support/ScopedEnv.h"
#include "support/ScopedMount.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace quillo {
namespace {

using Step = OnboardingViewModel::Step;

// Two cards with the same volume name also share the mount path, so only the identifier, and the
// set folder name derived from it, tells them apart.
SDCard card(const QString &volume, const QString &uuid, SDCard::Kind kind = SDCard::Kind::m8)
{
    return {QStringLiteral("/media/user/") + volume, volume, uuid, kind};
}

// Gives each test its own temporary folder with a settings file in it, so no test sees what
// another one stored.
class OnboardingViewModelTest : public ::testing::Test
{
protected:
    // A model whose notification state comes from a bus that is not there.
    std::unique_ptr<OnboardingViewModel> makeModel()
    {
        return std::make_unique<OnboardingViewModel>(
            m_settings, new NotificationPermission(QDBusConnection(QStringLiteral("none"))));
    }

    // The order of these members matters: the settings file lies inside the tree, and AppSettings
    // works on the QSettings object. Members are built from top to bottom and destroyed the other
    // way round.
    test::TestTree m_tree;
    QSettings m_defaults{m_tree.path(QStringLiteral("Quillo.conf")), QSettings::IniFormat};
    AppSettings m_settings{m_defaults};
};

TEST_F(OnboardingViewModelTest, StartsOnlyOnAFreshHomeWithoutBackups)
{
    // One home folder as onboarding might find it, and whether it should start there.
    struct Case {
        const char *name;
        QStringList folders; // made below the temporary home
        QStringList files;   // made below the temporary home
        bool chooseFolder;   // a backup folder was chosen ("Chosen", empty)
        bool completed;      // onboardingCompleted already true
        bool starts;
    };
    // Only a visible set folder that holds a version folder counts as having backups. An empty
    // set, a hidden set and a plain file with a version's name all still let onboarding start.
    const Case cases[] = {
        {"nothing at all", {}, {}, false, false, true},
        {"empty default folder", {"Backups"}, {}, false, false, true},
        {"a set without versions", {"Backups/M8_6BFF9663/.incomplete-1"}, {}, false, false, true},
        {"a hidden set", {"Backups/.M8_6BFF9663/backup-2025-01-01-120000"}, {}, false, false, true},
        {"a file named like a version",
         {"Backups/M8_6BFF9663"},
         {"Backups/M8_6BFF9663/backup-2025-01-01-120000"},
         false,
         false,
         true},
        {"backups in the default folder",
         {"Backups/M8_6BFF9663/backup-2025-01-01-120000"},
         {},
         false,
         false,
         false},
        {"a chosen folder", {"Chosen"}, {}, true, false, false},
        {"completed before", {}, {}, false, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a home of its own, since shouldStart can store the completed flag and
        // folders of an earlier case would count as backups.
        test::TestTree home;
        // The default backup folder lies below HOME, so the variable has to point to the temporary
        // home while the settings are used.
        test::ScopedEnv homeVariable("HOME", QFile::encodeName(home.root()));
        QSettings defaults(home.path(QStringLiteral("Quillo.conf")), QSettings::IniFormat);
        AppSettings settings(defaults);
        for (const QString &folder : c.folders)
            home.mkdir(folder);
        for (const QString &file : c.files)
            home.writeFile(file);
        if (c.chooseFolder)
            settings.setBackupBaseDirPath(home.path(QStringLiteral("Chosen")));
        if (c.completed)
            settings.setOnboardingCompleted(true);
        // Makes sure the case looks where it means to look; with any other base folder the result
        // below would say nothing about the folders just made.
        ASSERT_EQ(settings.backupBaseURL(), c.chooseFolder ? home.path(QStringLiteral("Chosen"))
                                                           : home.path(QStringLiteral("Backups")));

        // The call does more than answer: when it says no, it also marks onboarding as completed,
        // which the else branch checks.
        EXPECT_EQ(OnboardingViewModel::shouldStart(settings), c.starts);
        if (c.starts) {
            // Starting writes nothing: the user finishes or skips later.
            EXPECT_FALSE(defaults.contains(AppSettings::kOnboardingCompletedKey));
        } else {
            EXPECT_TRUE(settings.onboardingCompleted());
        }
    }
}

TEST_F(OnboardingViewModelTest, TheGivenFolderIsTheOneLookedIn)
{
    test::ScopedEnv homeVariable("HOME", QFile::encodeName(m_tree.root()));
    // The only backup lies in Elsewhere and the default folder below HOME does not exist. Looking
    // in the default folder would therefore return true, so false proves that the argument was
    // used.
    m_tree.mkdir(QStringLiteral("Elsewhere/Set_12345678/backup-x"));
    EXPECT_FALSE(
        OnboardingViewModel::shouldStart(m_settings, m_tree.path(QStringLiteral("Elsewhere"))));
    EXPECT_TRUE(m_settings.onboardingCompleted());
}

TEST_F(OnboardingViewModelTest, FolderFactsComeFromTheNearestExistingFolderOnItsMount)
{
    QString whyNot;
    const QString mountPoint = m_tree.mkdir(QStringLiteral("mnt"));
    const auto mount = test::ScopedMount::fileSystem(QStringLiteral("tmpfs"), mountPoint, &whyNot);
    if (!mount)
        GTEST_SKIP() << whyNot.toStdString();
    // Takes 3 MiB from the tmpfs, so that its free space is not simply its size.
    m_tree.writeFileOfSize(QStringLiteral("mnt/used"), 3 * 1024 * 1024);
    const std::optional<qint64> mountFree = BackupOperation::availableCapacity(mountPoint);
    ASSERT_TRUE(mountFree);
    // If both file systems had the same free space, the check below could not tell which of them
    // was read.
    ASSERT_NE(mountFree, BackupOperation::availableCapacity(m_tree.root()));

    // Two levels that do not exist, written with "." and "..": the path is answered as given,
    // the facts are those of the tmpfs, which has no block device to call internal or not.
    const QString given = mountPoint + QStringLiteral("/x/../Backups/./M8");
    // Cleaned, the path is mnt/Backups/M8. Neither of those two folders exists, so the walk up
    // ends at mnt.
    const OnboardingViewModel::FolderInfo info = OnboardingViewModel::folderInfo(given);
    EXPECT_EQ(info.path, given);
    EXPECT_EQ(info.freeBytes, mountFree);
    EXPECT_EQ(info.isInternal, std::nullopt);

    // Nothing below "/" exists: the walk stops there (whose free space others change).
    const OnboardingViewModel::FolderInfo top =
        OnboardingViewModel::folderInfo(QStringLiteral("/no-such-folder-here/Backups"));
    EXPECT_EQ(top.path, QStringLiteral("/no-such-folder-here/Backups"));
    EXPECT_TRUE(top.freeBytes.has_value());
    // What holds for "/" depends on the machine, so the answer is compared with the one for "/"
    // itself and not with a fixed value.
    EXPECT_EQ(top.isInternal, OnboardingViewModel::folderInfo(QStringLiteral("/")).isInternal);
}

TEST_F(OnboardingViewModelTest, AFolderNotYetMadeOnAnExternalDriveReadsAsExternal)
{
    if (const QString reason = test::MountedCardImage::unavailableReason(); !reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    test::MountedCardImage drive(m_tree.path(QStringLiteral("drive.img")),
                                 QStringLiteral("BACKUPS"));
    ASSERT_TRUE(drive.ok());

    const QString given = drive.mountPoint() + QStringLiteral("/Quillo/Backups");
    const OnboardingViewModel::FolderInfo info = OnboardingViewModel::folderInfo(given);
    EXPECT_EQ(info.path, given);
    EXPECT_EQ(info.freeBytes, BackupOperation::availableCapacity(drive.mountPoint()));
    // False is a known answer here and differs from an empty optional, which the tmpfs gives
    // because nothing is known about it.
    EXPECT_EQ(info.isInternal, std::optional<bool>(false));
}

TEST_F(OnboardingViewModelTest, RefreshFolderShowsThePathAtOnceAndTheFactsWhenRead)
{
    const QString chosen = m_tree.mkdir(QStringLiteral("Chosen"));
    const auto model = makeModel();
    EXPECT_EQ(model->folder().path, m_settings.backupBaseURL());
    // The setting changes after the model was made, and the model is expected to show the new
    // folder once refreshFolder() is called.
    m_settings.setBackupBaseDirPath(chosen + QStringLiteral("/New"));

    model->refreshFolder();
    EXPECT_EQ(model->folder().path, chosen + QStringLiteral("/New"));
    // The facts of the old folder must not stand beside the new path, so they are empty until the
    // new ones have been read.
    EXPECT_FALSE(model->folder().freeBytes);
    ASSERT_TRUE(test::waitUntil([&] { return model->folder().freeBytes.has_value(); }));
    EXPECT_EQ(model->folder().path, chosen + QStringLiteral("/New"));
    // The folder New does not exist, so its facts are those of Chosen, the folder above it.
    EXPECT_EQ(model->folder().isInternal, OnboardingViewModel::folderInfo(chosen).isInternal);
}

TEST_F(OnboardingViewModelTest, StepsMoveWithoutWrapping)
{
    const auto model = makeModel();
    QSignalSpy moved(model.get(), &OnboardingViewModel::stepChanged);
    // Already at the first step, so this neither moves nor emits; the count of three below would
    // be off otherwise.
    model->back();
    EXPECT_EQ(model->step(), Step::welcome);
    // Four calls for three moves: the last call finds the model at connect and leaves it there.
    for (const Step expected : {Step::folder, Step::notifications, Step::connect, Step::connect}) {
        model->next();
        EXPECT_EQ(model->step(), expected);
    }
    EXPECT_EQ(moved.count(), 3);
    // The four steps have the raw values 0 to 3, so 4 and -1 lie just outside on either side.
    EXPECT_EQ(OnboardingViewModel::stepFromRaw(4), std::nullopt);
    EXPECT_EQ(OnboardingViewModel::stepFromRaw(-1), std::nullopt);
    EXPECT_EQ(OnboardingViewModel::stepFromRaw(2), Step::notifications);
}

TEST_F(OnboardingViewModelTest, NamesTwoCardsOneAfterTheOther)
{
    // Stored before the model is made, because the model starts from the stored value.
    m_settings.setAutoBackupOnConnect(true);
    const auto model = makeModel();
    EXPECT_TRUE(model->autoBackupOnConnect());
    const SDCard first = card(QStringLiteral("M8"), QStringLiteral("6BFF-9663"));
    const SDCard second = card(QStringLiteral("M8"), QStringLiteral("ABCD-1234"));

    // Both cards could be offered; the first in the list is.
    model->updateCards({first, second});
    ASSERT_EQ(model->naming(), first);

    // Only spaces and line breaks: nothing is saved and the card stays offered.
    model->setNameDraft(QStringLiteral("  \n "));
    model->saveName();
    EXPECT_EQ(model->naming(), first);
    EXPECT_TRUE(m_settings.backupSetLabels().isEmpty());

    // Saved cleaned and cut to 24 characters; the second card is offered with an empty draft.
    model->setNameDraft(QStringLiteral(" Live set\nwith a rather long name "));
    model->saveName();
    // The ends are trimmed and the line break becomes a space, which gives "Live set with a rather
    // long name". Its first 24 characters end with the "l" of "long".
    EXPECT_EQ(m_settings.backupSetLabel(first.setFolderName()),
              QStringLiteral("Live set with a rather l"));
    // Two keys are in use for one card: the model's names go by the card's identifier, the stored
    // labels by its set folder name.
    EXPECT_TRUE(model->named().contains(first.diskUtilUUID));
    EXPECT_EQ(model->naming(), second);
    EXPECT_TRUE(model->nameDraft().isEmpty());

    // Skipping the second dismisses its naming; nothing is left to offer.
    model->setNameDraft(QStringLiteral("half typed"));
    model->skipNaming();
    EXPECT_EQ(model->naming(), std::nullopt);
    EXPECT_TRUE(model->nameDraft().isEmpty());
    // A dismissal is stored under the same key a label would have, but in a list of its own, so
    // skipping leaves no label behind.
    EXPECT_TRUE(m_settings.cardNamingDismissedKeys().contains(second.setFolderName()));
    EXPECT_FALSE(m_settings.backupSetLabel(second.setFolderName()));

    // Neither comes back while this onboarding lasts.
    model->updateCards({second, first});
    EXPECT_EQ(model->naming(), std::nullopt);
}

TEST_F(OnboardingViewModelTest, OffersOnlyUnlabelledM8CardsAndHoldsTheOfferedOne)
{
    const SDCard labelled = card(QStringLiteral("M8"), QStringLiteral("11111111"));
    const SDCard emptyLabel = card(QStringLiteral("M8"), QStringLiteral("22222222"));
    const SDCard other =
        card(QStringLiteral("DRIVE"), QStringLiteral("33333333"), SDCard::Kind::other);
    const SDCard fresh = card(QStringLiteral("M8"), QStringLiteral("44444444"));
    const SDCard later = card(QStringLiteral("M8B"), QStringLiteral("55555555"));
    // One card has a real label and one has an entry with an empty text, to tell a missing name
    // from a missing entry.
    m_settings.setBackupSetLabels({{labelled.setFolderName(), QStringLiteral("Studio")},
                                   {emptyLabel.setFolderName(), QString()}});
    const auto model = makeModel();

    // Neither qualifies: the first has a label already and the second is not an M8 card.
    model->updateCards({labelled, other});
    EXPECT_EQ(model->naming(), std::nullopt);
    // An empty stored label counts as none.
    model->updateCards({labelled, other, emptyLabel});
    EXPECT_EQ(model->naming(), emptyLabel);
    model->setNameDraft(QStringLiteral("Gig"));

    // A list that still holds the offered card changes nothing, wherever it stands.
    model->updateCards({fresh, emptyLabel});
    // The card fresh now stands first and could be offered as well. Switching to it would throw
    // away the name being typed.
    EXPECT_EQ(model->naming(), emptyLabel);
    EXPECT_EQ(model->nameDraft(), QStringLiteral("Gig"));

    // Without it the next candidate is offered with an empty draft ...
    model->updateCards({labelled, fresh, later});
    // The labelled card is passed over, and fresh comes before later in the list.
    EXPECT_EQ(model->naming(), fresh);
    EXPECT_TRUE(model->nameDraft().isEmpty());
    // ... and the card list kept is the last one passed, so a save offers from it.
    model->setNameDraft(QStringLiteral("Fresh"));
    model->saveName();
    // With fresh labelled by the save, later is the only card in the last list still without a
    // name.
    EXPECT_EQ(model->naming(), later);

    // Without a card offered, saving and skipping do nothing.
    model->updateCards({});
    EXPECT_EQ(model->naming(), std::nullopt);
    // Taken after the real save above, so the comparison below shows that the calls without a card
    // change nothing.
    const QMap<QString, QString> labels = m_settings.backupSetLabels();
    model->setNameDraft(QStringLiteral("Nobody"));
    model->saveName();
    model->skipNaming();
    EXPECT_EQ(m_settings.backupSetLabels(), labels);
    EXPECT_TRUE(m_settings.cardNamingDismissedKeys().isEmpty());
}

} // namespace
} // namespace quillo
