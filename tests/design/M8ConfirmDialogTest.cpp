/*
 * Checks a window-modal question dialog: its fonts, its fixed-width layout, and how keys, clicks
 * and the window frame turn into signals. The dialog only reports an answer and stays open until
 * its owner hides or closes it, so one shown dialog can answer several times and the spies count
 * up. Return goes to the default button, which is confirm until another is set, while Escape and a
 * close from the window frame both answer Cancel. Geometry is read after show(), with the buttons
 * converted to the dialog's coordinates.
 */
#include "design/components/M8ConfirmDialog.h"

#include "design/Theme.h"
#include "design/ThemeFixture.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8PrimaryButton.h"
#include "design/components/WrappedText.h"
#include "support/Wait.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "ControlTesting.h"
#include <gtest/gtest.h>

namespace quillo {
namespace {

using M8Theme::TypeMode;
using M8Theme::TypeScale;
using test::placed;

class M8ConfirmDialogTest : public test::ThemeFixture
{
};

TEST_F(M8ConfirmDialogTest, TitleAndMessageFollowTheTypeScaleAndMode)
{
    EXPECT_EQ(M8ConfirmDialog::titleFontChoice({TypeMode::mono, TypeScale::xl}).size, 15);
    EXPECT_EQ(M8ConfirmDialog::titleFontChoice({TypeMode::mono, TypeScale::xl}).weight,
              QFont::Bold);
    EXPECT_EQ(M8ConfirmDialog::titleFontChoice({TypeMode::mono, TypeScale::md}).design,
              M8Theme::FontDesign::monospaced);
    EXPECT_EQ(M8ConfirmDialog::titleFontChoice({TypeMode::sans, TypeScale::md}).design,
              M8Theme::FontDesign::standard);
    EXPECT_EQ(M8ConfirmDialog::messageFontChoice({TypeMode::mono, TypeScale::xl}).size, 15);
    // At the same scale the sans message is larger than the mono one, 16.5 against 15, so the size
    // depends on the mode as well as the scale.
    EXPECT_EQ(M8ConfirmDialog::messageFontChoice({TypeMode::sans, TypeScale::xl}).size, 16.5);
    EXPECT_EQ(M8ConfirmDialog::messageFontChoice({TypeMode::sans, TypeScale::xl}).weight,
              QFont::Normal);
}

TEST_F(M8ConfirmDialogTest, FixedWidthGrowingHeightButtonsAtTheTrailingEdge)
{
    // The message is optional: with std::nullopt messageText() is null, so a caller has to check
    // it before use.
    M8ConfirmDialog shortDialog("Remove file?", std::nullopt, "Remove", "Cancel");
    shortDialog.show();
    EXPECT_EQ(shortDialog.width(), 460);
    EXPECT_EQ(shortDialog.windowModality(), Qt::WindowModal);
    EXPECT_EQ(shortDialog.messageText(), nullptr);
    const QRectF title = shortDialog.titleText()->geometry();
    const QRectF cancel = placed(*shortDialog.cancelButton(), shortDialog);
    const QRectF confirm = placed(*shortDialog.confirmButton(), shortDialog);
    EXPECT_EQ(title.topLeft(), QPointF(24, 24));
    // Without a message the buttons follow the title: 12 of spacing and 4 more.
    EXPECT_EQ(confirm.top(), title.bottom() + 12 + 4);
    EXPECT_EQ(confirm.height(), 32);
    // The row is set from the right edge: confirm ends at 460 - 24 = 436, and cancel ends 8 before
    // confirm starts.
    EXPECT_EQ(confirm.right(), 460 - 24);
    EXPECT_EQ(cancel.right() + 8, confirm.left());
    // The total height is 24 + title + 16 + 32 + 24, so a title 20 high would give 116.
    EXPECT_EQ(shortDialog.height(), confirm.bottom() + 24);

    const QString words = QStringLiteral("Another sample is open in the editor. ").repeated(6);
    M8ConfirmDialog longDialog(words, words, "Open", "Keep");
    longDialog.show();
    EXPECT_EQ(longDialog.width(), 460);
    EXPECT_GT(longDialog.height(), shortDialog.height() + 60);
    ASSERT_NE(longDialog.messageText(), nullptr);
    EXPECT_LE(longDialog.messageText()->geometry().right(), 460 - 24);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1 before the spacing of
    // 12. The title of the short dialog was copied into a QRectF, whose bottom() is the real edge,
    // and needs none.
    EXPECT_EQ(longDialog.messageText()->geometry().top(),
              longDialog.titleText()->geometry().bottom() + 1 + 12);
}

TEST_F(M8ConfirmDialogTest, ReturnConfirmsEscapeCancelsAndTheDialogStaysUntilTheOwnerHidesIt)
{
    QWidget owner;
    auto *opener = new QPushButton(QStringLiteral("Replace"), &owner);
    owner.show();
    QApplication::setActiveWindow(&owner);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
    // This gives the owner a focused control, so that the end of the test can tell whether the
    // focus comes back to it.
    opener->setFocus(Qt::TabFocusReason);
    auto *dialog = new M8ConfirmDialog("Replace?", QStringLiteral("It cannot be undone."),
                                       "Replace", "Cancel", &owner);
    QSignalSpy confirmed(dialog, &M8ConfirmDialog::confirmed);
    QSignalSpy cancelled(dialog, &M8ConfirmDialog::cancelled);
    dialog->show();
    QApplication::setActiveWindow(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    ASSERT_TRUE(dialog->isAncestorOf(QApplication::focusWidget()));

    QTest::keyClick(dialog, Qt::Key_Return);
    // The keypad's Enter is a key code of its own, so it is tested apart from Return.
    QTest::keyClick(dialog, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(confirmed.count(), 2);
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_TRUE(dialog->isVisible());

    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton, {},
                      dialog->cancelButton()->bounds().center().toPoint());
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton, {},
                      dialog->confirmButton()->bounds().center().toPoint());
    EXPECT_EQ(cancelled.count(), 2);
    EXPECT_EQ(confirmed.count(), 3);

    // Closing from the window frame answers Cancel; the owner's own close() just closes.
    QCloseEvent frameClose;
    // A close from the window system is a spontaneous event, and that flag is what separates it
    // from close() here. sendEvent() would clear the flag, so the event goes through notify()
    // directly.
    QSpontaneKeyEvent::setSpontaneous(&frameClose);
    QApplication::instance()->notify(dialog, &frameClose);
    EXPECT_EQ(cancelled.count(), 3);
    EXPECT_TRUE(dialog->isVisible());
    dialog->close();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(cancelled.count(), 3);
    // Gone, it gives the keys back to the control of the owner that had them.
    EXPECT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == opener; }))
        << "the focus is on " << QApplication::focusWidget();
}

TEST_F(M8ConfirmDialogTest, AThirdAnswerACheckBoxAndReturnGivenToAnotherButton)
{
    QWidget owner;
    owner.show();
    auto *dialog = new M8ConfirmDialog("Eject M8 before quitting?", std::nullopt, "Eject and Quit",
                                       "Cancel", &owner);
    // The extra button and the check box are added before show(), so the first layout already
    // includes them.
    M8GhostButton *quit = dialog->addAlternative("Quit");
    QCheckBox *check = dialog->addCheckBox("Don't ask again");
    QSignalSpy confirmed(dialog, &M8ConfirmDialog::confirmed);
    QSignalSpy cancelled(dialog, &M8ConfirmDialog::cancelled);
    QSignalSpy alternative(dialog, &M8ConfirmDialog::alternativeChosen);
    dialog->show();

    // Cancel, the third answer, confirm, left to right; the check box above them, all inside.
    const QRectF cancel = placed(*dialog->cancelButton(), *dialog);
    const QRectF middle = placed(*quit, *dialog);
    const QRectF confirm = placed(*dialog->confirmButton(), *dialog);
    EXPECT_LT(cancel.right(), middle.left());
    EXPECT_LT(middle.right(), confirm.left());
    EXPECT_LT(check->geometry().bottom(), middle.top());
    EXPECT_TRUE(dialog->rect().contains(confirm.toRect()));
    EXPECT_TRUE(dialog->rect().contains(check->geometry()));

    QTest::mouseClick(quit, Qt::LeftButton, {}, quit->bounds().center().toPoint());
    EXPECT_EQ(alternative.count(), 1);
    EXPECT_EQ(dialog->defaultButton(), dialog->confirmButton());
    // Moving the default changes what Return answers: the same key now counts as cancelled, and
    // confirmed stays at 0.
    dialog->setDefaultButton(dialog->cancelButton());
    QTest::keyClick(dialog, Qt::Key_Return);
    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_EQ(confirmed.count(), 0);
}

TEST_F(M8ConfirmDialogTest, RendersOnBg1)
{
    M8ConfirmDialog dialog("Remove file?", std::nullopt, "Remove", "Cancel");
    dialog.show();
    // Pixel (5, 5) lies in the 24-pixel margin, clear of the title, so it shows the plain
    // background.
    const QImage image = test::rendered(dialog);
    EXPECT_TRUE(test::isColour(image.pixelColor(5, 5), Theme::current().m8Palette().bg1));
}

} // namespace
} // namespace quillo
