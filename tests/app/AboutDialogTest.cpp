/*
 * Opens the about dialog in a real window, checks the mark, the version and the accessible
 * description, then follows its button into the notices sheet. The sheet is opened twice: the
 * first is closed while a notice is being read, the second must start on the list again. Pictures
 * of the dialog and both sheet views are saved on the way.
 */
#include "app/AboutDialog.h"

#include "app/OpenSourceNoticesSheet.h"
#include "core/AppVersion.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8Mark.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>

#include "Gallery.h"
#include <gtest/gtest.h>

namespace quillo {
namespace {

TEST(AboutDialogTest, ShowsTheMarkAndVersionAndOpensTheNotices)
{
    AboutDialog dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_TRUE(dialog.findChild<M8Mark *>());
    EXPECT_EQ(dialog.versionText(), QStringLiteral("Version ") + appVersionString());
    EXPECT_EQ(dialog.licensesButton()->title(), QStringLiteral("Licenses & Source"));
    // Its one stop is the button: what it shows is read as it opens, by its description.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&dialog)->text(QAccessible::Description),
              QStringLiteral("Quillo, Version ") + appVersionString());

    EXPECT_TRUE(test::saveToGallery(dialog, QStringLiteral("about")));
    // The signal is emitted directly, with no mouse event, and the sheet must exist as soon as the
    // emit returns.
    Q_EMIT dialog.licensesButton()->clicked();
    OpenSourceNoticesSheet *sheet = dialog.notices();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(test::saveToGallery(*sheet, QStringLiteral("notices")));
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->headerTitle(), QStringLiteral("OPEN SOURCE & LICENSES"));
    EXPECT_FALSE(sheet->cards().isEmpty());

    // Closed while reading, a new opening starts on the list.
    Q_EMIT sheet->cards().first()->findChildren<M8GhostButton *>().first()->clicked();
    ASSERT_TRUE(sheet->reading());
    EXPECT_TRUE(test::saveToGallery(*sheet, QStringLiteral("notices-reader")));
    sheet->close();
    // Closing leaves the sheet's deletion posted; delivering it here makes notices() null before
    // the button is pressed again.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dialog.notices());
    Q_EMIT dialog.licensesButton()->clicked();
    ASSERT_TRUE(dialog.notices());
    EXPECT_FALSE(dialog.notices()->reading());
}

} // namespace
} // namespace quillo
