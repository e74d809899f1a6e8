#include "design/AccessibleBridge.h"

#include "support/QtWarnings.h"
#include "support/ToldFocus.h"
#include "support/Wait.h"

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStringListModel>
#include <QTest>
#include <QTreeView>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

using namespace quillo;

namespace {

bool passes(QObject *object, QAccessible::Event type)
{
    QAccessibleEvent event(object, type);
    return accessibleBridgePasses(&event);
}

} // namespace

// The show and hide of a page's labels and buttons stay back (a page switch tells hundreds),
// those of a window, a dialog and a notification pass, and so does every other change.
TEST(AccessibleBridgeTest, OnlyTheShowOfWhatAReaderSpeaksAsItAppearsPasses)
{
    QStackedWidget pages;
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *label = new QLabel(QStringLiteral("1 CHANGE"));
    auto *button = new QPushButton(QStringLiteral("Start Backup"));
    layout->addWidget(label);
    layout->addWidget(button);
    pages.addWidget(page);
    QDialog question(&pages);

    for (QObject *inside : {static_cast<QObject *>(page), static_cast<QObject *>(label),
                            static_cast<QObject *>(button)}) {
        EXPECT_FALSE(passes(inside, QAccessible::ObjectShow)) << inside->metaObject()->className();
        EXPECT_FALSE(passes(inside, QAccessible::ObjectHide)) << inside->metaObject()->className();
    }
    for (QObject *window : {static_cast<QObject *>(&pages), static_cast<QObject *>(&question)}) {
        EXPECT_TRUE(passes(window, QAccessible::ObjectShow)) << window->metaObject()->className();
        EXPECT_TRUE(passes(window, QAccessible::ObjectHide)) << window->metaObject()->className();
    }
    pages.show();
    label->setAccessibleName(QStringLiteral("Backup successful"));
    EXPECT_TRUE(passes(label, QAccessible::NameChanged));
    EXPECT_TRUE(passes(button, QAccessible::Focus));

    // The table's elements are brought up to date before the filter hears of it.
    QAccessibleTableModelChangeEvent reset(&pages, QAccessibleTableModelChangeEvent::ModelReset);
    EXPECT_FALSE(accessibleBridgePasses(&reset));
}

// A name or description told again unchanged stays back (views that name their controls on
// every refresh told a reader hundreds of times); every change of the text passes.
TEST(AccessibleBridgeTest, ANameOrDescriptionToldAgainUnchangedStaysBack)
{
    QPushButton button;
    QLabel label;
    button.show();
    label.show();
    struct Step {
        QWidget *widget;
        QAccessible::Event type;
        QString name;
        QString description;
        bool passes;
    };
    const Step steps[] = {
        {&button, QAccessible::NameChanged, QStringLiteral("Out, dB"), {}, true},
        {&button, QAccessible::NameChanged, QStringLiteral("Out, dB"), {}, false},
        {&button, QAccessible::NameChanged, QStringLiteral("In, dB"), {}, true},
        {&button, QAccessible::NameChanged, QStringLiteral("Out, dB"), {}, true},
        // Another element of the same name is told of on its own.
        {&label, QAccessible::NameChanged, QStringLiteral("Out, dB"), {}, true},
        {&button, QAccessible::DescriptionChanged, QStringLiteral("Out, dB"),
         QStringLiteral("Restores the card."), true},
        {&button, QAccessible::DescriptionChanged, QStringLiteral("Out, dB"),
         QStringLiteral("Restores the card."), false},
        {&button, QAccessible::DescriptionChanged, QStringLiteral("Out, dB"), QString(), true},
    };
    for (const Step &step : steps) {
        step.widget->setAccessibleName(step.name);
        step.widget->setAccessibleDescription(step.description);
        EXPECT_EQ(passes(step.widget, step.type), step.passes)
            << step.name.toStdString() << " / " << step.description.toStdString();
    }
}

// A control made and not shown yet is named step by step as it is built: its names and
// descriptions stay back until it shows (a window before its first show, a row added to a shown
// list until its show comes), and the last one is the one a reader meets it with. A control shown
// once is told of its changes, hidden again or not.
TEST(AccessibleBridgeTest, AControlNotShownYetIsToldNothing)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *label = new QLabel;
    layout->addWidget(label);
    label->setAccessibleName(QStringLiteral("Slices"));
    EXPECT_FALSE(passes(label, QAccessible::NameChanged)) << "in a window not shown yet";
    window.show();
    EXPECT_FALSE(passes(label, QAccessible::NameChanged)) << "the name it showed with";
    label->setAccessibleName(QStringLiteral("8 slices"));
    EXPECT_TRUE(passes(label, QAccessible::NameChanged));

    auto *row = new QWidget(&window);
    auto *reset = new QPushButton(row);
    layout->addWidget(row);
    for (const QString &name : {QStringLiteral("RESET"), QStringLiteral("Reset slice 2")}) {
        reset->setAccessibleName(name);
        EXPECT_FALSE(passes(reset, QAccessible::NameChanged)) << "before the row's show";
    }
    reset->setAccessibleDescription(QStringLiteral("Back to the slice as cut"));
    EXPECT_FALSE(passes(reset, QAccessible::DescriptionChanged));
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(reset->isVisible());
    EXPECT_FALSE(passes(reset, QAccessible::NameChanged)) << "the name it showed with";
    reset->setAccessibleName(QStringLiteral("Reset slice 3"));
    EXPECT_TRUE(passes(reset, QAccessible::NameChanged));

    // Hidden once shown, by itself or with its row: a reader may hold the name it had.
    reset->hide();
    reset->setAccessibleName(QStringLiteral("Reset slice 4"));
    EXPECT_TRUE(passes(reset, QAccessible::NameChanged));
    reset->show();
    row->hide();
    reset->setAccessibleName(QStringLiteral("Reset slice 5"));
    EXPECT_TRUE(passes(reset, QAccessible::NameChanged));
}

// Qt's warnings of a screen reader late or gone go to the debug output; every other warning goes
// on as before, Qt's bridge's own among them and a reader's text anywhere but at the start.
TEST(AccessibleBridgeTest, AWarningOfAReaderLateOrGoneIsNoWarning)
{
    installAccessibleBridgeFilters();
    // As Qt 6.4's bridge words them.
    const QString lateOrGone[] = {
        QStringLiteral("QSpiApplication::keyEventError  \"org.freedesktop.DBus.Error.NoReply\" "
                       "\"Did not receive a reply.\""),
        QStringLiteral(
            "QSpiApplication::keyEventError  "
            "\"org.freedesktop.DBus.Error.ServiceUnknown\" "
            "\"The name org.a11y.atspi.Registry was not provided by any .service files\""),
        QStringLiteral("QSpiApplication::notifyKeyboardListenerCallback with no queued key called"),
    };
    for (const QString &warning : lateOrGone)
        qWarning("%s", qPrintable(warning));

    const QStringList others = {
        QStringLiteral("QSpiApplication::other"),
        QStringLiteral("Accessibility encountered a DBus error: QDBusError(\"\", \"\")"),
        QStringLiteral("WARNING Qt AtSpiAdaptor: Accessible invalid: "),
        QStringLiteral("Sent: QSpiApplication::notifyKeyboardListenerCallback with no queued key "
                       "called"),
    };
    const test::ExpectedQtWarnings expected(others);
    for (const QString &warning : others)
        qWarning("%s", qPrintable(warning));
}

// A list that tells its focus as its current row's: the row's focus is told once as the list
// takes the focus, and Qt's own of the list stays back; a focus event that names a child, or one
// of a list without a current row, passes as it is.
TEST(AccessibleBridgeTest, AListsFocusIsToldAsItsCurrentRowsOnce)
{
    QStringListModel model({QStringLiteral("Added, a.wav"), QStringLiteral("Deleted, b.wav")});
    QWidget window;
    auto *before = new QPushButton(QStringLiteral("Before"), &window);
    auto *list = new QListView(&window);
    list->move(0, 40);
    list->setModel(&model);
    tellFocusOnChild(
        *list, [list] { return list->currentIndex().isValid() ? list->currentIndex().row() : -1; });
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    before->setFocus(Qt::TabFocusReason);

    test::ToldFocus told;
    list->setFocus(Qt::TabFocusReason); // Qt makes the first row current as the list takes it
    ASSERT_TRUE(test::waitUntil([&] { return !told.rows.isEmpty(); }));
    QCoreApplication::processEvents(); // a turn for a second telling to come in
    EXPECT_EQ(told.rows, QStringList{"Added, a.wav"});
    EXPECT_FALSE(passes(list, QAccessible::Focus)) << "Qt's own, told as the row's";
    QAccessibleEvent onRow(list, QAccessible::Focus);
    onRow.setChild(1);
    EXPECT_TRUE(accessibleBridgePasses(&onRow));
    EXPECT_TRUE(passes(before, QAccessible::Focus));

    list->setCurrentIndex({});
    EXPECT_TRUE(passes(list, QAccessible::Focus)) << "no row: the list's own";
}

namespace {

// The names a reader is told the focus lands on, by a SettledFocus of its own.
struct SettledNames {
    QStringList told;
    SettledFocus settled{[this](QAccessibleEvent &event) {
        QAccessibleInterface *element = event.accessibleInterface();
        told << (element ? element->text(QAccessible::Name) : QStringLiteral("?"));
    }};

    void hold(QObject *object, int child = -1)
    {
        QAccessibleEvent event(object, QAccessible::Focus);
        event.setChild(child);
        settled.hold(event);
    }
};

// Runs the events posted so far and those they post in turn, a few turns deep.
void runTurns()
{
    bool ran = false;
    QObject context;
    std::function<void(int)> post = [&](int left) {
        QMetaObject::invokeMethod(
            &context, [&, left] { left == 0 ? void(ran = true) : post(left - 1); },
            Qt::QueuedConnection);
    };
    post(3);
    ASSERT_TRUE(test::waitUntil([&] { return ran; }));
}

} // namespace

// Of the focus events of one turn a reader is told the last alone, once the turn has run: not
// the controls the focus passed through, nor one hidden or dropped meanwhile, nor the element
// it was told last again.
TEST(AccessibleBridgeTest, AReaderIsToldWhereTheFocusSettles)
{
    QStringListModel model({QStringLiteral("Added, a.wav"), QStringLiteral("Deleted, b.wav")});
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    auto *done = new QPushButton(QStringLiteral("Done"));
    auto *list = new QListView;
    list->setModel(&model);
    for (QWidget *widget : {static_cast<QWidget *>(cancel), static_cast<QWidget *>(done),
                            static_cast<QWidget *>(list)})
        layout->addWidget(widget);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    struct Case {
        const char *what;
        std::function<void(SettledNames &)> turn;
        QStringList told;
    };
    const Case cases[] = {
        {"through a button to another",
         [&](SettledNames &s) {
             s.hold(cancel);
             s.hold(done);
         },
         {"Done"}},
        {"through the list to its row",
         [&](SettledNames &s) {
             s.hold(list);
             s.hold(list, 1);
         },
         {"Deleted, b.wav"}},
        {"to a list, on its current row",
         [&](SettledNames &s) {
             list->setCurrentIndex(model.index(0, 0));
             s.hold(list);
         },
         {"Added, a.wav"}},
        {"to a label hidden in the same turn",
         [&](SettledNames &s) {
             auto *label = new QLabel(QStringLiteral("Restore log"), &window);
             label->show();
             s.hold(done);
             s.hold(label);
             label->hide();
         },
         {}},
        {"to a label dropped in the same turn",
         [&](SettledNames &s) {
             auto *label = new QLabel(QStringLiteral("Restore log"), &window);
             label->show();
             s.hold(label);
             delete label;
         },
         {}},
        {"away and back in the same turn",
         [&](SettledNames &s) {
             s.hold(done);
             runTurns();
             s.told.clear();
             s.hold(cancel);
             s.hold(done);
         },
         {}},
        {"again once the keys had left every control",
         [&](SettledNames &s) {
             done->setFocus(Qt::TabFocusReason);
             s.hold(done);
             runTurns();
             s.told.clear();
             done->clearFocus();
             done->setFocus(Qt::ActiveWindowFocusReason);
             s.hold(done);
         },
         {"Done"}},
        {"past a list hidden in the same turn, back to where the keys are",
         [&](SettledNames &s) {
             cancel->setFocus(Qt::TabFocusReason);
             s.hold(cancel);
             s.hold(list, 0);
             list->hide();
         },
         {"Cancel"}},
    };
    for (const Case &each : cases) {
        SettledNames names;
        each.turn(names);
        runTurns();
        EXPECT_EQ(names.told, each.told) << each.what;
    }
}

namespace {

// The events a reader is told, in order ("focus Name", "caret Name"), by a SettledFocus of its
// own.
struct SettledEvents {
    QStringList told;
    SettledFocus settled{[this](QAccessibleEvent &event) {
        QAccessibleInterface *element = event.accessibleInterface();
        const QString name = element ? element->text(QAccessible::Name) : QStringLiteral("?");
        switch (event.type()) {
        case QAccessible::Focus:
            told << QStringLiteral("focus ") + name;
            break;
        case QAccessible::TextCaretMoved:
            told << QStringLiteral("caret %1 at %2")
                        .arg(name)
                        .arg(static_cast<QAccessibleTextCursorEvent &>(event).cursorPosition());
            break;
        case QAccessible::TextSelectionChanged:
            told << QStringLiteral("selection ") + name;
            break;
        case QAccessible::NameChanged:
            told << QStringLiteral("name ") + name;
            break;
        default:
            told << QStringLiteral("other ") + name;
        }
    }};

    void focus(QObject *object)
    {
        QAccessibleEvent event(object, QAccessible::Focus);
        settled.hold(event);
    }
    void caret(QObject *object, int at)
    {
        QAccessibleTextCursorEvent event(object, at);
        settled.pass(event);
    }
    void selection(QObject *object)
    {
        QAccessibleTextSelectionEvent event(object, 0, 0);
        settled.pass(event);
    }
    void named(QObject *object)
    {
        QAccessibleEvent event(object, QAccessible::NameChanged);
        settled.pass(event);
    }
};

} // namespace

// A reader gets the events in the order they came, and no text, caret or selection event of a
// control before the focus on it: a field entered by Tab tells its selection and caret as it
// takes the focus, before Qt tells the focus, and they wait for it; what comes after a focus
// held waits with it. The caret of a field the reader knows has the focus is told at once.
TEST(AccessibleBridgeTest, AFieldsCaretIsToldAfterTheFocusOnIt)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *done = new QPushButton(QStringLiteral("Done"));
    auto *field = new QLineEdit;
    field->setAccessibleName(QStringLiteral("Name"));
    auto *status = new QLabel(QStringLiteral("Ready"));
    QStringListModel model({QStringLiteral("Added, a.wav"), QStringLiteral("Deleted, b.wav")});
    auto *list = new QListView;
    list->setModel(&model);
    for (QWidget *widget : {static_cast<QWidget *>(done), static_cast<QWidget *>(field),
                            static_cast<QWidget *>(status), static_cast<QWidget *>(list)})
        layout->addWidget(widget);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    struct Case {
        const char *what;
        std::function<void(SettledEvents &)> turn;
        QStringList atOnce; // told before the turn has run
        QStringList told;   // then
    };
    const auto enterByTab = [&](SettledEvents &s) {
        done->setFocus(Qt::TabFocusReason);
        s.focus(done);
        runTurns();
        s.told.clear();
        field->setFocus(Qt::TabFocusReason);
    };
    const Case cases[] = {
        {"a field entered by Tab, its caret told as it takes the focus",
         [&](SettledEvents &s) {
             enterByTab(s);
             s.selection(field);
             s.caret(field, 0);
             s.focus(field);
         },
         {},
         {"focus Name", "selection Name", "caret Name at 0"}},
        {"the caret after the focus in the same turn",
         [&](SettledEvents &s) {
             enterByTab(s);
             s.focus(field);
             s.caret(field, 0);
         },
         {},
         {"focus Name", "caret Name at 0"}},
        {"what comes after a focus held waits with it, in order",
         [&](SettledEvents &s) {
             field->setFocus(Qt::TabFocusReason);
             s.focus(field);
             s.named(status);
             s.caret(field, 0);
             s.caret(field, 1);
         },
         {},
         {"focus Name", "name Ready", "caret Name at 0", "caret Name at 1"}},
        {"typing in a field the reader knows has the focus",
         [&](SettledEvents &s) {
             field->setFocus(Qt::TabFocusReason);
             s.focus(field);
             runTurns();
             s.told.clear();
             s.caret(field, 1);
             s.named(status);
         },
         {"caret Name at 1", "name Ready"},
         {"caret Name at 1", "name Ready"}},
        {"an event of an element gone while it waited",
         [&](SettledEvents &s) {
             auto *label = new QLabel(QStringLiteral("Gone"), &window);
             s.focus(done);
             s.named(label);
             delete label;
             s.named(status);
         },
         {},
         {"focus Done", "name Ready"}},
        {"an event of a row gone while it waited",
         [&](SettledEvents &s) {
             s.focus(done);
             QAccessibleEvent added(list, QAccessible::SelectionAdd);
             added.setChild(1);
             s.settled.pass(added);
             model.removeRows(1, 1);
         },
         {},
         {"focus Done"}},
    };
    for (const Case &each : cases) {
        SettledEvents events;
        each.turn(events);
        EXPECT_EQ(events.told, each.atOnce) << each.what;
        runTurns();
        EXPECT_EQ(events.told, each.told) << each.what;
    }
}

// A page switch hides the page with the focus: Qt hands it to the next control before the view
// gives it to its list, and a reader hears the list's row alone.
TEST(AccessibleBridgeTest, APageSwitchTellsTheFocusOnceWhereTheViewPutsIt)
{
    QStringListModel model({QStringLiteral("Sets"), QStringLiteral("DRUMS")});
    QStackedWidget pages;
    auto *first = new QWidget;
    auto *firstLayout = new QVBoxLayout(first);
    auto *run = new QPushButton(QStringLiteral("Run Backup"));
    auto *label = new QPushButton(QStringLiteral("Edit label"));
    firstLayout->addWidget(run);
    firstLayout->addWidget(label);
    auto *second = new QWidget;
    auto *secondLayout = new QVBoxLayout(second);
    auto *heading = new QPushButton(QStringLiteral("Sets heading"));
    auto *list = new QListView;
    list->setModel(&model);
    secondLayout->addWidget(heading);
    secondLayout->addWidget(list);
    pages.addWidget(first);
    pages.addWidget(second);
    pages.show();
    QApplication::setActiveWindow(&pages);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&pages));
    run->setFocus(Qt::TabFocusReason);

    SettledNames names;
    QWidgetList passed;
    QObject context;
    // Qt's own focus events, as its bridge hears them.
    QObject::connect(qApp, &QApplication::focusChanged, &context, [&](QWidget *, QWidget *now) {
        if (now) {
            passed << now;
            names.hold(now);
        }
    });
    pages.setCurrentIndex(1);
    list->setFocus(Qt::OtherFocusReason);
    list->setCurrentIndex(model.index(1, 0));
    names.hold(list, 1);
    runTurns();
    EXPECT_GT(passed.size(), 1) << "the focus went straight to the list";
    EXPECT_EQ(names.told, QStringList{"DRUMS"});
}

// Nothing inside an item view that the view does not list (its viewport, its scroll bars and
// their containers, a widget over its rows) is told of: a reader would look for it among the
// view's rows, and Qt's table warns it has no such child. What is told, a reader finds among
// its parent's children.
TEST(AccessibleBridgeTest, NothingAnItemViewDoesNotListIsToldOf)
{
    QStringList rows;
    for (int row = 0; row < 60; ++row)
        rows << QStringLiteral("row %1").arg(row);
    QStringListModel model(rows);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *list = new QListView;
    auto *tree = new QTreeView;
    for (QAbstractItemView *view :
         {static_cast<QAbstractItemView *>(list), static_cast<QAbstractItemView *>(tree)}) {
        view->setModel(&model);
        view->setFixedSize(120, 80);
        layout->addWidget(view);
        new QLabel(QStringLiteral("No files"), view->viewport());
        // A window of its own, which a reader finds as one.
        (new QMenu(view))->addAction(QStringLiteral("Copy to GROOVEBOX"));
    }
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(list->verticalScrollBar()->isVisible());

    int told = 0;
    for (QAbstractItemView *view :
         {static_cast<QAbstractItemView *>(list), static_cast<QAbstractItemView *>(tree)}) {
        QList<QObject *> all{view};
        for (QWidget *inside : view->findChildren<QWidget *>())
            all << inside;
        for (QObject *object : std::as_const(all)) {
            static_cast<QWidget *>(object)->setAccessibleName(QStringLiteral("named"));
            QAccessibleEvent focus(object, QAccessible::Focus);
            QAccessibleEvent named(object, QAccessible::NameChanged);
            QAccessibleEvent created(object, QAccessible::ObjectCreated);
            QAccessibleStateChangeEvent state(object, QAccessible::State());
            QAccessibleValueChangeEvent value(object, 1);
            for (QAccessibleEvent *event :
                 {&focus, &named, &created, static_cast<QAccessibleEvent *>(&state),
                  static_cast<QAccessibleEvent *>(&value)}) {
                if (!accessibleBridgePasses(event))
                    continue;
                // A window (the view's menu) is the application's.
                if (static_cast<QWidget *>(object)->isWindow())
                    continue;
                EXPECT_EQ(object, view)
                    << object->metaObject()->className() << " " << event->type();
                QAccessibleInterface *element = event->accessibleInterface();
                ASSERT_NE(element, nullptr);
                if (QAccessibleInterface *parent = element->parent()) {
                    EXPECT_GE(parent->indexOfChild(element), 0);
                }
                ++told;
            }
        }
    }
    EXPECT_GT(told, 0) << "nothing of the views themselves is told";
    QMenu *menu = list->findChild<QMenu *>();
    menu->popup(QPoint());
    QAccessibleEvent item(menu, QAccessible::Focus);
    item.setChild(0);
    EXPECT_TRUE(accessibleBridgePasses(&item)) << "the item of the list's menu";
    QAccessibleEvent row(list, QAccessible::Focus);
    row.setChild(3);
    EXPECT_TRUE(accessibleBridgePasses(&row));
}
