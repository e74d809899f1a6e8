/*
 * Checks which keys the sample editor acts on and which stay with the widget that has the keyboard
 * focus. The first fixture hands key events straight to the sheet's handler and reads the result
 * from its return value and the view model; the two after it type through the application at the
 * focused widget, so focus, selection and playback are checked together. The third adds a MIDI
 * window beside the editor. The last test calls the static key rules with no window at all.
 * Slicing, stopping and closing finish later than the call that starts them, so the tests wait or
 * drain before reading their results.
 */
#include "design/components/KeyboardFocus.h"
#include "design/components/M8Fader.h"
#include "design/components/M8FlowTabs.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8Knob.h"
#include "design/components/M8KnobDial.h"
#include "design/components/M8LEDToggle.h"
#include "design/components/M8Slider.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/SampleEditorGridControls.h"
#include "editor/ui/SampleEditorKeyboard.h"
#include "editor/ui/SampleEditorMIDILearn.h"
#include "editor/ui/SampleEditorOutputColumn.h"
#include "editor/ui/SampleEditorPageBar.h"
#include "editor/ui/SampleEditorSheet.h"
#include "editor/ui/SampleEditorTrimPage.h"
#include "editor/ui/SampleEditorWaveformRow.h"
#include "editor/ui/waveform/SampleEditorWaveform.h"
#include "keys/KeyEvents.h"
#include "midi/MIDIHub.h"
#include "midi/MIDIMappingStore.h"
#include "midi/MIDIMonitor.h"
#include "midi/ui/MIDIViews.h"
#include "midi/ui/MIDIWindow.h"
#include "midi/ui/MIDIWindowPanel.h"
#include "samples/WavCueChunk.h"
#include "support/AnnouncedLines.h"
#include "support/FakeMIDIInput.h"
#include "support/ManualMIDISchedule.h"
#include "support/PulseServer.h"
#include "support/ToldFocus.h"
#include "support/Wait.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTest>

#include "EditorUiFixture.h"

#include <algorithm>
#include <map>
#include <utility>

namespace quillo::test {

namespace {

// X key codes beyond the shared list.
namespace key {
// These number the keys differently from the KeyStroke codes in the last test: S is 39 here and 1
// there, so the two sets must not be mixed.
inline constexpr quint32 one = 10, two = 11, three = 12, four = 13, five = 14, r = 27, n = 57,
                         l = 46, m = 58, s = 39, z = 52, escape = 9, down = 116, right = 114,
                         enter = 36, home = 110, end = 115;
} // namespace key

// Opens an unsliced two-second tone for tests that call the handler directly. It doesn't make the
// editor window active, so a test that depends on which widget has the focus has to activate the
// window itself first.
class SampleEditorSheetKeysTest : public EditorUiFixture
{
protected:
    // A fatal assertion here keeps the test body from running, so the tests may use sheet and vm
    // without checking them.
    void SetUp() override
    {
        presentLoaded(writeTone(QStringLiteral("keys.wav"), 2.0));
        sheet = controller.sheet();
        ASSERT_TRUE(sheet);
        vm = &sheet->model();
        sheet->setFocus();
    }

    // Cuts the sample into count equal slices and returns once the model shows them. A failed wait
    // ends this helper alone: the failure is recorded, but the calling test goes on.
    void slice(int count)
    {
        // The slices reach processing() some time after this call, so a test that selected one
        // straight away could find none.
        vm->slices().sliceEvenly(count);
        ASSERT_TRUE(
            waitUntil([&] { return static_cast<int>(vm->processing().slices.size()) == count; }));
    }

    // Borrowed from the controller; both stop being valid once the editor window has closed.
    SampleEditorSheet *sheet = nullptr;
    SampleEditorViewModel *vm = nullptr;
};

using Page = SampleEditorSelection::EditorPage;

// A two-second tone whose cue points give it three slices, in the editor with live sound.
class SampleEditorFocusedControlKeysTest : public PulseServerFirst, public EditorUiFixture
{
protected:
    // PulseServerFirst stands first among the bases, so it is constructed before the editor
    // fixture. The steps below go from file to window to live sound, and each needs the one
    // before.
    void SetUp() override
    {
        // The skip returns from this function alone. A derived SetUp that calls this one has to
        // ask IsSkipped() before it goes on, because sheet and vm are still null.
        if (!server.whyNot().isEmpty())
            GTEST_SKIP() << "no sound output for the test: " << server.whyNot().toStdString();
        const QString path = writeTone(QStringLiteral("sliced.wav"), 2.0);
        // The cue points are sample frames. At 44.1 kHz they lie at 0.5, 1.0 and 1.5 seconds of
        // the two-second tone. They have to be in the file before it is presented, since the
        // slices come from loading it.
        WavCueChunk::writeChunks({22050, 44100, 66150}, std::nullopt, path);
        // Goes through made() so that a derived fixture can add to the presentation before the
        // editor opens.
        sheet = presentLoaded(made(path));
        ASSERT_TRUE(sheet);
        vm = &sheet->model();
        ASSERT_EQ(vm->processing().slices.size(), 3U);
        controller.window()->resize(1100, 760);
        // Qt reports a focus widget only inside the active window; without this, setFocus() would
        // leave QApplication::focusWidget() elsewhere or null.
        QApplication::setActiveWindow(controller.window());
        // The transport may still be null here, so the wait checks it first. The tests below use
        // vm->transport() unchecked and rely on this line.
        ASSERT_TRUE(waitUntil([&] { return vm->transport() && vm->transport()->isLive(); }));
    }

    // A key typed on the editor window: pressed and released at the focus, as the platform
    // delivers it.
    struct Key {
        // Passed as the event's native scan code. The editor's handler acts on it even when the Qt
        // key is unknown, as the undo test shows, while Qt's own widgets go by qtKey. The two
        // therefore have to name the same key.
        quint32 code;
        int qtKey;
        Qt::KeyboardModifiers modifiers;
        // Read as Latin-1, so control characters such as "\x1b" pass through unchanged; it is
        // empty for keys that type nothing.
        const char *text;
    };
    static constexpr Key tab{xkb::tab, Qt::Key_Tab, {}, "\t"};
    // Qt reports Shift+Tab as a key of its own, Key_Backtab, though the physical key and so the
    // code are those of Tab.
    static constexpr Key backtab{xkb::tab, Qt::Key_Backtab, Qt::ShiftModifier, "\t"};
    static constexpr Key ctrlTab{xkb::tab, Qt::Key_Tab, Qt::ControlModifier, "\t"};
    static constexpr Key ctrlBacktab{xkb::tab, Qt::Key_Backtab,
                                     Qt::ControlModifier | Qt::ShiftModifier, "\t"};
    static constexpr Key space{xkb::space, Qt::Key_Space, {}, " "};
    static constexpr Key shiftSpace{xkb::space, Qt::Key_Space, Qt::ShiftModifier, " "};
    static constexpr Key enter{key::enter, Qt::Key_Return, {}, "\r"};
    static constexpr Key escape{key::escape, Qt::Key_Escape, {}, "\x1b"};
    static constexpr Key left{xkb::left, Qt::Key_Left, {}, ""};
    static constexpr Key right{key::right, Qt::Key_Right, {}, ""};
    static constexpr Key up{xkb::up, Qt::Key_Up, {}, ""};
    static constexpr Key home{key::home, Qt::Key_Home, {}, ""};
    static constexpr Key end{key::end, Qt::Key_End, {}, ""};
    // Sends a press and then a release, looking up the focus anew for each. When the press moves
    // the focus, as Tab does, the release goes to the widget that has it now.
    static void type(const Key &key)
    {
        for (const QEvent::Type kind : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QWidget *target = QApplication::focusWidget();
            // With nothing focused, the key goes to the editor window itself.
            if (!target)
                target = SampleEditorWindowController::shared().window();
            // The two zeros are the native virtual key and the native modifiers; the code alone
            // identifies the physical key.
            QKeyEvent event(kind, key.qtKey, key.modifiers, key.code, 0, 0,
                            QString::fromLatin1(key.text));
            QApplication::sendEvent(target, &event);
        }
    }

    // Builds what SetUp presents. The override is reached because the call comes from SetUp, when
    // the whole object exists; a call from this class's constructor would run this version
    // instead.
    virtual SampleEditorPresentation made(const QString &path) { return presentation(path); }

    SampleEditorSheet *sheet = nullptr;
    SampleEditorViewModel *vm = nullptr;
};

// The same sliced tone with the MIDI window open beside the editor over a fake MIDI input: a
// row for the fade-in time, and the fade-out time's row open to its range knobs.
class MIDIWindowKeysTest : public SampleEditorFocusedControlKeysTest
{
protected:
    // The bindings are stored first, then the base opens the editor with that store, then the
    // window is opened and its widgets are looked up. Last of all the window is made active, so
    // that the tests can focus its controls.
    void SetUp() override
    {
        // Makes a binding for a control change on channel index 0, which the window shows as CH 1.
        // The low end starts at 0.3, so the Low knob has room to turn down as well as up.
        const auto bind = [](const QString &id, quint8 number) {
            MIDIBinding binding;
            binding.source = {0, MIDISource::Kind::cc, number};
            binding.controlID = id;
            binding.rangeLow = 0.3;
            return binding;
        };
        store.setBindings({bind(fadeInID, 20), bind(fadeOutID, 21)});
        SampleEditorFocusedControlKeysTest::SetUp();
        // A skip or a fatal failure in the base returns only from the base's SetUp. Without this
        // check the next line would use a null sheet.
        if (IsSkipped() || HasFatalFailure())
            return;
        sheet->midiLearn().openMIDIWindow();
        // The cast is unchecked: it relies on midiWindow() being a MIDIWindowPanel once the window
        // has been opened.
        auto &window = static_cast<MIDIWindowPanel &>(*sheet->midiLearn().midiWindow());
        ASSERT_TRUE(window.isOpen());
        monitor = window.window().monitor();
        // Puts the monitor on a clock the test moves by hand, so showMessage() decides when a
        // message appears and no real time has to pass.
        monitor->setSchedule(schedule.schedule());
        panel = window.window().panel();
        list = window.content()->findChild<MIDIMappingList *>();
        ASSERT_TRUE(list);
        // Opens the row before the search below, which looks for the Low knob among its options.
        list->setExpanded(fadeOutID, true);
        for (M8Knob *knob : list->findChildren<M8Knob *>())
            if (knob->label() == QLatin1String("Low"))
                low = knob;
        // The name is made up from the binding: controller 20 on channel index 0 reads as "CC 20 ·
        // CH 1". A change to the numbers above or to the wording leaves header null, and the
        // assertion below then stops the test.
        for (QWidget *widget : list->findChildren<QWidget *>())
            if (widget->accessibleName() == QStringLiteral("Fade in, CC 20 · CH 1"))
                header = widget;
        for (M8GhostButton *button : window.content()->findChildren<M8GhostButton *>())
            if (button->title() == QStringLiteral("Clear"))
                clear = button;
        ASSERT_TRUE(low && header && clear);
        // From here the MIDI window is the active one, and setFocus() on its controls makes them
        // the application's focus widget.
        QApplication::setActiveWindow(panel);
    }

    // Runs after a skipped SetUp too. The hub, the store and the schedule are members of this
    // class and are destroyed before the base fixture's members, so the editor that was given them
    // has to be gone by then.
    void TearDown() override
    {
        // Before the hub goes.
        controller.closeEditorWindow();
        // Closing finishes only when pending events are handled, as EscapeChain shows, so they are
        // handled here while the members still exist.
        drain();
    }

    // Hands the editor pointers to this fixture's own hub and store. A test can therefore change a
    // binding through store and see the window follow, and read back what a knob has set.
    SampleEditorPresentation made(const QString &path) override
    {
        SampleEditorPresentation made = presentation(path);
        made.midiHub = &hub;
        made.midiStore = &store;
        return made;
    }

    // A message nothing is bound to, shown by the monitor.
    void showMessage()
    {
        // 0xB0 is a control change on channel 1, here for controller 99. The bindings use 20 and
        // 21, so neither fade time nor range moves.
        inputs.callbacks.deliver(MIDIMessage{0xB0, 99, 1}, 1);
        drain();
        // The message reaches the monitor in the drain, but the lines appear only as the manual
        // clock moves on.
        schedule.advance(1.0);
    }

    const QString fadeInID = QStringLiteral("trim.fadeIn.time");
    const QString fadeOutID = QStringLiteral("trim.fadeOut.time");
    FakeMIDIInputs inputs;
    // Built from inputs, so inputs has to be declared above it: members are initialized in order
    // of declaration and destroyed in reverse.
    MIDIHub hub{inputs.factory()};
    MIDIMappingStore store{settingsFile};
    ManualMIDISchedule schedule;
    MIDIMonitor *monitor = nullptr;
    QWidget *panel = nullptr;
    MIDIMappingList *list = nullptr;
    // These three turn null by themselves if their widget is deleted, for instance when a row is
    // built again; monitor, panel and list are plain pointers and would not.
    QPointer<M8Knob> low;
    QPointer<QWidget> header;
    QPointer<M8GhostButton> clear;
};

} // namespace

// The cases run in order on one sheet, and each starts from the state the one before has left.
// Moving or removing a case can change what a later one proves.
TEST_F(SampleEditorSheetKeysTest, KeysPerformTheirActions)
{
    struct Case {
        const char *name;
        quint32 code;
        Qt::KeyboardModifiers modifiers;
        // The handler's return value: true if the editor used the key, false if the key is to go
        // on to others.
        bool used;
        std::function<bool(const SampleEditorSheet &)> check;
    };
    // Captures the page by value, because the returned check is kept in the table and runs long
    // after this call.
    const auto page = [](Page p) {
        return [p](const SampleEditorSheet &s) { return s.model().selection().page() == p; };
    };
    // The page keys start at 2 and come back to 1, so that the press for TRIM is a real change and
    // the last case finds TRIM showing. Shift+R turns reverse on, and R without a slice has to
    // leave it on. N turns normalize on and Shift+N turns it off again.
    const Case cases[] = {
        {"2: SLICE page", key::two, {}, true, page(Page::slice)},
        {"3: LOOP page", key::three, {}, true, page(Page::loop)},
        {"4: FX page", key::four, {}, true, page(Page::fx)},
        {"5: OUTPUT page", key::five, {}, true, page(Page::output)},
        {"1: TRIM page", key::one, {}, true, page(Page::trim)},
        {"Shift+R reverses the sample", key::r, Qt::ShiftModifier, true,
         [](const SampleEditorSheet &s) { return s.model().processing().reverse; }},
        {"R without a slice does nothing",
         key::r,
         {},
         false,
         [](const SampleEditorSheet &s) { return s.model().processing().reverse; }},
        {"N normalizes",
         key::n,
         {},
         true,
         [](const SampleEditorSheet &s) { return s.model().processing().normalize; }},
        {"Shift+N normalizes like N (one of the seven)", key::n, Qt::ShiftModifier, true,
         [](const SampleEditorSheet &s) { return !s.model().processing().normalize; }},
        {"L loops the preview",
         key::l,
         {},
         true,
         [](const SampleEditorSheet &s) { return s.model().loopPlayback(); }},
        {"S turns snapping on and stores it",
         key::s,
         {},
         true,
         [](const SampleEditorSheet &s) {
             // Snapping is held in two places, the stored view settings and the model that edits
             // use; the key has to change both.
             return s.viewSettings().snapToZero() && s.model().snap().snapToZero();
         }},
        {"Shift+2 is not the SLICE key", key::two, Qt::ShiftModifier, false, page(Page::trim)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QKeyEvent event = keyPress(c.code, c.modifiers);
        EXPECT_EQ(sheet->keyboard().handleKeyDownEvent(event), c.used);
        EXPECT_TRUE(c.check(*sheet));
    }
}

// The tone has no cue points and so no slices to begin with; one slice is proof that the marker
// was added.
TEST_F(SampleEditorSheetKeysTest, ShiftPlusTheMarkerKeyAddsAMarkerAtTheCursor)
{
    ASSERT_TRUE(vm->seek(0.5));
    QKeyEvent event = keyPress(key::m, Qt::ShiftModifier);
    EXPECT_TRUE(sheet->keyboard().handleKeyDownEvent(event));
    EXPECT_TRUE(waitUntil([&] { return vm->processing().slices.size() >= 1; }));
}

TEST_F(SampleEditorSheetKeysTest, HeldKeysActOnceButUndoRepeats)
{
    // With no slice selected yet, the first Right selects slice 0, which gives the held key below
    // something to move from.
    slice(4);
    QKeyEvent right = keyPress(key::right);
    ASSERT_TRUE(sheet->keyboard().handleKeyDownEvent(right));
    ASSERT_EQ(vm->selection().selectedSlice(), 0);
    // The last argument marks the event as an auto-repeat. The handler reports such a key as used,
    // so nothing else gets it, yet the selection stays at 0 instead of going to 1.
    QKeyEvent held = keyPress(key::right, {}, {}, Qt::Key_unknown, true);
    EXPECT_TRUE(sheet->keyboard().handleKeyDownEvent(held)); // swallowed
    EXPECT_EQ(vm->selection().selectedSlice(), 0);

    // Sets 0.01, 0.02 and 0.03 so that there are edits to take back. The count below is unsigned:
    // with fewer than two steps, undos - 2 would wrap round to a huge number.
    for (int i = 0; i < 3; ++i)
        vm->trim().setFadeIn(0.01 * (i + 1));
    const std::size_t undos = vm->undoCount();
    // Both undo presses are marked as repeats, and each still takes back a step. One redo, also a
    // repeat, returns one: undos, then undos - 2, then undos - 1.
    QKeyEvent undo = keyPress(key::z, Qt::ControlModifier, {}, Qt::Key_unknown, true);
    EXPECT_TRUE(sheet->keyboard().handleKeyDownEvent(undo));
    EXPECT_TRUE(sheet->keyboard().handleKeyDownEvent(undo));
    EXPECT_EQ(vm->undoCount(), undos - 2);
    QKeyEvent redo =
        keyPress(key::z, Qt::ControlModifier | Qt::ShiftModifier, {}, Qt::Key_unknown, true);
    EXPECT_TRUE(sheet->keyboard().handleKeyDownEvent(redo));
    EXPECT_EQ(vm->undoCount(), undos - 1);
}

TEST_F(SampleEditorSheetKeysTest, ATextFieldKeepsItsKeysAFocusedButtonDoesNot)
{
    auto *field = new QLineEdit(sheet);
    sheet->headerLayout()->addWidget(field);
    auto *button = new QPushButton(QStringLiteral("x"), sheet);
    sheet->headerLayout()->addWidget(button);
    field->show();
    button->show();
    // The window has to be active before setFocus() can make the field, and later the button, the
    // application's focus widget.
    QApplication::setActiveWindow(sheet->window());
    // Leaves one edit to undo, so an unchanged count after Ctrl+Z in the field means the editor
    // did not act.
    vm->trim().setFadeIn(0.05);
    const std::size_t undos = vm->undoCount();

    field->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), field);
    QKeyEvent normalize = keyPress(key::n);
    EXPECT_FALSE(sheet->keyboard().handleKeyDownEvent(normalize));
    // wantsKey() asks the same question as the handler without acting. With the button focused
    // both are called, and normalize ends up on; had the question toggled it too, it would be off
    // again.
    EXPECT_FALSE(sheet->keyboard().wantsKey(normalize));
    QKeyEvent undo = keyPress(key::z, Qt::ControlModifier);
    EXPECT_FALSE(sheet->keyboard().handleKeyDownEvent(undo));
    QKeyEvent escape = keyPress(key::escape);
    EXPECT_FALSE(sheet->keyboard().handleKeyDownEvent(escape));
    EXPECT_FALSE(vm->processing().normalize);
    EXPECT_EQ(vm->undoCount(), undos);
    EXPECT_TRUE(controller.window());

    button->setFocus();
    // A push button types no text, so N belongs to the editor although a widget of the sheet has
    // the focus.
    ASSERT_EQ(QApplication::focusWidget(), button);
    EXPECT_TRUE(sheet->keyboard().wantsKey(normalize));
    EXPECT_TRUE(sheet->keyboard().handleKeyDownEvent(normalize));
    EXPECT_TRUE(vm->processing().normalize);
}

TEST_F(SampleEditorSheetKeysTest, TheMonitorTakesTheEditorWindowsKeysOnly)
{
    // Delivered through the application to the focus: the editor uses the key, once.
    QApplication::setActiveWindow(sheet->window());
    // sendEvent() runs the application's event filters before the target sees the event, so this
    // press takes the route of a real key instead of a direct call to the handler.
    sheet->waveform()->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), sheet->waveform());
    QKeyEvent normalize = keyPress(key::n);
    QApplication::sendEvent(sheet->waveform(), &normalize);
    EXPECT_TRUE(vm->processing().normalize);
    // The same key again (an event at the same place in memory) is a new press.
    for (const bool expected : {false, true}) {
        // Normalize is on from the press above. The first turn switches it off and the second on
        // again; a press mistaken for the one before it would leave the value unchanged.
        QKeyEvent again = keyPress(key::n);
        QApplication::sendEvent(sheet->waveform(), &again);
        EXPECT_EQ(vm->processing().normalize, expected);
    }
    // Passed on to a parent, the press is not judged again.
    QKeyEvent propagated = keyPress(key::n);
    // The focus is still on the waveform, so an event sent to the sheet stands for one its child
    // has passed up. Judged a second time, it would switch normalize off.
    QApplication::sendEvent(sheet, &propagated);
    EXPECT_TRUE(vm->processing().normalize);

    // A key of another window is not the editor's.
    QWidget other;
    // A separate top-level widget that is never shown; its N reaches the application too, but has
    // to leave the editor's model alone.
    QKeyEvent again = keyPress(key::n);
    QApplication::sendEvent(&other, &again);
    EXPECT_TRUE(vm->processing().normalize);

    // The editor's keys win over shortcuts.
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_unknown, Qt::NoModifier, key::n, 0, 0,
                       QString());
    // Starts the event as not accepted, so that acceptance below can only come from sending it to
    // the sheet.
    override.ignore();
    QApplication::sendEvent(sheet, &override);
    EXPECT_TRUE(override.isAccepted());
}

// Escape takes away one layer at a time: first the limiter, then the list's focus together with
// the selected slice, and with nothing left it closes the window. The three presses below meet
// these states in turn.
TEST_F(SampleEditorSheetKeysTest, EscapeChain)
{
    slice(3);
    vm->selection().setSelectedSlice(1);
    sheet->setShowLimiter(true);
    sheet->setListHasFocus(true);
    QKeyEvent escape = keyPress(key::escape);
    EXPECT_TRUE(sheet->keyboard().handleKeyDownEvent(escape));
    EXPECT_FALSE(sheet->showLimiter());
    EXPECT_TRUE(sheet->listHasFocus()); // the limiter alone went
    EXPECT_EQ(vm->selection().selectedSlice(), 1);

    // Alt+Escape falls back to Escape when unbound.
    QKeyEvent altEscape = keyPress(key::escape, Qt::AltModifier);
    // One press clears the list focus, the selection and the edit focus together, and the window
    // stays open.
    EXPECT_TRUE(sheet->keyboard().handleKeyDownEvent(altEscape));
    EXPECT_FALSE(sheet->listHasFocus());
    EXPECT_FALSE(vm->selection().selectedSlice());
    EXPECT_FALSE(vm->selection().editFocus());
    EXPECT_TRUE(controller.window());

    EXPECT_TRUE(sheet->keyboard().handleKeyDownEvent(escape));
    // The press only starts the closing; the window is gone once pending events have been handled.
    // After this, sheet and vm must not be used.
    drain();
    EXPECT_FALSE(controller.window());
}

TEST_F(SampleEditorSheetKeysTest, DownAndUpStepTheSliceListOnlyWhileItHasFocus)
{
    slice(3);
    vm->selection().setSelectedSlice(1);
    QKeyEvent down = keyPress(key::down);
    EXPECT_FALSE(sheet->keyboard().handleKeyDownEvent(down)); // no focus: not the list's
    EXPECT_EQ(vm->selection().selectedSlice(), 1);
    sheet->setListHasFocus(true);
    EXPECT_TRUE(sheet->keyboard().handleKeyDownEvent(down));
    EXPECT_EQ(vm->selection().selectedSlice(), 2);
    // The argument tells the direction: false steps down and true steps up. With three slices,
    // index 2 is the last, so a step down returns false and changes nothing, and a step up goes to
    // 1.
    EXPECT_FALSE(sheet->stepSliceList(false)); // the last slice: the key goes on
    EXPECT_TRUE(sheet->stepSliceList(true));
    EXPECT_EQ(vm->selection().selectedSlice(), 1);
}

// performAction() returns whether the action could be carried out. A false lets the caller treat
// the key as not used.
TEST_F(SampleEditorSheetKeysTest, ActionsThatCannotActReportSo)
{
    struct Case {
        const char *name;
        AppAction action;
        bool expected;
    };
    // Zoom in comes before zoom reset, so the zoom of 1.0 checked after the loop is the work of
    // the reset.
    const Case cases[] = {
        {"click needs a looping sample", AppAction::toggleClick, false},
        {"stage needs an edit store", AppAction::stage, false},
        {"undo is not an action here", AppAction::undo, false},
        {"list steps are not actions here", AppAction::listNext, false},
        {"a browse action", AppAction::browsePlay, false},
        {"show the main window", AppAction::showMainWindow, true},
        {"zoom in", AppAction::zoomIn, true},
        {"zoom reset", AppAction::zoomReset, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sheet->performAction(c.action), c.expected);
    }
    EXPECT_EQ(vm->viewport().zoom(), 1.0);
    // The click was refused in the table for want of a looping sample. Once the whole sample
    // loops, the same action succeeds and turns the metronome on.
    vm->setLoopWholeSample(true);
    EXPECT_TRUE(sheet->performAction(AppAction::toggleClick));
    EXPECT_TRUE(vm->metronome());
    // Full screen is a toggle, so the second call takes the window back and the test leaves it as
    // it was.
    EXPECT_TRUE(sheet->performAction(AppAction::fullScreen));
    EXPECT_TRUE(controller.window()->isFullScreen());
    EXPECT_TRUE(sheet->performAction(AppAction::fullScreen));
    EXPECT_FALSE(controller.window()->isFullScreen());
    EXPECT_EQ(sheet->keyboard().shortcutLabel(AppAction::toggleNormalize), QStringLiteral("N"));
}

// A focused control keeps Tab, Return, the arrows and the Space it presses on; the sheet and the
// waveform give them to the editor.
TEST_F(SampleEditorFocusedControlKeysTest, AFocusedControlKeepsItsKeys)
{
    // Names the widget by role, so that the table can say which one gets the key and
    // controlValue() can tell what that widget sets.
    enum class Focus { reverseSwitch, contrastSlider, gainFader, waveform, editor };
    const std::map<Focus, QWidget *> widgets{
        {Focus::reverseSwitch, sheet->trimPage()->reverseSwitch()},
        {Focus::contrastSlider, sheet->trimPage()->gridControls()->contrastSlider()},
        {Focus::gainFader, sheet->waveformRow()->outputColumn()->fader()},
        {Focus::waveform, sheet->waveform()},
        {Focus::editor, sheet},
    };
    // What the focused control sets; the waveform and the sheet set nothing of their own.
    const auto controlValue = [&](Focus focus) -> double {
        switch (focus) {
        case Focus::reverseSwitch:
            return vm->processing().reverse ? 1 : 0;
        case Focus::contrastSlider:
            return sheet->viewSettings().gridContrast();
        case Focus::gainFader:
            return vm->processing().gainDB;
        default:
            return 0;
        }
    };
    struct Case {
        const char *name;
        Focus focus;
        Key key;
        // An empty optional means that no slice is selected, which is different from slice 0.
        std::optional<int> from;  // the slice selected before
        std::optional<int> slice; // and after
        bool plays;
        // Tells only whether the focus left the control, not where it went; the tests further down
        // check the place.
        bool focusMoves;
        bool controlActs;
    };
    // The slices are 0, 1 and 2. On the waveform, Tab goes from 1 to 2 and stays there, but at 2
    // it keeps the selection and moves the focus instead. On the sheet itself Tab always moves the
    // focus, so slice 1 stays selected.
    const Case cases[] = {
        {"Tab moves on from a switch", Focus::reverseSwitch, tab, 1, 1, false, true, false},
        {"Shift+Tab moves back from a slider", Focus::contrastSlider, backtab, 1, 1, false, true,
         false},
        {"Tab moves on from a fader", Focus::gainFader, tab, 1, 1, false, true, false},
        {"Space presses a switch", Focus::reverseSwitch, space, 1, 1, false, false, true},
        {"Return presses a switch", Focus::reverseSwitch, enter, 1, 1, false, false, true},
        {"Right moves a slider", Focus::contrastSlider, right, 1, 1, false, false, true},
        {"Left moves a slider", Focus::contrastSlider, left, 1, 1, false, false, true},
        {"Up moves a fader", Focus::gainFader, up, 1, 1, false, false, true},
        {"a slider presses on no Space: it plays", Focus::contrastSlider, space, 1, 1, true, false,
         false},
        {"Shift+Space presses nothing: it plays", Focus::reverseSwitch, shiftSpace, 1, 1, true,
         false, false},
        {"Escape stays the editor's", Focus::gainFader, escape, 1, std::nullopt, false, false,
         false},
        {"Tab on the waveform selects the next slice", Focus::waveform, tab, 1, 2, false, false,
         false},
        {"Tab on the waveform selects the first slice", Focus::waveform, tab, std::nullopt, 0,
         false, false, false},
        {"Tab on the waveform at the last slice moves on", Focus::waveform, tab, 2, 2, false, true,
         false},
        {"Shift+Tab on the waveform selects the previous slice", Focus::waveform, backtab, 1, 0,
         false, false, false},
        {"Shift+Tab on the waveform at the first slice moves back", Focus::waveform, backtab, 0, 0,
         false, true, false},
        {"Ctrl+Tab leaves the waveform at once", Focus::waveform, ctrlTab, 1, 1, false, true,
         false},
        {"Ctrl+Shift+Tab leaves the waveform back at once", Focus::waveform, ctrlBacktab, 1, 1,
         false, true, false},
        {"Tab on the sheet moves on", Focus::editor, tab, std::nullopt, std::nullopt, false, true,
         false},
        {"Shift+Tab on the sheet moves back", Focus::editor, backtab, 1, 1, false, true, false},
        {"Shift+Tab on the sheet at the first slice moves back", Focus::editor, backtab, 0, 0,
         false, true, false},
        {"Space on the waveform plays", Focus::waveform, space, 1, 1, true, false, false},
        {"Return on the sheet plays the result", Focus::editor, enter, 1, 1, true, false, false},
        {"Right on the waveform plays the next slice", Focus::waveform, right, 1, 2, true, false,
         false},
        {"Up on the sheet plays the slice again", Focus::editor, up, 1, 1, true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vm->stop();
        // Stopping takes effect later than the call. If the sound of the last case were still
        // running, a key that plays nothing would seem to play.
        ASSERT_TRUE(waitUntil([&] { return !vm->transport()->isPlaying(); }));
        // The switch and the contrast slider are on the TRIM page, so that page has to be showing
        // before they can take the focus.
        vm->selection().setPage(Page::trim);
        vm->selection().setSelectedSlice(c.from);
        QWidget *focused = widgets.at(c.focus);
        focused->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), focused);
        // Values carry over between cases: Space turns reverse on and Return turns it off again.
        // The check is therefore for a change from this value, not for a fixed result.
        const double before = controlValue(c.focus);

        type(c.key);
        EXPECT_EQ(vm->selection().selectedSlice(), c.slice);
        EXPECT_EQ(vm->transport()->isPlaying(), c.plays);
        EXPECT_EQ(QApplication::focusWidget() != focused, c.focusMoves);
        EXPECT_EQ(controlValue(c.focus) != before, c.controlActs);
    }
}

// Where the editor opens, on the waveform, Tab steps through the slices and then round every
// control of the window: no place holds the keyboard.
TEST_F(SampleEditorFocusedControlKeysTest, TabGoesThroughTheSlicesAndRoundTheControls)
{
    QWidget *waveform = sheet->waveform();
    vm->selection().setPage(Page::trim);
    drain();
    waveform->setFocus(Qt::OtherFocusReason);
    // Each step is told, and the page stays.
    AnnouncedLines told;
    // Starts with no slice selected, so the first Tab selects slice 0, told as "Slice 1 of 3".
    // take() also empties the list, which is why each turn expects exactly one line.
    for (int slice = 0; slice < 3; ++slice) {
        type(tab);
        EXPECT_EQ(QApplication::focusWidget(), waveform);
        EXPECT_EQ(vm->selection().selectedSlice(), slice);
        EXPECT_EQ(vm->selection().page(), Page::trim);
        EXPECT_EQ(told.take(), QStringList{QStringLiteral("Slice %1 of 3").arg(slice + 1)});
    }
    // The fourth Tab finds the last slice selected, so it moves the focus and no slice is told.
    type(tab);
    EXPECT_NE(QApplication::focusWidget(), waveform);
    EXPECT_TRUE(told.take().isEmpty());

    const QList<QWidget *> stops = KeyboardFocus::tabStops(*controller.window());
    // Guards against a list of stops so short that the round below would prove little.
    ASSERT_GT(stops.size(), 10);
    QSet<QWidget *> reached;
    // Goes on until as many widgets have been reached as there are stops. Two rounds are the
    // limit, so a control that held the focus would end in failed checks and not in an endless
    // loop.
    for (qsizetype i = 0; i < 2 * stops.size() && reached.size() < stops.size(); ++i) {
        reached.insert(QApplication::focusWidget());
        type(tab);
    }
    for (QWidget *stop : stops)
        EXPECT_TRUE(reached.contains(stop))
            << stop->metaObject()->className() << " " << stop->accessibleName().toStdString();
    // The round may pass the waveform again, but at the last slice Tab moves on without changing
    // the selection.
    EXPECT_EQ(vm->selection().selectedSlice(), 2);
}

// Past the slices, and at once by Ctrl+Tab or while learning, Tab leaves the waveform for the
// stop beside it and leaves the page shown; the waveform's description says so once it has
// slices.
TEST_F(SampleEditorFocusedControlKeysTest, TabLeavesTheWaveformWithoutTurningThePage)
{
    QWidget *waveform = sheet->waveform();
    struct Case {
        const char *name;
        Key key;
        std::optional<int> from;
        bool learning;
        bool forward;
    };
    const Case cases[] = {
        {"Tab at the last slice", tab, 2, false, true},
        {"Shift+Tab at the first slice", backtab, 0, false, false},
        {"Ctrl+Tab amid the slices", ctrlTab, 1, false, true},
        {"Ctrl+Shift+Tab amid the slices", ctrlBacktab, 1, false, false},
        {"Tab while learning", tab, std::nullopt, true, true},
        {"Shift+Tab while learning", backtab, 1, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The stops depend on learning, on the page and on the selection. All three are set and
        // the events drained before the stops are listed, so that the list matches what Tab meets.
        sheet->midiLearn().setLearning(c.learning);
        // The expected page is the one set here, so a Tab that turned the page on its way out
        // would fail the check below.
        vm->selection().setPage(Page::output);
        vm->selection().setSelectedSlice(c.from);
        drain();
        const QList<QWidget *> stops = KeyboardFocus::tabStops(*controller.window());
        const qsizetype at = stops.indexOf(waveform);
        // The waveform needs a neighbour on both sides; otherwise at - 1 or at + 1 would fall
        // outside the list.
        ASSERT_GT(at, 0);
        ASSERT_LT(at, stops.size() - 1);
        waveform->setFocus(Qt::TabFocusReason);
        type(c.key);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_NE(QApplication::focusWidget(), waveform);
        // Learning, the controls hand the focus to their learn layers.
        if (!c.learning) {
            EXPECT_EQ(QApplication::focusWidget(), stops.at(c.forward ? at + 1 : at - 1));
        }
        EXPECT_EQ(vm->selection().selectedSlice(), c.from);
        EXPECT_EQ(vm->selection().page(), Page::output);
    }
    // Back to normal before the description is read.
    sheet->midiLearn().setLearning(false);

    const auto description = [waveform] {
        return QAccessible::queryAccessibleInterface(waveform)->text(QAccessible::Description);
    };
    // The description is the file's format followed by the help on the slice keys. Once the slices
    // are cleared, the help has to go, because Tab then has nothing to step through.
    EXPECT_TRUE(description().endsWith(SampleEditorWaveform::kSliceKeysHelp));
    EXPECT_TRUE(description().startsWith(QStringLiteral("WAV, 44.1 kHz")));
    vm->slices().clearSlices();
    ASSERT_TRUE(waitUntil([&] { return vm->processing().slices.empty(); }));
    EXPECT_FALSE(description().contains(QStringLiteral("Tab")));
}

// A page chosen by its key or by a click on its tab leaves the focus on the page's first
// control, from the window itself as from the waveform; from there Tab goes forward through
// every control of the page, slices made or not, before it comes to the waveform.
TEST_F(SampleEditorFocusedControlKeysTest, APageKeyOrClickLeavesTheFocusOnThePage)
{
    struct Case {
        Page page;
        Key key;
    };
    const Case cases[] = {
        {Page::loop, {key::three, Qt::Key_3, {}, "3"}},
        {Page::fx, {key::four, Qt::Key_4, {}, "4"}},
        {Page::output, {key::five, Qt::Key_5, {}, "5"}},
        {Page::trim, {key::one, Qt::Key_1, {}, "1"}},
        {Page::slice, {key::two, Qt::Key_2, {}, "2"}},
    };
    QWidget *waveform = sheet->waveform();
    for (const Case &c : cases) {
        // The page to start from has to differ from the target, or the key would change nothing:
        // TRIM for every target except TRIM itself, which starts from OUTPUT.
        const Page before = c.page == Page::trim ? Page::output : Page::trim;
        // From a control of the page that goes too: the focus moves once, straight to the new
        // page.
        const struct {
            const char *name;
            // A function and not a pointer, because the control can be looked up only after the
            // page before has been set and shown. value(0) gives null for an empty list, which the
            // assertion below catches.
            std::function<QWidget *()> widget;
        } starts[] = {
            {"the window", [&] { return static_cast<QWidget *>(sheet); }},
            {"the waveform", [&] { return waveform; }},
            {"a control of the page before",
             [&] { return KeyboardFocus::tabStops(*sheet->pageWidget(before)).value(0); }},
        };
        for (const auto &start : starts) {
            SCOPED_TRACE(::testing::Message() << "page " << int(c.page) << " from " << start.name);
            vm->selection().setPage(before);
            vm->selection().setSelectedSlice(std::nullopt);
            drain();
            QWidget *from = start.widget();
            ASSERT_NE(from, nullptr);
            from->setFocus(Qt::OtherFocusReason);
            // Created after the starting widget has the focus, so it records only the moves the
            // key causes.
            ToldFocus told;
            type(c.key);
            ASSERT_EQ(vm->selection().page(), c.page);
            QWidget *page = sheet->pageWidget(c.page);
            const QList<QWidget *> controls = KeyboardFocus::tabStops(*page);
            ASSERT_FALSE(controls.isEmpty());
            EXPECT_EQ(QApplication::focusWidget(), controls.first());
            // Exactly one entry: the focus must not stop at some other widget on its way, since a
            // screen reader would read that one out as well.
            EXPECT_EQ(told.widgets, QStringList{ToldFocus::nameOf(controls.first())});

            QSet<QWidget *> reached;
            const qsizetype round = KeyboardFocus::tabStops(*controller.window()).size();
            // One turn more than the window has stops is enough to come to the waveform from
            // anywhere. If it is never reached, the loop still ends and the check after it fails.
            for (qsizetype i = 0; i <= round; ++i) {
                QWidget *focused = QApplication::focusWidget();
                if (focused == waveform)
                    break;
                reached.insert(focused);
                type(tab);
            }
            EXPECT_EQ(QApplication::focusWidget(), waveform);
            for (QWidget *control : controls)
                EXPECT_TRUE(reached.contains(control)) << control->accessibleName().toStdString();
            // Walking through the controls with Tab must not have turned the page either.
            EXPECT_EQ(vm->selection().page(), c.page);
        }
    }

    // A click on a page's tab: the tabs take no focus, the page does.
    M8FlowTabs *tabs = sheet->pageBar()->tabs();
    vm->selection().setPage(Page::trim);
    sheet->setFocus(Qt::OtherFocusReason);
    // The page's value less one is the index of its tab, so the click lands in the middle of the
    // OUTPUT tab.
    QTest::mouseClick(tabs, Qt::LeftButton, {},
                      tabs->optionRect(static_cast<int>(Page::output) - 1).center().toPoint());
    ASSERT_EQ(vm->selection().page(), Page::output);
    EXPECT_EQ(QApplication::focusWidget(),
              KeyboardFocus::tabStops(*sheet->pageWidget(Page::output)).value(0));
    // The tabs' own arrows keep the focus on them.
    tabs->setFocus(Qt::TabFocusReason);
    // OUTPUT is showing, so Left goes to its neighbour FX. This page change leaves the focus where
    // it was, unlike one made by a key or a click.
    type(left);
    EXPECT_EQ(vm->selection().page(), Page::fx);
    EXPECT_EQ(QApplication::focusWidget(), tabs);
}

// In the MIDI window, learning or not, a focused control keeps Tab, Return, the arrows and the
// Space it presses on; a Space it passes on plays; Esc closes the window.
TEST_F(MIDIWindowKeysTest, AFocusedControlKeepsItsKeys)
{
    enum class Focus { button, row, rangeKnob };
    const std::map<Focus, QWidget *> widgets{
        {Focus::button, clear},
        {Focus::row, header},
        {Focus::rangeKnob, &low->dial()},
    };
    // What the focused control does: the button clears the monitor, the row opens or closes,
    // the knob moves the range's low end or opens its typing.
    const auto state = [&](Focus focus) {
        switch (focus) {
        case Focus::button:
            return monitor->lines().isEmpty() ? 1.0 : 0.0;
        case Focus::row:
            return list->expanded().contains(fadeInID) ? 1.0 : 0.0;
        case Focus::rangeKnob:
            // Typing counts as -1, which no range end can be, so opening the typing field always
            // shows as a change even though the stored value stays the same.
            return low->isTyping() ? -1.0 : store.binding(fadeOutID)->rangeLow;
        }
        return 0.0;
    };
    struct Case {
        const char *name;
        Focus focus;
        Key key;
        bool plays;
        bool focusMoves;
        bool controlActs;
    };
    // The row's state is not reset between cases: Space opens it and Return then closes it, and
    // both count as the row acting. Return on the knob moves the focus because the typing takes
    // it.
    const Case cases[] = {
        {"Tab moves on from a button", Focus::button, tab, false, true, false},
        {"Shift+Tab moves back from a button", Focus::button, backtab, false, true, false},
        // Clear empties the monitor and is out of use: the focus leaves it.
        {"Space presses a button", Focus::button, space, false, true, true},
        {"Return presses a button", Focus::button, enter, false, true, true},
        {"Left is a button's", Focus::button, left, false, false, false},
        {"Right is a button's", Focus::button, right, false, false, false},
        {"Up is a button's", Focus::button, up, false, false, false},
        {"Tab moves on from a row", Focus::row, tab, false, true, false},
        {"Shift+Tab moves back from a row", Focus::row, backtab, false, true, false},
        {"Space opens a row", Focus::row, space, false, false, true},
        {"Return opens a row", Focus::row, enter, false, false, true},
        {"Left is a row's", Focus::row, left, false, false, false},
        {"Right is a row's", Focus::row, right, false, false, false},
        {"Up is a row's", Focus::row, up, false, false, false},
        {"Tab moves on from a knob", Focus::rangeKnob, tab, false, true, false},
        {"Shift+Tab moves back from a knob", Focus::rangeKnob, backtab, false, true, false},
        {"a knob presses on no Space: it plays", Focus::rangeKnob, space, true, false, false},
        {"Return types into a knob", Focus::rangeKnob, enter, false, true, true},
        {"Left turns a knob", Focus::rangeKnob, left, false, false, true},
        {"Right turns a knob", Focus::rangeKnob, right, false, false, true},
        {"Up turns a knob", Focus::rangeKnob, up, false, false, true},
    };
    for (const bool learning : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (learning ? ", learning" : ""));
            vm->stop();
            ASSERT_TRUE(waitUntil([&] { return !vm->transport()->isPlaying(); }));
            sheet->midiLearn().setLearning(learning);
            vm->selection().setPage(Page::trim);
            vm->selection().setSelectedSlice(1);
            // An earlier case may have pressed Clear, and with no lines the button is out of use
            // and could not take the focus. A new message before each case makes it usable again.
            showMessage();
            ASSERT_FALSE(monitor->lines().isEmpty());
            QWidget *focused = widgets.at(c.focus);
            focused->setFocus(Qt::TabFocusReason);
            ASSERT_EQ(QApplication::focusWidget(), focused);
            const double before = state(c.focus);

            type(c.key);
            drain();
            EXPECT_EQ(vm->selection().selectedSlice(), 1);
            EXPECT_EQ(vm->transport()->isPlaying(), c.plays);
            EXPECT_EQ(QApplication::focusWidget() != focused, c.focusMoves);
            EXPECT_EQ(state(c.focus) != before, c.controlActs);
            // None of the keys in the table may switch learning on or off; Esc does, so it is
            // tried after the loop.
            EXPECT_EQ(sheet->midiLearn().learning(), learning);
            // Typing left open would give -1 as the next starting value and keep the focus away
            // from the dial.
            if (low->isTyping())
                low->cancelTyping();
        }
    }

    clear->setFocus(Qt::TabFocusReason);
    // The last round leaves learning on, so this Esc is pressed while learning and still closes
    // the window.
    type(escape);
    EXPECT_FALSE(sheet->midiLearn().midiWindow()->isOpen());
}

// Home and End take a focused range knob to its ends, as a slider's keys do, and a screen reader
// reads it there; a control without ends passes them on to the editor, which jumps to the first
// or the last slice.
TEST_F(MIDIWindowKeysTest, HomeAndEndTakeARangeKnobToItsEnds)
{
    // Looked up here because only this test needs it. The fade-out row was opened in SetUp, so its
    // High knob is there.
    M8Knob *high = nullptr;
    for (M8Knob *knob : list->findChildren<M8Knob *>())
        if (knob->label() == QLatin1String("High"))
            high = knob;
    ASSERT_TRUE(high);
    struct Case {
        const char *name;
        QWidget *focus;
        Key key;
        int slice;
        double low; // the range after the key, from 30 %–80 %
        double high;
    };
    // The two ends stay at least 0.01 apart. From 0.3 to 0.8, End takes Low to 0.8 - 0.01 = 0.79,
    // and Home takes High to 0.3 + 0.01 = 0.31. On the button and the row the range stays as it
    // was, and the selection goes from slice 1 to 0 or 2.
    const Case cases[] = {
        {"Home takes Low to 0 %", &low->dial(), home, 1, 0.0, 0.8},
        {"End takes Low to 1 % below High", &low->dial(), end, 1, 0.79, 0.8},
        {"Home takes High to 1 % above Low", &high->dial(), home, 1, 0.3, 0.31},
        {"End takes High to 100 %", &high->dial(), end, 1, 0.3, 1.0},
        {"Home on a button jumps to the first slice", clear, home, 0, 0.3, 0.8},
        {"End on a row jumps to the last slice", header, end, 2, 0.3, 0.8},
    };
    using End = MIDIMappingStore::RangeEnd;
    for (const bool learning : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (learning ? ", learning" : ""));
            sheet->midiLearn().setLearning(learning);
            vm->selection().setSelectedSlice(1);
            // Each case moves one end of the range, so both are put back to 0.3 and 0.8 before the
            // next.
            store.setRange(fadeOutID, End::high, 0.8);
            store.setRange(fadeOutID, End::low, 0.3);
            // Keeps Clear usable, so that it can take the focus in its case.
            showMessage();
            c.focus->setFocus(Qt::TabFocusReason);
            ASSERT_EQ(QApplication::focusWidget(), c.focus);

            type(c.key);
            drain();
            EXPECT_EQ(vm->selection().selectedSlice(), c.slice);
            EXPECT_NEAR(store.binding(fadeOutID)->rangeLow, c.low, 1e-9);
            EXPECT_NEAR(store.binding(fadeOutID)->rangeHigh, c.high, 1e-9);
            EXPECT_EQ(QApplication::focusWidget(), c.focus);
            // The button and the row hold no number; only the dials have a value for a screen
            // reader to read.
            if (c.focus == clear || c.focus == header)
                continue;
            QAccessibleValueInterface *read =
                QAccessible::queryAccessibleInterface(c.focus)->valueInterface();
            ASSERT_TRUE(read);
            // The limits a screen reader is told have to move with the other knob. For Low at End
            // the maximum is 0.79, and for High at Home the minimum is 0.31, not the 1 and 0 of
            // the full range.
            const QVariant bound =
                c.key.qtKey == Qt::Key_Home ? read->minimumValue() : read->maximumValue();
            EXPECT_NEAR(read->currentValue().toDouble(), bound.toDouble(), 1e-9);
            EXPECT_NEAR(read->currentValue().toDouble(), c.focus == &low->dial() ? c.low : c.high,
                        1e-9);
        }
    }
}

// Tab follows the screen: the options of a row opened while the window shows come right after
// its header line, before the next row; Shift+Tab goes back the same way. Each stop reads as
// focused to a screen reader.
TEST_F(MIDIWindowKeysTest, TabReachesAnOpenRowsOptionsRightAfterItsHeader)
{
    QWidget *fadeOut = nullptr;
    for (QWidget *widget : list->findChildren<QWidget *>())
        if (widget->accessibleName() == QStringLiteral("Fade out, CC 21 · CH 1"))
            fadeOut = widget;
    ASSERT_TRUE(fadeOut);
    // The open row's controls as the screen shows them: line by line, left to right.
    QList<QWidget *> row = KeyboardFocus::tabStops(*fadeOut->parentWidget());
    // Sorts by the top left corner on the screen, first by height and then from the left, since
    // pairs compare their first members first. Controls count as one line only if their tops are
    // equally high; those at the same point keep their Tab order.
    std::stable_sort(row.begin(), row.end(), [](const QWidget *a, const QWidget *b) {
        const QPoint p = a->mapToGlobal(QPoint()), q = b->mapToGlobal(QPoint());
        return std::pair(p.y(), p.x()) < std::pair(q.y(), q.x());
    });
    // Ties the sorted list to the row under test: its header has to come first, and the Low dial
    // has to be among the options.
    ASSERT_EQ(row.first(), fadeOut);
    ASSERT_TRUE(row.contains(&low->dial()));
    ASSERT_GE(row.size(), 7); // header, Forget, Encoder, Scale, Invert, Low, High at least

    for (const bool learning : {false, true}) {
        SCOPED_TRACE(learning ? "learning" : "not learning");
        sheet->midiLearn().setLearning(learning);
        drain();
        // From the row above, Tab goes round the open row in the screen's order and then on.
        header->setFocus(Qt::TabFocusReason);
        // Ends up as the last stop before the open row, which is where Shift+Tab has to arrive at
        // the end. Ten steps are the limit; if the header is not reached by then, the first
        // assertion below fails.
        QWidget *above = nullptr;
        for (int i = 0; i < 10 && QApplication::focusWidget() != row.first(); ++i) {
            above = QApplication::focusWidget();
            type(tab);
        }
        for (QWidget *stop : row) {
            ASSERT_EQ(QApplication::focusWidget(), stop)
                << stop->metaObject()->className() << " " << stop->accessibleName().toStdString();
            // The stop, or the option a row of options holds the focus on, reads focused.
            QAccessibleInterface *element = QAccessible::queryAccessibleInterface(stop);
            // A group of options takes one place in the Tab order while one option inside it holds
            // the focus, so the child is asked when there is one.
            QAccessibleInterface *held = element->focusChild() ? element->focusChild() : element;
            EXPECT_TRUE(held->state().focused);
            type(tab);
        }
        // After the last option the next Tab has to leave the whole row, not only the last
        // control.
        EXPECT_FALSE(fadeOut->parentWidget()->isAncestorOf(QApplication::focusWidget()));
        // And back.
        type(backtab);
        // The Shift+Tab above came back onto the last option. Each turn checks one stop and then
        // steps back, so the final step leaves the header for the stop above.
        for (qsizetype i = row.size() - 1; i >= 0; --i) {
            ASSERT_EQ(QApplication::focusWidget(), row.at(i));
            type(backtab);
        }
        EXPECT_EQ(QApplication::focusWidget(), above);
    }
}

// Esc in the MIDI window ends MIDI learn, as the learn line says, and closes the window; Ctrl+W
// closes it too. Either way the editor's control that had the keys has them again, in the
// editor window, active again.
TEST_F(MIDIWindowKeysTest, EscEndsLearnAndEscOrCtrlWCloseTheWindowGivingTheKeysBack)
{
    auto &window = static_cast<MIDIWindowPanel &>(*sheet->midiLearn().midiWindow());
    QWidget *opener = sheet->pageBar()->midiButton();
    // "\x17" is the control character that Ctrl+W types.
    static constexpr Key ctrlW{25 /* W */, Qt::Key_W, Qt::ControlModifier, "\x17"};
    const std::pair<const char *, Key> closing[] = {{"Esc", escape}, {"Ctrl+W", ctrlW}};
    for (const auto &[name, press] : closing) {
        SCOPED_TRACE(name);
        // SetUp left the window open, and so each turn first closes it and gives the editor's
        // button the keys. That button is what the window has to hand them back to.
        window.close();
        drain();
        QApplication::setActiveWindow(controller.window());
        opener->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), opener);
        // Learning opens the window; the user goes to it.
        sheet->midiLearn().setLearning(true);
        ASSERT_TRUE(window.isOpen());
        // Taken again because the window has been opened anew since SetUp.
        panel = window.window().panel();
        QApplication::setActiveWindow(panel);
        // Puts the focus on a control inside the panel, so the key is typed where a user would be
        // and not in the editor.
        ASSERT_TRUE(KeyboardFocus::moveInto(*panel));
        ASSERT_EQ(QApplication::focusWidget()->window(), panel);

        type(press);
        drain();
        EXPECT_FALSE(window.isOpen());
        // Ending MIDI learn is checked for Esc alone; for Ctrl+W the test looks only at the window
        // and the focus.
        if (press.qtKey == Qt::Key_Escape) {
            EXPECT_FALSE(sheet->midiLearn().learning());
        }
        // The focus comes back some time after the window has closed, so it is waited for; the
        // editor window has to be active again by then.
        EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == opener; }))
            << "the focus is on " << QApplication::focusWidget();
        EXPECT_EQ(QApplication::activeWindow(), controller.window());
    }
}

// Needs no fixture, because keyCommand() and undoRedoShortcut() are static and decide from their
// arguments alone.
TEST(SampleEditorKeyCommandTest, LearnCommandsAndUndoRedo)
{
    const CustomKeys keys;
    const auto stroke = [](quint16 code, KeyModifiers modifiers = {}, QString characters = {}) {
        return KeyStroke{code, std::move(characters), modifiers, false};
    };
    using M = KeyModifiers;
    struct Case {
        const char *name;
        KeyStroke stroke;
        bool learning;
        std::optional<EditorKeyCommand> expected;
    };
    // Learning changes the meaning of a key: S toggles snap, but while learning it is swallowed.
    // An empty result means the key is no command here and may go on, which is how Space can still
    // play while learning.
    const Case cases[] = {
        {"S toggles snap", stroke(1), false, EditorKeyCommand::toggleSnap},
        {"K toggles learn", stroke(40), false, EditorKeyCommand::toggleLearn},
        {"Escape ends learning", stroke(53, M::command), true, EditorKeyCommand::endLearn},
        {"Delete forgets while learning", stroke(51), true, EditorKeyCommand::forgetSelected},
        {"Escape is no command otherwise", stroke(53), false, std::nullopt},
        {"N is swallowed while learning", stroke(45), true, EditorKeyCommand::swallow},
        {"Shift+I is swallowed while learning", stroke(34, M::shift), true,
         EditorKeyCommand::swallow},
        {"S is swallowed while learning", stroke(1), true, EditorKeyCommand::swallow},
        {"Space plays even while learning", stroke(49), true, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SampleEditorKeyboard::keyCommand(c.stroke, c.learning, keys), c.expected);
    }
    // The result has three states: false for undo, true for redo and empty for neither. Shift
    // turns undo into redo, while Option or Control added to Command makes it no shortcut at all.
    // An empty result does not equal false, so the first check can't pass by accident.
    EXPECT_EQ(SampleEditorKeyboard::undoRedoShortcut(stroke(6, M::command, "z")), false);
    EXPECT_EQ(SampleEditorKeyboard::undoRedoShortcut(stroke(6, M::command | M::shift, "Z")), true);
    EXPECT_EQ(SampleEditorKeyboard::undoRedoShortcut(stroke(6, M::command | M::option, "z")),
              std::nullopt);
    EXPECT_EQ(SampleEditorKeyboard::undoRedoShortcut(stroke(6, M::command | M::control, "z")),
              std::nullopt);
    EXPECT_EQ(SampleEditorKeyboard::undoRedoShortcut(stroke(7, M::command, "x")), std::nullopt);
}

} // namespace quillo::test
