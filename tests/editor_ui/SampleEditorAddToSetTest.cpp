/*
 * Checks the ADD TO SET control of the sample editor's footer, from the rows of its list to the
 * message shown after a pick. The first tests call its static functions for rows, selection and
 * help text without opening an editor. The others open a real editor after the fixture has
 * installed hooks that only record a call and keep its reply. A test clicks a row, looks at what
 * was recorded, then calls the reply itself and reads the footer's status. The hooks are installed
 * globally, so they have to be in place before an editor is presented and are taken out again when
 * the fixture goes.
 */
#include "editor/ui/SampleEditorAddToSet.h"

#include "browse/SampleSetStore.h"
#include "cardui/SetNameSheet.h"
#include "design/components/M8DropdownButton.h"
#include "design/components/M8DropdownList.h"
#include "design/components/M8FieldFrame.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8PrimaryButton.h"
#include "design/components/M8TextField.h"
#include "editor/ui/SampleEditorFooter.h"
#include "editor/ui/SampleEditorSheet.h"
#include "editor/ui/waveform/SampleEditorWaveform.h"
#include "support/Wait.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include "EditorUiFixture.h"
#include <gtest/gtest.h>

namespace quillo {
namespace {

using test::waitUntil;

void clickMiddle(QWidget *widget)
{
    // A failed ASSERT returns from this helper only; the calling test runs on and fails again at
    // its next check.
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

QStringList labels(const M8MenuOptions &options)
{
    // Keeps the order of the options, so a comparison with the result checks the order of the rows
    // as well as their text.
    QStringList made;
    for (const M8MenuOption &option : options)
        made << option.label;
    return made;
}

TEST(SampleEditorAddToSetChoices, SetsByPathTheTargetMarkedThenNewSet)
{
    SampleSetStore store;
    EXPECT_EQ(labels(SampleEditorAddToSet::menuOptions(store.sets(), store.targetID())),
              QStringList{"NEW SET…"});
    EXPECT_EQ(SampleEditorAddToSet::selection(store.targetID()), EditorSetChoice::newSet());

    // The result is dereferenced at once: these names are expected to be accepted, and the ids are
    // needed as parents and for the comparisons below.
    const QUuid drums = *store.createSet(QStringLiteral("Drums"), std::nullopt);
    const QUuid kicks = *store.createSet(QStringLiteral("Kicks"), drums);
    const QUuid bass = *store.createSet(QStringLiteral("Bass"), std::nullopt);
    // Created last but nested under Kicks, so it has to be listed before BASS. That shows the rows
    // follow the tree of sets and not the order of creation.
    const QUuid deep = *store.createSet(QStringLiteral("808s"), kicks);
    store.setTarget(kicks);
    const M8MenuOptions options = SampleEditorAddToSet::menuOptions(store.sets(), store.targetID());
    EXPECT_EQ(labels(options), (QStringList{"DRUMS", "DRUMS › KICKS  ● TARGET",
                                            "DRUMS › KICKS › 808S", "BASS", "NEW SET…"}));
    // A reader hears the mark in words.
    QStringList spoken;
    for (const M8MenuOption &option : options)
        spoken << option.spokenLabel();
    EXPECT_EQ(spoken, (QStringList{"DRUMS", "DRUMS › KICKS, target", "DRUMS › KICKS › 808S", "BASS",
                                   "NEW SET…"}));
    // In the order of the rows, not of creation: deep was made after bass but stands at index 2.
    // Row i must carry ids[i]; the fifth row, NEW SET…, has no id and is checked after the loop.
    const QList<QUuid> ids{drums, kicks, deep, bass};
    for (int i = 0; i < ids.size(); ++i)
        EXPECT_EQ(EditorSetChoice::fromValue(options[i].value), EditorSetChoice::set(ids[i]));
    EXPECT_EQ(EditorSetChoice::fromValue(options.last().value), EditorSetChoice::newSet());
    EXPECT_EQ(SampleEditorAddToSet::selection(store.targetID()), EditorSetChoice::set(kicks));
}

TEST(SampleEditorAddToSetChoices, HelpSaysWhyTheButtonIsOff)
{
    // Where both reasons apply, the app's cache wins over the load error, as the third case shows:
    // its help is kInAppCacheHelp and not "BAD FILE".
    const struct {
        const char *name;
        bool inAppCache;
        // Without a value the sets were read. An empty string is still an error, only one with no
        // text, and gets the stock sentence of the last case.
        std::optional<QString> loadError;
        QString help;
        bool enabled;
    } cases[] = {
        {"a plain file", false, std::nullopt, SampleEditorAddToSet::kHelp, true},
        {"a render", true, std::nullopt, SampleEditorAddToSet::kInAppCacheHelp, false},
        {"a render, sets unreadable", true, QStringLiteral("BAD FILE"),
         SampleEditorAddToSet::kInAppCacheHelp, false},
        {"sets unreadable", false, QStringLiteral("BAD FILE"), QStringLiteral("BAD FILE"), false},
        {"sets unreadable, no text", false, QString(), QStringLiteral("SETS COULD NOT BE READ"),
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as the opposite of the expected answer, so the check below fails if helpText
        // leaves the flag unwritten.
        bool enabled = !c.enabled;
        EXPECT_EQ(SampleEditorAddToSet::helpText(c.inAppCache, c.loadError, &enabled), c.help);
        EXPECT_EQ(enabled, c.enabled);
    }
}

// The footer of a real editor over hooks that record their calls and answer when told.
class SampleEditorAddToSetTest : public test::EditorUiFixture
{
protected:
    // One recorded call of a hook. The reply is kept and not called, so a test can look at the
    // state before the answer and choose when it arrives, even after the editor has closed.
    struct Call {
        QString what; // the set id, or the new set's name
        QString url;
        EditorSetActions::Reply reply;
    };

    // Drums is the only set and the target, so in a test that adds no sets row 0 is DRUMS and row
    // 1 is NEW SET…. The hooks capture this and write to the lists below.
    SampleEditorAddToSetTest()
    {
        drums = *store.createSet(QStringLiteral("Drums"), std::nullopt);
        store.setTarget(drums);
        EditorSetActions actions;
        actions.store = &store;
        // Looks the path up at the time of the call, so a test can still insert one after the
        // hooks were installed, as long as it does so before it presents the file.
        actions.isInAppCache = [this](const QString &url) { return inAppCache.contains(url); };
        actions.add = [this](const QUuid &id, const QString &url, EditorSetActions::Reply reply) {
            added.append({id.toString(), url, std::move(reply)});
        };
        actions.create = [this](const QString &name, const QString &url,
                                EditorSetActions::Reply reply) {
            created.append({name, url, std::move(reply)});
        };
        SampleEditorAddToSet::installActions(actions);
    }
    // The installed hooks hold this and a pointer to store. The destructor's body runs before the
    // members are destroyed, so the hooks are gone before what they point to.
    ~SampleEditorAddToSetTest() override { SampleEditorAddToSet::installActions(std::nullopt); }

    // Looked up afresh on each call, because closing the editor takes the control with it. Null
    // both when no sheet is open and when the footer was built without the control.
    SampleEditorAddToSet *control() const
    {
        SampleEditorSheet *sheet = controller.sheet();
        return sheet ? sheet->footer()->findChild<SampleEditorAddToSet *>() : nullptr;
    }
    // Unlike control(), this needs an open sheet: it dereferences the sheet unchecked.
    SampleEditorFooter *footer() const { return controller.sheet()->footer(); }

    // Opens the list by a click on ADD TO SET and clicks its row `row`.
    void pickRow(int row)
    {
        // The button toggles, so the list must be closed when pickRow is called; with an open list
        // this click would close it and the check for null below would fail. Rows count from 0.
        QTest::mouseClick(control()->button(), Qt::LeftButton);
        M8DropdownList *list = control()->list();
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(waitUntil([&] { return list->isVisible(); }));
        QTest::mouseClick(list, Qt::LeftButton, {},
                          M8DropdownList::rowRect(row, list->width()).center().toPoint());
        drain();
    }

    SampleSetStore store;
    QUuid drums;
    QSet<QString> inAppCache;
    QList<Call> added;
    QList<Call> created;
};

TEST_F(SampleEditorAddToSetTest, APickAddsTheFileAndTheAnswerShowsForThreeSeconds)
{
    const QString file = writeTone(QStringLiteral("kick.wav"));
    presentLoaded(file);
    ASSERT_NE(control(), nullptr);
    EXPECT_TRUE(control()->button()->isEnabled());
    EXPECT_EQ(control()->button()->toolTip(), SampleEditorAddToSet::kHelp);
    EXPECT_EQ(control()->button()->label(), QStringLiteral("ADD TO SET"));

    QTest::mouseClick(control()->button(), Qt::LeftButton);
    ASSERT_NE(control()->list(), nullptr);
    // The list's window is one assistive technology lists, named as the button.
    QAccessibleInterface *window =
        QAccessible::queryAccessibleInterface(control()->list()->window());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->text(QAccessible::Name), SampleEditorAddToSet::kTitle);
    // indexOfChild gives -1 for an object that is not a child, so 0 or more means the application
    // itself lists the window.
    EXPECT_GE(QAccessible::queryAccessibleInterface(qApp)->indexOfChild(window), 0);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(control()->list())->text(QAccessible::Name),
              QStringLiteral("Sets"));
    EXPECT_EQ(labels(control()->list()->options()), (QStringList{"DRUMS  ● TARGET", "NEW SET…"}));
    EXPECT_EQ(control()->list()->selection(), EditorSetChoice::set(drums).value());
    EXPECT_GE(control()->list()->minWidth(), 220);
    // A set made meanwhile shows in the open list.
    store.createSet(QStringLiteral("Bass"), std::nullopt);
    EXPECT_EQ(labels(control()->list()->options()),
              (QStringList{"DRUMS  ● TARGET", "BASS", "NEW SET…"}));
    QTest::mouseClick(control()->button(), Qt::LeftButton);
    EXPECT_EQ(control()->list(), nullptr) << "a second click closes the list";

    // Opens the list again, which works only because the second click above has closed it. Row 0
    // is still DRUMS, as BASS was added after it.
    pickRow(0);
    EXPECT_EQ(control()->list(), nullptr);
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added[0].what, drums.toString());
    EXPECT_EQ(added[0].url, file);
    // The pick has reached the hook but nobody has replied, so the message must not be there: it
    // has to come from the reply and not from the click.
    EXPECT_NE(footer()->currentStatus().text, QStringLiteral("ADDED TO DRUMS")) << "not yet";

    added[0].reply(QStringLiteral("ADDED TO DRUMS"));
    EXPECT_EQ(footer()->currentStatus().text, QStringLiteral("ADDED TO DRUMS"));
    // Brackets the three seconds: at 2999 ms after the reply the message still stands, and 2 ms
    // later, at 3001 ms, it has gone.
    clock.advance(std::chrono::milliseconds(2999));
    EXPECT_EQ(footer()->currentStatus().text, QStringLiteral("ADDED TO DRUMS"));
    clock.advance(std::chrono::milliseconds(2));
    EXPECT_NE(footer()->currentStatus().text, QStringLiteral("ADDED TO DRUMS"));
}

TEST_F(SampleEditorAddToSetTest, NewSetAsksForANameAndCancelStartsNothing)
{
    const QString file = writeTone(QStringLiteral("snare.wav"));
    presentLoaded(file);
    ASSERT_NE(control(), nullptr);

    // Drums is the only set here, so row 1 is NEW SET….
    pickRow(1);
    SetNameSheet *sheet = control()->newSetSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(waitUntil([&] { return sheet->isVisible(); }));
    EXPECT_EQ(sheet->title(), QStringLiteral("New Set"));
    EXPECT_TRUE(sheet->name().isEmpty());
    EXPECT_EQ(sheet->confirmButton()->title(), QStringLiteral("Create"));
    // Named by its label, not by the example its prompt gives; so is the frame around it.
    for (QWidget *part : {static_cast<QWidget *>(sheet->field()->field()->input()),
                          static_cast<QWidget *>(sheet->field()->field())})
        EXPECT_EQ(QAccessible::queryAccessibleInterface(part)->text(QAccessible::Name),
                  QStringLiteral("Name"));
    clickMiddle(sheet->cancelButtonWidget());
    drain();
    EXPECT_EQ(control()->newSetSheet(), nullptr);
    EXPECT_TRUE(created.isEmpty());
    EXPECT_TRUE(added.isEmpty());

    pickRow(1);
    // Fetched again: the sheet from the first round was cancelled, and the old pointer must not be
    // used any more.
    sheet = control()->newSetSheet();
    ASSERT_NE(sheet, nullptr);
    // Typed with a space on either side; the hook must receive "Snares", so the name is trimmed
    // before it is handed on.
    QTest::keyClicks(sheet->field()->field()->input(), QStringLiteral(" Snares "));
    clickMiddle(sheet->confirmButton());
    drain();
    EXPECT_EQ(control()->newSetSheet(), nullptr);
    ASSERT_EQ(created.size(), 1);
    EXPECT_EQ(created[0].what, QStringLiteral("Snares"));
    EXPECT_EQ(created[0].url, file);
    created[0].reply(QStringLiteral("ADDED TO SNARES"));
    EXPECT_EQ(footer()->currentStatus().text, QStringLiteral("ADDED TO SNARES"));
}

// Escape on the list puts the focus back on ADD TO SET, whether a key or a click opened it: the
// waveform, which claims the keyboard when the editor's window is activated, leaves it there when
// the window comes back from the list. A screen reader reads ADD TO SET as focused.
TEST_F(SampleEditorAddToSetTest, EscapeOnTheListPutsTheFocusBackOnAddToSet)
{
    presentLoaded(writeTone(QStringLiteral("hat.wav")));
    ASSERT_NE(control(), nullptr);
    QWidget *window = controller.window();
    M8DropdownButton *button = control()->button();
    // A key as the platform delivers it: pressed and released at the focus it was pressed at.
    const auto type = [](int key, quint32 code, const char *text) {
        // The press may destroy the widget it goes to, as Escape does by closing the list. The
        // QPointer then turns null and the release is skipped instead of being sent to a deleted
        // widget.
        const QPointer<QWidget> focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        for (const QEvent::Type kind : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(kind, key, {}, code, 0, 0, QString::fromLatin1(text));
            if (focus)
                QApplication::sendEvent(focus, &event);
        }
    };
    // Both ways of opening must end with the focus on the button. The second round starts from the
    // state the first one left, so the window is activated again each time.
    for (const bool byKey : {true, false}) {
        SCOPED_TRACE(byKey ? "opened by Space" : "opened by a click");
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window; }));
        clock.advance(std::chrono::milliseconds(50)); // the claims of the window's activation
        if (byKey) {
            button->setFocus(Qt::TabFocusReason);
            ASSERT_EQ(QApplication::focusWidget(), button);
            type(Qt::Key_Space, 65, " ");
        } else {
            // Puts the focus somewhere other than the button first, so that finding it on the
            // button at the end is not just where it started.
            controller.sheet()->waveform()->setFocus(Qt::OtherFocusReason);
            QTest::mouseClick(button, Qt::LeftButton);
        }
        M8DropdownList *list = control()->list();
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == list; }));

        type(Qt::Key_Escape, 9, "\x1b");
        EXPECT_EQ(control()->list(), nullptr);
        ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window; }));
        drain();
        clock.advance(std::chrono::milliseconds(50)); // the waveform's later claim
        EXPECT_EQ(QApplication::focusWidget(), button);
        EXPECT_TRUE(QAccessible::queryAccessibleInterface(button)->state().focused);
    }
}

// The row under the keys reads as selected and focused, by the arrows, Home and End alike, each
// named in words.
TEST_F(SampleEditorAddToSetTest, TheRowUnderTheKeysReadsSelectedAndHomeAndEndReachTheEnds)
{
    store.createSet(QStringLiteral("Bass"), std::nullopt);
    store.createSet(QStringLiteral("Keys"), std::nullopt);
    presentLoaded(writeTone(QStringLiteral("ride.wav")));
    ASSERT_NE(control(), nullptr);
    QApplication::setActiveWindow(controller.window());
    QTest::mouseClick(control()->button(), Qt::LeftButton);
    M8DropdownList *list = control()->list();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == list; }));
    QAccessibleInterface *rows = QAccessible::queryAccessibleInterface(list);
    // Three sets and NEW SET… make four rows: DRUMS 0, BASS 1, KEYS 2, NEW SET… 3.
    ASSERT_EQ(rows->childCount(), 4);
    // Collects each row that reads as selected, not just the first, so a row that stayed selected
    // after a move would show up as an extra entry.
    const auto read = [rows] {
        QStringList selected;
        for (int i = 0; i < rows->childCount(); ++i) {
            const QAccessible::State state = rows->child(i)->state();
            if (state.selected)
                selected << rows->child(i)->text(QAccessible::Name) +
                                (state.focused ? QStringLiteral(" (focused)") : QString());
        }
        return selected;
    };
    // The presses build on one another, so their order matters: the last End lands on row 3 and Up
    // from there reaches KEYS on row 2. Key 0 presses nothing and reads the list as it opened.
    const struct {
        const char *name;
        int key;
        QStringList selected;
    } presses[] = {
        {"opened on the TARGET", 0, {"DRUMS, target (focused)"}},
        {"Down", Qt::Key_Down, {"BASS (focused)"}},
        {"End", Qt::Key_End, {"NEW SET… (focused)"}},
        {"Home", Qt::Key_Home, {"DRUMS, target (focused)"}},
        {"End again", Qt::Key_End, {"NEW SET… (focused)"}},
        {"Up", Qt::Key_Up, {"KEYS (focused)"}},
    };
    for (const auto &press : presses) {
        SCOPED_TRACE(press.name);
        if (press.key != 0)
            QTest::keyClick(list, Qt::Key(press.key));
        EXPECT_EQ(read(), press.selected);
    }
    // The keys stand on KEYS, a set, so Return must call the add hook once and leave the create
    // hook alone.
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_EQ(created.size(), 0);
    EXPECT_EQ(added.size(), 1);
}

TEST_F(SampleEditorAddToSetTest, AFileOfTheAppsStorageOrUnreadableSetsLeaveTheButtonOff)
{
    const QString render = writeTone(QStringLiteral("render.wav"));
    // Must come before the file is presented, so that the control finds it in the cache.
    inAppCache.insert(render);
    presentLoaded(render);
    ASSERT_NE(control(), nullptr);
    EXPECT_FALSE(control()->button()->isEnabled());
    EXPECT_EQ(control()->button()->toolTip(), SampleEditorAddToSet::kInAppCacheHelp);
    // Called directly, since a click on a disabled button would not get this far: the control
    // itself must refuse to open the list.
    control()->toggleList();
    EXPECT_EQ(control()->list(), nullptr);

    // A store whose file could not be read.
    SampleSetStore broken(tree.writeFile(QStringLiteral("Quillo/sets.json"), "{ not json"), {});
    ASSERT_TRUE(broken.loadError());
    // A copy of the installed hooks with only the store exchanged; the installed ones keep
    // pointing at the fixture's store.
    EditorSetActions actions = *SampleEditorAddToSet::installedActions();
    actions.store = &broken;
    // Built on its own, without an editor. Its file is not in inAppCache, so the load error alone
    // turns the button off and supplies the tooltip. It is declared after broken and so is
    // destroyed before the store it uses.
    SampleEditorAddToSet unreadable(writeTone(QStringLiteral("kick.wav")), actions, {});
    EXPECT_FALSE(unreadable.button()->isEnabled());
    EXPECT_EQ(unreadable.button()->toolTip(), *broken.loadError());
}

TEST_F(SampleEditorAddToSetTest, AnAnswerAfterTheEditorClosedGoesNowhere)
{
    presentLoaded(writeTone(QStringLiteral("kick.wav")));
    pickRow(0);
    // The recorded reply lives in the fixture and not in the editor, so it can still be called
    // once the window and its footer have gone.
    ASSERT_EQ(added.size(), 1);
    controller.closeEditorWindow();
    drain();
    ASSERT_EQ(controller.sheet(), nullptr);
    added[0].reply(QStringLiteral("ADDED TO DRUMS")); // must not reach the gone footer
    drain();

    // Without hooks the footer has no ADD TO SET.
    SampleEditorAddToSet::installActions(std::nullopt);
    // A new editor has to be presented here, as the first one was closed; it is built with no
    // hooks installed.
    presentLoaded(writeTone(QStringLiteral("snare.wav")));
    EXPECT_EQ(control(), nullptr);
}

} // namespace
} // namespace quillo
