#include "design/AccessibleBridge.h"

#include "support/QtWarnings.h"
#include "support/ToldFocus.h"
#include "support/Wait.h"

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QStringListModel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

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
