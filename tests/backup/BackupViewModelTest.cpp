#include "backup/BackupViewModel.h"

#include "core/AppSettings.h"
#include "support/TestTree.h"

#include <QSettings>

#include <gtest/gtest.h>

namespace quillo {
namespace {

class BackupViewModelTest : public ::testing::Test
{
protected:
    BackupViewModelTest()
    {
        QObject::connect(&model, &BackupViewModel::newCardIDsChanged, &model,
                         [this] { ++changes; });
    }

    test::TestTree tree;
    QSettings defaults{tree.path(QStringLiteral("Quillo.conf")), QSettings::IniFormat};
    AppSettings settings{defaults};
    BackupViewModel model{settings};
    const SDCard card{QStringLiteral("/media/u/M8"), QStringLiteral("M8"),
                      QStringLiteral("0000-1111-ABCD4567"), SDCard::Kind::m8};
    const QString setName = QStringLiteral("M8_ABCD4567");
    int changes = 0;
};

TEST_F(BackupViewModelTest, OffersNamingOnlyANewUnlabelledUndismissedCard)
{
    EXPECT_FALSE(model.shouldOfferNaming(card)); // not new

    model.insertNewCardID(card.diskUtilUUID);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(model.shouldOfferNaming(card));

    settings.setBackupSetLabels({{setName, QString()}}); // an empty label is no label
    EXPECT_TRUE(model.shouldOfferNaming(card));

    settings.setBackupSetLabels({{setName, QStringLiteral("Live")}});
    EXPECT_FALSE(model.shouldOfferNaming(card));

    settings.setBackupSetLabels({});
    settings.dismissCardNaming(setName);
    EXPECT_FALSE(model.shouldOfferNaming(card));
}

TEST_F(BackupViewModelTest, NamingStoresTheCleanedLabelAndForgetsTheNewCard)
{
    model.setNewCardIDs({card.diskUtilUUID, QStringLiteral("OTHER")});
    settings.setBackupSetLabels(
        {{setName, QStringLiteral("Old")}, {QStringLiteral("X_1"), QStringLiteral("Kept")}});
    changes = 0;

    EXPECT_FALSE(model.nameCard(card, QStringLiteral(" \n \r\n ")));
    EXPECT_EQ(settings.backupSetLabel(setName), QStringLiteral("Old"));
    EXPECT_TRUE(model.newCardIDs().contains(card.diskUtilUUID));
    EXPECT_EQ(changes, 0);

    settings.setBackupSetLabels({{QStringLiteral("X_1"), QStringLiteral("Kept")}});
    EXPECT_TRUE(model.shouldOfferNaming(card)); // a refused name leaves the offer standing

    EXPECT_TRUE(model.nameCard(card, QStringLiteral("  Live\nset ")));
    EXPECT_EQ(settings.backupSetLabels(),
              (QMap<QString, QString>{{setName, QStringLiteral("Live set")},
                                      {QStringLiteral("X_1"), QStringLiteral("Kept")}}));
    EXPECT_EQ(model.newCardIDs(), QSet<QString>{QStringLiteral("OTHER")});
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(model.shouldOfferNaming(card));
    EXPECT_EQ(settings.cardNamingDismissedJSON(), QStringLiteral("[]"));
}

} // namespace
} // namespace quillo
