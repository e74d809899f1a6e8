// The RESTORE tab's navigation bar over a restore model and the card services as the shell
// builds them.
#include "restore/ui/RestoreView.h"

#include "design/components/M8PrimaryButton.h"
#include "restore/RestoreViewModel.h"
#include "support/BackupModelRig.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

namespace quillo {
namespace {

using test::waitUntil;
using Kind = RestoreViewModel::Step::Kind;
using Step = RestoreViewModel::Step;

class RestoreViewTest : public ::testing::Test, public test::BackupModelRig
{
protected:
    RestoreViewTest()
    {
        RestoreViewModel::Services services;
        services.operationLock = &lock;
        services.scanner = volumes.scannerOptions();
        services.ejector = &ejector;
        restore = std::make_unique<RestoreViewModel>(settings, services);
    }

    std::unique_ptr<RestoreViewModel> restore;
};

// The result page's stepper leads back to the review whatever is chosen by then; Start Restore
// says what is missing instead of doing nothing.
TEST_F(RestoreViewTest, StartRestoreIsOffWithItsReasonUntilATargetAndAVersionAreChosen)
{
    const SDCard card{tree.mkdir("M8"), "M8", "6BFF-9663", SDCard::Kind::m8};
    tree.writeFile("Backups/" + card.setFolderName() + "/backup-2024-03-01-090000/Songs/a.m8s",
                   "song a");
    RestoreView tab(*restore, *cards, *pendingEdits, *versionTrash, {});
    M8PrimaryButton *start = tab.startButton();

    struct Case {
        const char *name;
        std::function<void()> choose;
        QString reason;
    };
    const Case cases[] = {
        {"nothing chosen", [] {}, "No target selected."},
        {"a target",
         [&] {
             restore->selectTarget(card);
             ASSERT_TRUE(waitUntil([&] { return !restore->isLoadingSets(); }));
             ASSERT_EQ(restore->availableSets().size(), 1);
         },
         "No version selected."},
        {"a target and a version",
         [&] {
             const BackupSet set = restore->availableSets().at(0);
             restore->selectSet(set);
             restore->selectVersion(set.versions.at(0));
         },
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.choose();
        restore->setStep(Step::failed({}));
        tab.jumpToStep(4);
        ASSERT_EQ(restore->step().kind, Kind::confirm);
        ASSERT_TRUE(start->isVisibleTo(&tab));
        EXPECT_EQ(start->isEnabled(), c.reason.isEmpty());
        EXPECT_EQ(RestoreView::opacity(start), c.reason.isEmpty() ? 1.0 : 0.4);
        EXPECT_EQ(start->toolTip(), c.reason);
        EXPECT_EQ(start->accessibleDescription(), c.reason);
        EXPECT_EQ(restore->startBlockedReason().value_or(QString()), c.reason);
    }
}

} // namespace
} // namespace quillo
