#include "design/components/KeyboardFocus.h"

#include "support/Wait.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace quillo {
namespace {

// An area whose controls are replaced while one of them has the focus: the focus goes back to
// the control named as the focused one, wherever it now stands, else to the same position.
TEST(KeyboardFocusTest, ReplacedControlsGetTheFocusBackByNameElseByPosition)
{
    struct Case {
        const char *focused;  // object name of the focused old control
        QStringList newNames; // the new controls in order
        const char *expected; // the new control that takes the focus
    };
    const Case cases[] = {
        {"confirm", {"changes", "cancel", "confirm"}, "confirm"}, // a control came before it
        {"", {"x", "y", "z"}, "y"},                               // no name: its position
        {"gone", {"x", "y"}, "y"},                                // name gone: its position
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.focused);
        QWidget window;
        auto *area = new QWidget(&window);
        auto *layout = new QVBoxLayout(area);
        const auto add = [&](const QString &name) {
            auto *control = new QWidget;
            control->setObjectName(name);
            control->setFocusPolicy(Qt::StrongFocus);
            layout->addWidget(control);
            return control;
        };
        add(QStringLiteral("cancel"));
        QWidget *focused = add(QString::fromLatin1(c.focused));
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, test::kEventWaitMs));
        focused->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), focused);

        const KeyboardFocus::Place place = KeyboardFocus::placeIn(*area);
        while (QLayoutItem *item = layout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const QString &name : c.newNames)
            add(name)->show();
        KeyboardFocus::restore(place);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QString::fromLatin1(c.expected));
    }
}

// A control disabled while a question over its window has the keys: its window's focus goes on
// to the next control, which has the keys once the question has gone, not to the window's first.
TEST(KeyboardFocusTest, AControlDisabledUnderAQuestionHandsItsWindowsFocusOn)
{
    struct Window : QWidget {
        bool focusNextPrevChild(bool next) override
        {
            return KeyboardFocus::focusNext(*this, next);
        }
    } window;
    auto *layout = new QVBoxLayout(&window);
    QWidget *controls[3];
    for (QWidget *&control : controls) {
        control = new QWidget;
        control->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(control);
    }
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, test::kEventWaitMs));
    controls[1]->setFocus();
    QWidget question;
    question.setFocusPolicy(Qt::StrongFocus);
    question.show();
    QApplication::setActiveWindow(&question);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&question, test::kEventWaitMs));
    question.setFocus();
    ASSERT_EQ(QApplication::focusWidget(), &question);

    controls[1]->setEnabled(false);
    EXPECT_EQ(window.focusWidget(), controls[2]);
    question.hide();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, test::kEventWaitMs));
    EXPECT_EQ(QApplication::focusWidget(), controls[2]);
}

// A modal dialog closed by Escape gives the keys back to the control that opened it, as no
// window manager may be there to do it.
TEST(KeyboardFocusTest, AModalDialogGivesTheKeysBackAsItCloses)
{
    QWidget window;
    auto *opener = new QWidget(&window);
    opener->setFocusPolicy(Qt::StrongFocus);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, test::kEventWaitMs));
    opener->setFocus(Qt::TabFocusReason);

    QDialog dialog(&window);
    QTimer::singleShot(0, &dialog, [&dialog] {
        QApplication::setActiveWindow(&dialog);
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(KeyboardFocus::runModal(dialog), QDialog::Rejected);
    EXPECT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == opener; }));
    EXPECT_EQ(QApplication::activeWindow(), &window);
}

// A window of its own, without a parent, gives the keys back as it hides to the control that had
// them as it showed, in that control's window, even when that window's focus moved meanwhile.
TEST(KeyboardFocusTest, AWindowOfItsOwnGivesTheKeysBackToTheControlThatOpenedIt)
{
    QWidget main;
    auto *layout = new QVBoxLayout(&main);
    QWidget *controls[2];
    for (QWidget *&control : controls) {
        control = new QWidget;
        control->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(control);
    }
    QWidget *opener = controls[0];
    main.show();
    QApplication::setActiveWindow(&main);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main, test::kEventWaitMs));
    opener->setFocus(Qt::TabFocusReason);

    QWidget companion;
    auto *field = new QWidget(&companion);
    field->setFocusPolicy(Qt::StrongFocus);
    KeyboardFocus::handBackOnHide(companion);
    companion.show();
    QApplication::setActiveWindow(&companion);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&companion, test::kEventWaitMs));
    field->setFocus();
    controls[1]->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), field);

    companion.hide();
    EXPECT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == opener; }));
    EXPECT_EQ(QApplication::activeWindow(), &main);
}

} // namespace
} // namespace quillo
