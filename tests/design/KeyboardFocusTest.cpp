#include "design/components/KeyboardFocus.h"

#include "support/Wait.h"

#include <QAccessible>
#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStringListModel>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace quillo {
namespace {

// Which keys are a text field's own: what it types, deletes, pastes and undoes with unless it is
// read-only, what moves its caret or copies while the keyboard may select in it, and the line
// keys of a field of more lines; never Tab, Escape or a command key no field uses.
TEST(KeyboardFocusTest, ATextFieldTakesTheKeysItEditsWith)
{
    QLineEdit line;
    QLineEdit readOnlyLine;
    readOnlyLine.setReadOnly(true);
    QPlainTextEdit text;
    QPlainTextEdit readOnlyText;
    readOnlyText.setReadOnly(true);
    readOnlyText.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QPlainTextEdit shownText; // a log: read-only and not selectable by the keyboard
    shownText.setReadOnly(true);
    shownText.setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPushButton button;
    const QWidget *widgets[] = {&line, &readOnlyLine, &text, &readOnlyText, &shownText, &button};
    struct Case {
        const char *what;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        const char *takes; // per widget above: Y or N
    };
    const Case cases[] = {
        {"a letter", Qt::Key_A, Qt::NoModifier, "a", "YNYNNN"},
        {"Shift+letter", Qt::Key_A, Qt::ShiftModifier, "A", "YNYNNN"},
        {"Ctrl+Backspace", Qt::Key_Backspace, Qt::ControlModifier, {}, "YNYNNN"},
        {"Ctrl+V", Qt::Key_V, Qt::ControlModifier, {}, "YNYNNN"},
        {"Ctrl+Z", Qt::Key_Z, Qt::ControlModifier, {}, "YNYNNN"},
        {"Ctrl+C", Qt::Key_C, Qt::ControlModifier, {}, "YYYYNN"},
        {"Ctrl+A", Qt::Key_A, Qt::ControlModifier, {}, "YYYYNN"},
        {"Shift+End", Qt::Key_End, Qt::ShiftModifier, {}, "YYYYNN"},
        {"Up", Qt::Key_Up, Qt::NoModifier, {}, "NNYYNN"},
        {"Return", Qt::Key_Return, Qt::NoModifier, "\r", "NNYNNN"},
        {"Tab", Qt::Key_Tab, Qt::NoModifier, "\t", "NNNNNN"},
        {"Escape", Qt::Key_Escape, Qt::NoModifier, {}, "NNNNNN"},
        {"Ctrl+Q", Qt::Key_Q, Qt::ControlModifier, {}, "NNNNNN"},
        {"Ctrl+R", Qt::Key_R, Qt::ControlModifier, {}, "NNNNNN"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QKeyEvent key(QEvent::ShortcutOverride, c.key, c.modifiers, c.text);
        QString takes;
        for (const QWidget *widget : widgets)
            takes += KeyboardFocus::fieldEditsWith(widget, key) ? u'Y' : u'N';
        EXPECT_EQ(takes, QString::fromLatin1(c.takes));
    }
    EXPECT_FALSE(KeyboardFocus::fieldEditsWith(
        nullptr, QKeyEvent(QEvent::ShortcutOverride, Qt::Key_A, Qt::NoModifier, "a")));
}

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

// A list's current row reads focused to a reader only while the list has the keys: Tab to the
// button beside it, or another window taking the keys, leaves the list without a current row
// (its selection stays), and the same row is current again as the list takes the keys back.
TEST(KeyboardFocusTest, AListsRowReadsFocusedOnlyWhileTheListHasTheKeys)
{
    KeyboardFocus::keepCurrentRowsWithTheKeys();
    QStringListModel model({QStringLiteral("Added, a.wav"), QStringLiteral("Deleted, b.wav")});
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *list = new QListView;
    list->setModel(&model);
    auto *back = new QPushButton(QStringLiteral("Back"));
    layout->addWidget(list);
    layout->addWidget(back);
    QWidget other;
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    list->setFocus(Qt::TabFocusReason);
    list->setCurrentIndex(model.index(1, 0));
    QAccessibleInterface *element = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(element, nullptr);
    // The rows reading focused, by name.
    const auto focusedRows = [&] {
        QStringList rows;
        for (int i = 0; i < element->childCount(); ++i)
            if (QAccessibleInterface *row = element->child(i); row && row->state().focused)
                rows << row->text(QAccessible::Name);
        return rows;
    };
    const QStringList current{QStringLiteral("Deleted, b.wav")};
    ASSERT_EQ(focusedRows(), current);

    struct Case {
        const char *what;
        std::function<void()> away;
        std::function<void()> back;
    };
    const Case cases[] = {
        {"Tab to the button beside it", [&] { back->setFocus(Qt::TabFocusReason); },
         [&] { list->setFocus(Qt::BacktabFocusReason); }},
        {"another window active",
         [&] {
             other.show();
             QApplication::setActiveWindow(&other);
         },
         [&] {
             other.hide();
             QApplication::setActiveWindow(&window);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.away();
        ASSERT_TRUE(test::waitUntil([&] { return !KeyboardFocus::holdsKeys(*list); }));
        EXPECT_EQ(focusedRows(), QStringList());
        EXPECT_TRUE(list->selectionModel()->isSelected(model.index(1, 0)));
        c.back();
        ASSERT_TRUE(test::waitUntil([&] { return KeyboardFocus::holdsKeys(*list); }));
        EXPECT_EQ(list->currentIndex(), model.index(1, 0));
        EXPECT_EQ(focusedRows(), current);
    }
}

// A widget retired as a new one replaces it (a step) hides at once and stays until the next one
// is retired in its place: a reader told of it a moment ago still finds it.
TEST(KeyboardFocusTest, ARetiredWidgetStaysHiddenUntilTheNextIsRetired)
{
    QWidget window;
    QPointer<QWidget> kept;
    QPointer<QWidget> first = new QWidget(&window);
    QPointer<QWidget> second = new QWidget(&window);
    window.show();
    KeyboardFocus::retire(kept, first);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isHidden());
    EXPECT_EQ(kept, first);
    KeyboardFocus::retire(kept, second);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first) << "gone once the next is replaced";
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->isHidden());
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
