/*
 * Pins the table of AppAction: its order, its ids, their JSON form, and which actions are
 * customizable or belong to the editor's keys. The counts are written out, so adding or removing
 * an action means changing them here too.
 */
#include "keys/AppAction.h"

#include <QSet>

#include <gtest/gtest.h>

namespace quillo {
namespace {

TEST(AppActionTest, EveryIdNamesItsOwnCaseInTableOrder)
{
    const QList<AppAction> &all = AppAction::allCases();
    ASSERT_EQ(all.size(), 63);
    QSet<QString> ids;
    for (int i = 0; i < all.size(); ++i) {
        // The position in allCases() equals the enum value, so a new action goes in the same place
        // in both.
        EXPECT_EQ(int(AppAction::Case(all[i])), i);
        EXPECT_EQ(AppAction::fromId(all[i].id()), all[i]) << all[i].id().toStdString();
        EXPECT_FALSE(all[i].title().isEmpty());
        ids.insert(all[i].id());
    }
    // The set drops duplicates, so a full count proves that no two actions share an id.
    EXPECT_EQ(ids.size(), 63);
    EXPECT_EQ(AppAction(AppAction::showBackup).id(), "app.tab.backup");
    EXPECT_EQ(AppAction(AppAction::export_).id(), "editor.export");
    EXPECT_EQ(AppAction(AppAction::browseShowInFinder).title(), "Show in Folder");
}

TEST(AppActionTest, IdsAreMatchedExactly)
{
    EXPECT_EQ(AppAction::fromId(u"editor.playStop"), AppAction::playStop);
    // Other case, nothing at all and a trailing space: the lookup neither folds nor trims.
    for (const char16_t *id : {u"editor.playstop", u"Editor.playStop", u"", u"editor.playStop "})
        EXPECT_FALSE(AppAction::fromId(id)) << QString::fromUtf16(id).toStdString();
    EXPECT_EQ(AppAction(AppAction::playStop).toJson(), QJsonValue("editor.playStop"));
    EXPECT_EQ(AppAction::fromJson(QJsonValue("editor.playStop")), AppAction::playStop);
    EXPECT_FALSE(AppAction::fromJson(QJsonValue("editor.nothing")));
    // A JSON value that is not a string gives no action.
    EXPECT_FALSE(AppAction::fromJson(QJsonValue(27)));
}

TEST(AppActionTest, CustomizableAndEditorKeyActions)
{
    int customizable = 0;
    for (AppAction action : AppAction::allCases()) {
        if (action.isCustomizable()) {
            ++customizable;
            // Customizable actions start at 22, but not all from there on are: 41 places, 34 of
            // them customizable.
            EXPECT_GE(int(AppAction::Case(action)), 22);
        }
    }
    EXPECT_EQ(customizable, 34);
    for (AppAction fixed : {AppAction::escape, AppAction::undo, AppAction::redo,
                            AppAction::listPrevious, AppAction::listNext, AppAction::restoreClose})
        EXPECT_FALSE(fixed.isCustomizable()) << fixed.id().toStdString();

    const QList<AppAction> &editor = AppAction::editorKeyActions();
    ASSERT_EQ(editor.size(), 35);
    EXPECT_EQ(editor[0], AppAction::pageTrim);
    EXPECT_EQ(editor[1], AppAction::pageSlice);
    EXPECT_EQ(editor.last(), AppAction::showMainWindow);
    // Escape is not customizable yet belongs here, so neither group follows from the other.
    EXPECT_TRUE(editor.contains(AppAction::escape));
    for (AppAction left : {AppAction::undo, AppAction::redo, AppAction::listPrevious,
                           AppAction::listNext, AppAction::browseAddToSet})
        EXPECT_FALSE(editor.contains(left)) << left.id().toStdString();
    EXPECT_TRUE(AppAction(AppAction::undo).isUndoRedo());
    EXPECT_FALSE(AppAction(AppAction::escape).isUndoRedo());
}

} // namespace
} // namespace quillo
