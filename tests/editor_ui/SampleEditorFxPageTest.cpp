/*
 * Tests the effects page of the sample editor, from its rules to a running chain of LV2 test
 * plug-ins. The first tests check pure functions by table: which rows show, slot titles, the
 * status line, drop texts and level readings. The rest open a real editor window on a generated
 * tone and use the page by mouse, keyboard and emitted signals. An action changes the recipe in
 * the view model at once, while the chain of running plug-ins is built afterwards. So recipe
 * checks can follow an action directly, but checks on units, TO TARGET and MATCH first wait for
 * the build.
 */
#include "editor/ui/SampleEditorFxPage.h"

#include "design/components/KeyboardFocus.h"
#include "design/components/LineText.h"
#include "design/components/M8Badge.h"
#include "design/components/M8Dropdown.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8Knob.h"
#include "design/components/M8LEDToggle.h"
#include "design/components/M8Popover.h"
#include "design/components/M8SearchField.h"
#include "design/components/M8SplitDropdownButton.h"
#include "editor/SampleEditorEffectMeters.h"
#include "editor/SampleEditorInserts.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/EffectSlotLevel.h"
#include "editor/ui/GenericPluginView.h"
#include "editor/ui/PluginBrowser.h"
#include "editor/ui/PluginEditorWindows.h"
#include "editor/ui/SampleEditorFxBarItems.h"
#include "editor/ui/SampleEditorPageBar.h"
#include "editor/ui/SampleEditorPlugins.h"
#include "editor/ui/SampleEditorSheet.h"
#include "platform/Lv2Host.h"
#include "support/Lv2TestPlugins.h"
#include "support/ScopedEnv.h"
#include "support/Wait.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

#include "EditorUiFixture.h"

#include <cmath>
#include <limits>

namespace quillo::test {

namespace {

using Page = SampleEditorSelection::EditorPage;
using PageRow = EffectPageRow;
using Status = SampleEditorFxBarItems::Status;

// Below four effects the filled slots are followed by one add row for the next free slot; at four
// it goes away. While MIDI learn is on, all four slots show whatever the count, without an add
// row.
TEST(EffectPageRowTest, RowsFollowTheCountAndMIDILearn)
{
    struct Case {
        int count;
        bool learning;
        std::vector<PageRow> expected;
    };
    const auto slot = [](int i) { return PageRow{PageRow::Kind::slot, i}; };
    const auto add = [](int i) { return PageRow{PageRow::Kind::add, i}; };
    for (const Case &c : std::vector<Case>{
             {0, false, {add(0)}},
             {3, false, {slot(0), slot(1), slot(2), add(3)}},
             {4, false, {slot(0), slot(1), slot(2), slot(3)}},
             {0, true, {slot(0), slot(1), slot(2), slot(3)}},
             {2, true, {slot(0), slot(1), slot(2), slot(3)}},
         }) {
        SCOPED_TRACE(testing::Message() << c.count << (c.learning ? " learning" : ""));
        EXPECT_EQ(PageRow::rowsForSlots(c.count, 4, c.learning), c.expected);
    }
}

// A slot is live when it holds an effect that is neither bypassed nor missing and nothing is
// loading. The MISSING prefix doesn't depend on bypass, and slot 3, past the three effects, shows
// a dash.
TEST(FxSlotStateTest, TitlesAndLiveness)
{
    SampleProcessing recipe;
    SampleEffect gain;
    gain.name = "Gain";
    SampleEffect off = gain;
    off.name = "Off";
    off.bypass = true;
    recipe.effects = {gain, off, gain};
    struct Case {
        int slot;
        std::set<int> missing;
        bool loading;
        QString title;
        bool live;
    };
    for (const Case &c : std::vector<Case>{
             {0, {}, false, "Gain", true},
             {1, {}, false, "Off", false},                  // bypassed: plain name, not live
             {2, {2}, false, "MISSING \u00B7 Gain", false}, // missing and on: not live
             {1, {1}, false, "MISSING \u00B7 Off", false},
             {0, {}, true, "Gain", false}, // loading: nothing is live
             {3, {}, false, "\u2014", false},
         }) {
        SCOPED_TRACE(c.slot);
        const auto state = SampleEditorFxSlotRow::slotState(recipe, c.missing, c.loading, c.slot);
        EXPECT_EQ(state.title, c.title);
        EXPECT_EQ(state.live, c.live);
    }
    // Negative levels are written with the minus sign U+2212, not with a hyphen.
    EXPECT_EQ(SampleEditorFxSlotRow::targetLabel(-6), QStringLiteral("\u22126 dBFS"));
    EXPECT_EQ(SampleEditorFxSlotRow::targetLabel(0), QStringLiteral("0 dBFS"));
    // Slots count from 0 in code and from 1 in what the user reads, so slot 2 is FX 3.
    EXPECT_EQ(SampleEditorFxSlotRow::chevronHelp(2), QStringLiteral("Choose a plugin for FX 3"));
}

// The order is loading, missing, matching, targeting, no signal, reading, empty. Most cases also
// set the condition that ranks next, so swapping two neighbours in the implementation would make a
// case fail.
TEST(FxStatusLineTest, TheFirstConditionThatHoldsIsShown)
{
    using Inputs = SampleEditorFxBarItems::StatusInputs;
    // The baseline: a catalogue that is loaded and not empty and three named effects give no
    // status at all.
    Inputs quiet;
    quiet.catalogEmpty = false;
    quiet.catalogLoaded = true;
    quiet.effectNames = {"Alpha", "Beta", "Gamma"};
    // Works on a copy, so no case sees the change of another.
    const auto with = [&](const std::function<void(Inputs &)> &change) {
        Inputs inputs = quiet;
        change(inputs);
        return SampleEditorFxBarItems::status(inputs);
    };
    const QString missingHelp = SampleEditorFxBarItems::kMissingHelp;
    struct Case {
        const char *name;
        std::optional<Status> shown;
        std::optional<Status> expected;
    };
    const std::vector<Case> cases = {
        {"nothing", with([](Inputs &) {}), std::nullopt},
        {"loading beats missing", with([](Inputs &i) {
             i.loading = true;
             i.missing = {0};
         }),
         Status{"LOADING PLUGINS\u2026", false, std::nullopt}},
        {"missing in order, outside the list skipped", with([](Inputs &i) {
             // Index 0 is Alpha and 2 is Gamma, so they are named in slot order though given as 2,
             // 0; 7 lies past the three names.
             i.missing = {2, 0, 7};
             i.matching = 1;
         }),
         Status{"NOT INSTALLED: Alpha, Gamma", true, missingHelp}},
        {"matching", with([](Inputs &i) {
             i.matching = 1;
             i.targeting = 2;
         }),
         Status{"MATCHING FX 2\u2026", false, std::nullopt}},
        {"targeting", with([](Inputs &i) {
             i.targeting = 2;
             i.noSignal = 3;
         }),
         Status{"SETTING FX 3\u2026", false, std::nullopt}},
        {"no signal", with([](Inputs &i) {
             i.noSignal = 3;
             i.catalogEmpty = true;
         }),
         Status{"FX 4: NO SIGNAL", true, SampleEditorFxBarItems::kNoSignalHelp}},
        {"reading", with([](Inputs &i) {
             i.catalogEmpty = true;
             // The catalogue is empty here too; what tells this case from the last one is that the
             // read hasn't finished.
             i.catalogLoaded = false;
         }),
         Status{"READING PLUGINS\u2026", false, std::nullopt}},
        {"read and empty", with([](Inputs &i) { i.catalogEmpty = true; }),
         Status{"NO LV2 EFFECTS INSTALLED", false, std::nullopt}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.shown, c.expected);
    }
}

// The number may carry a sign but no spaces, and it must fit an int, which 99999999999 doesn't.
// Whether the slot exists isn't decided here: -1 and 7 come through, and dropEffectSlot() has to
// cope with them.
TEST(FxDropTest, OnlyTheSlotTextFormIsTaken)
{
    struct Case {
        QStringList texts;
        std::optional<int> slot;
    };
    for (const Case &c : std::vector<Case>{
             {{"quillo-fx-slot:2"}, 2},
             {{"quillo-fx-slot:7"}, 7},
             {{"quillo-fx-slot:-1"}, -1},
             {{"quillo-fx-slot:+1"}, 1},
             {{"quillo-fx-slot:"}, std::nullopt},
             {{"quillo-fx-slot:a"}, std::nullopt},
             {{"quillo-fx-slot: 1"}, std::nullopt},
             {{"quillo-fx-slot:1 "}, std::nullopt},
             {{"quillo-fx-slot:99999999999"}, std::nullopt},
             {{"other:1"}, std::nullopt},
             {{"other:1", "quillo-fx-slot:1"}, std::nullopt}, // only the first counts
             {{"quillo-fx-slot:0", "other"}, 0},
             {{}, std::nullopt},
         }) {
        SCOPED_TRACE(c.texts.join(QStringLiteral(" | ")).toStdString());
        EXPECT_EQ(SampleEditorFxPage::droppedSlot(c.texts), c.slot);
    }
}

TEST(EffectSlotLevelTest, ANonFiniteReadingIsNoReading)
{
    SampleEditorEffectMeters meters;
    const float inf = std::numeric_limits<float>::infinity();
    // Slot 0 has an infinite input level, slot 1 an infinite output level, and slot 2 has no meter
    // at all.
    meters.update({EffectChain::SlotMeter{inf, 0, 0.5f, 0}, EffectChain::SlotMeter{0.5f, 0, inf, 0},
                   std::nullopt},
                  0);
    using Kind = M8LevelDot::Side::Kind;
    // A missing reading counts as not near, so the optional is never dereferenced when empty.
    const auto near = [](std::optional<float> reading, double expected) {
        return reading && std::abs(*reading - expected) < 0.01;
    };
    EXPECT_EQ(EffectSlotLevel::reading(meters, 0, Kind::input), std::nullopt);
    // A level of 0.5 is 20 * log10(0.5), about -6.02 dB. The infinite side of a slot must not
    // spoil the reading of its other side.
    EXPECT_TRUE(near(EffectSlotLevel::reading(meters, 0, Kind::output), -6.02));
    EXPECT_TRUE(near(EffectSlotLevel::reading(meters, 1, Kind::input), -6.02));
    EXPECT_EQ(EffectSlotLevel::reading(meters, 1, Kind::output), std::nullopt);
    EXPECT_EQ(EffectSlotLevel::reading(meters, 2, Kind::input), std::nullopt);
    // Slot 9 lies past the three metered slots and gives no reading.
    EXPECT_EQ(EffectSlotLevel::reading(meters, 9, Kind::input), std::nullopt);

    // A click on a latched dot clears both clip marks of its slot and no other slot's.
    EffectChain::SlotMeter over{1.5f, 0, 1.5f, 0, true, true};
    // Both slots are clipped on both sides, so a click on slot 1's dot has marks in slot 0 that it
    // must leave alone.
    meters.update({over, over}, 1);
    EffectSlotLevel dot(meters, 1, M8LevelDot::Side::output());
    EXPECT_TRUE(dot.isLatched());
    QTest::mouseClick(&dot, Qt::LeftButton);
    EXPECT_FALSE(dot.isLatched());
    // The dot was made for the output side, yet the input mark of slot 1 has to go as well.
    EXPECT_EQ(meters.inputClipped(), std::set<int>{0});
    EXPECT_EQ(meters.outputClipped(), std::set<int>{0});
}

// Opens the editor on the FX page with the test plug-ins in the catalogue. Tests start with an
// empty chain and a one-second tone.
class SampleEditorFxPageTest : public EditorUiFixture
{
protected:
    void SetUp() override
    {
        // Has to come before present(), because the opened sheet reads the catalogue of installed
        // plug-ins.
        useTestPlugins();
        present();
    }

    void present()
    {
        path = writeTone(QStringLiteral("fx.wav"), 1.0);
        presentLoaded(path);
        sheet = controller.sheet();
        ASSERT_TRUE(sheet);
        vm = &sheet->model();
        page = sheet->fxPage();
        controller.window()->resize(1200, 760);
        vm->selection().setPage(Page::fx);
        // The catalogue is read in the background. Without this wait entry() could miss a plug-in
        // and the browser could open with nothing to choose.
        ASSERT_TRUE(waitUntil([this] { return sheet->plugins().effectCatalogLoaded(); }));
        drain();
    }

    // Looks the plug-in up by its URI. If it isn't there, the test is marked as failed but goes on
    // with an empty entry, since ASSERT can't be used in a function that returns a value.
    EffectCatalog::Entry entry(const std::string &uri) const
    {
        for (const EffectCatalog::Entry &e : sheet->plugins().effectCatalog())
            if (e.uri == uri)
                return e;
        ADD_FAILURE() << "not in the catalogue: " << uri;
        return {};
    }

    // Chooses `uri` for `slot` through the browser's search and Return.
    void chooseThroughBrowser(int slot, const QString &search)
    {
        page->browseEffectSlot(slot);
        // Fetched after the slot is opened, because the page has a browser only while one is
        // shown.
        PluginBrowser *browser = page->pluginBrowser();
        ASSERT_TRUE(browser);
        browser->setQuery(search);
        // Return takes the highlighted hit, so the search text must be narrow enough to put the
        // wanted plug-in there.
        ASSERT_TRUE(browser->handleKey(Qt::Key_Return));
        drain();
    }

    // Waits until the chain has caught up with the recipe. effectUnit() and the TO TARGET and
    // MATCH buttons are used after this.
    void waitUntilBuilt()
    {
        ASSERT_TRUE(waitUntil([this] { return !vm->inserts().effectsLoading(); }));
        drain();
    }

    // Reads the recipe and not the running chain, so it is right even while plug-ins are still
    // loading.
    std::vector<std::string> names() const
    {
        std::vector<std::string> made;
        for (const SampleEffect &effect : vm->processing().effects)
            made.push_back(effect.name);
        return made;
    }

    QString path;
    // These three point into the open editor and are stale once it closes; a test that reopens it
    // has to fetch them again.
    SampleEditorSheet *sheet = nullptr;
    SampleEditorViewModel *vm = nullptr;
    SampleEditorFxPage *page = nullptr;
    const std::string gainURI = "urn:quillo:test:gain";
    const std::string echoURI = "urn:quillo:test:echo";
    const std::string latencyURI = "urn:quillo:test:latency";
};

TEST_F(SampleEditorFxPageTest, TheAddRowOpensTheBrowserAndAChosenPluginFillsTheNextSlot)
{
    // No effects: only the add row, for FX 1; the Tail switch is off and disabled.
    EXPECT_TRUE(page->addRow()->isVisible());
    EXPECT_EQ(page->addButton()->label(), QStringLiteral("ADD PLUGIN"));
    EXPECT_EQ(page->addButton()->chevronPart()->toolTip(),
              QStringLiteral("Choose a plugin for FX 1"));
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_FALSE(page->slotRow(slot)->isVisible());
    SampleEditorFxBarItems *bar = page->barItems();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_FALSE(bar->tailSwitch()->isEnabled());
    EXPECT_EQ(bar->shownStatus(), std::nullopt);

    QTest::mouseClick(page->addButton()->labelPart(), Qt::LeftButton);
    // The label part of ADD PLUGIN opens the browser for the next free slot, which is index 0 in
    // an empty chain.
    EXPECT_EQ(page->browsingSlot(), 0);
    PluginBrowser *browser = page->pluginBrowser();
    ASSERT_TRUE(browser);
    EXPECT_TRUE(browser->isVisible());
    // There is nothing to remove from an empty slot.
    EXPECT_FALSE(browser->offersRemove());
    // The plug-in is called "Test Gain", so the search has to ignore case.
    browser->setQuery(QStringLiteral("test gain"));
    ASSERT_TRUE(browser->handleKey(Qt::Key_Return));
    drain();
    // Choosing a plug-in also closes the browser: the slot is cleared and the browser pointer is
    // null.
    EXPECT_EQ(page->browsingSlot(), std::nullopt);
    EXPECT_FALSE(page->pluginBrowser());
    EXPECT_EQ(names(), std::vector<std::string>{"Test Gain"});
    // Inserting a plug-in is one undo step.
    EXPECT_EQ(vm->undoCount(), 1u);

    SampleEditorFxSlotRow *row = page->slotRow(0);
    EXPECT_TRUE(row->isVisible());
    EXPECT_TRUE(row->isEnabled());
    EXPECT_EQ(row->nameButton()->label(), QStringLiteral("Test Gain"));
    EXPECT_TRUE(row->onToggle()->isOn());
    // MIDI names count slots from 1, so slot 0 has fx.1.on.
    EXPECT_EQ(row->onToggle()->midiID(), QStringLiteral("fx.1.on"));
    // A plug-in without a remembered target starts at -12 dBFS; the TO TARGET test works out its
    // expected gain from this.
    EXPECT_EQ(row->targetMenu()->selectedLabel(), QStringLiteral("\u221212 dBFS"));
    EXPECT_EQ(page->addButton()->chevronPart()->toolTip(),
              QStringLiteral("Choose a plugin for FX 2"));
    EXPECT_TRUE(bar->tailSwitch()->isEnabled());

    // The name of a slot whose chain is still building opens the browser rather than a window.
    int opened = 0;
    // Replaces the page's hook, so a request for a plug-in window is counted and no window opens.
    page->openPluginEditor = [&opened](int) { ++opened; };
    // The build may already be over at this point, and then this part is skipped.
    if (vm->inserts().effectsLoading()) {
        QTest::mouseClick(row->nameButton()->labelPart(), Qt::LeftButton);
        EXPECT_EQ(page->browsingSlot(), 0);
        // Closes the browser again, so that the last check of the test sees what the second click
        // does.
        page->setBrowsingSlotPresented(false, 0);
    }
    waitUntilBuilt();
    ASSERT_TRUE(vm->inserts().effectUnit(0));
    QTest::mouseClick(row->nameButton()->labelPart(), Qt::LeftButton);
    // Exactly one: a click made while the chain was building must not have asked for a window.
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(page->browsingSlot(), std::nullopt);
}

TEST_F(SampleEditorFxPageTest, TheKeyboardAloneChoosesAPluginThroughANamedBrowserWindow)
{
    QWidget *window = controller.window();
    // Keyboard focus is given only to widgets of the active window, so the window has to be active
    // before the Tab keys are sent.
    window->activateWindow();
    ASSERT_TRUE(waitUntil([window] { return window->isActiveWindow(); }));
    // Tab reaches both parts of ADD PLUGIN; Return on the label opens the browser.
    QAbstractButton *add = page->addButton()->labelPart();
    const QList<QWidget *> stops = KeyboardFocus::tabStops(*window);
    EXPECT_TRUE(stops.contains(add));
    EXPECT_TRUE(stops.contains(page->addButton()->chevronPart()));
    // Limited by the number of tab stops: if Tab never reaches the button, the loop ends and the
    // assertion below fails instead of the test hanging.
    for (int step = 0; step < stops.size() && QApplication::focusWidget() != add; ++step)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window,
                        Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), add);
    QTest::keyClick(add, Qt::Key_Return);
    PluginBrowser *browser = page->pluginBrowser();
    ASSERT_TRUE(browser);

    // The browser is a window assistive technology lists, named for its slot.
    QWidget *popup = browser->window();
    EXPECT_NE(popup->windowType(), Qt::Popup);
    QAccessibleInterface *element = QAccessible::queryAccessibleInterface(popup);
    ASSERT_TRUE(element);
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Choose a plugin for FX 1"));
    QAccessibleInterface *application = QAccessible::queryAccessibleInterface(qApp);
    // indexOfChild() returns -1 for an element the application doesn't list.
    EXPECT_GE(application->indexOfChild(element), 0);

    // Typing goes straight into the search; Return chooses the highlighted hit.
    ASSERT_TRUE(waitUntil(
        [browser] { return QApplication::focusWidget() == browser->searchField()->input(); }));
    // The keys go to whatever holds the focus, not to the search field by name, so focus in the
    // wrong place would show up as a wrong search text.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("test gain"));
    EXPECT_EQ(browser->searchField()->text(), QStringLiteral("test gain"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    drain();
    EXPECT_EQ(names(), std::vector<std::string>{"Test Gain"});
    // The focus is back in the editor, where the keyboard left it.
    ASSERT_TRUE(waitUntil([window] {
        // For a moment after the browser closes no widget may have the focus, so null is ruled out
        // before its window is asked for.
        return QApplication::focusWidget() && QApplication::focusWidget()->window() == window;
    }));
    // The inserted slot's name and chevron are tab stops too.
    const QList<QWidget *> after = KeyboardFocus::tabStops(*window);
    EXPECT_TRUE(after.contains(page->slotRow(0)->nameButton()->labelPart()));
    EXPECT_TRUE(after.contains(page->slotRow(0)->nameButton()->chevronPart()));
}

TEST_F(SampleEditorFxPageTest, SlotControlsWriteTheRecipeAndTargetIsRememberedPerPlugin)
{
    chooseThroughBrowser(0, QStringLiteral("test gain"));
    chooseThroughBrowser(1, QStringLiteral("test echo"));
    ASSERT_EQ(names(), (std::vector<std::string>{"Test Gain", "Test Echo"}));
    SampleEditorFxSlotRow *row = page->slotRow(1);

    // On off bypasses; the knob's proposal is clamped by the model; Alt-click resets.
    QTest::mouseClick(row->onToggle(), Qt::LeftButton);
    // This bypass stays on for the rest of the test and later tells the two Test Echo slots apart.
    EXPECT_TRUE(vm->processing().effects[1].bypass);
    EXPECT_FALSE(row->onToggle()->isOn());
    // Emitted directly, as if the knob had proposed the value. 30 is above the limit, so the
    // recipe gets 24 and the knob has to show 24 as well.
    Q_EMIT row->inKnob()->valueProposed(30);
    EXPECT_EQ(vm->processing().effects[1].inputGainDB, 24);
    EXPECT_EQ(row->inKnob()->value(), 24);
    Q_EMIT row->outKnob()->valueProposed(-3.5);
    EXPECT_EQ(vm->processing().effects[1].outputGainDB, -3.5);
    Q_EMIT row->inKnob()->resetRequested();
    EXPECT_EQ(vm->processing().effects[1].inputGainDB, 0);

    // TARGET −6 is stored in the slot and given to the same plug-in chosen again.
    Q_EMIT row->targetMenu()->selectionPicked(QVariant(-6.0));
    EXPECT_EQ(vm->processing().effects[1].targetPeakDB, -6);
    // Replaces Test Gain in slot 0, so both slots now hold Test Echo.
    page->chooseEffect(entry(echoURI), 0);
    EXPECT_EQ(vm->processing().effects[0].targetPeakDB, -6);
    // Only the target is remembered for the plug-in. Gain and bypass start afresh, although the
    // Test Echo in slot 1 is bypassed.
    EXPECT_EQ(vm->processing().effects[0].inputGainDB, 0);
    EXPECT_FALSE(vm->processing().effects[0].bypass);

    // A bypassed slot is not live: TO TARGET and MATCH are off.
    EXPECT_FALSE(row->toTargetButton()->isEnabled());
    EXPECT_FALSE(row->matchButton()->isEnabled());

    // REMOVE from the browser of FX 1 moves FX 2 up.
    page->browseEffectSlot(0);
    ASSERT_TRUE(page->pluginBrowser());
    EXPECT_TRUE(page->pluginBrowser()->offersRemove());
    // The browser opened on a filled slot knows the plug-in in it, by URI.
    EXPECT_EQ(page->pluginBrowser()->current(), QString::fromStdString(echoURI));
    page->pluginBrowser()->remove();
    drain();
    EXPECT_EQ(names(), std::vector<std::string>{"Test Echo"});
    // Both slots held Test Echo, so the name alone proves nothing; the bypass shows that the one
    // from slot 1 is what remained.
    EXPECT_TRUE(vm->processing().effects[0].bypass);
    EXPECT_EQ(page->browsingSlot(), std::nullopt);
}

TEST_F(SampleEditorFxPageTest, ADroppedSlotMovesInOneUndoStepAndForeignDragsAreRefused)
{
    // Slot 3 is asked for each time, but an effect can't leave a gap before it: the three land in
    // slots 0, 1 and 2.
    for (const std::string &uri : {gainURI, echoURI, latencyURI})
        page->chooseEffect(entry(uri), 3);
    ASSERT_EQ(names(), (std::vector<std::string>{"Test Gain", "Test Echo", "Test Latency"}));
    const std::size_t undos = vm->undoCount();

    // Slot 0 onto FX 3: last place; onto the empty FX 4: refused.
    EXPECT_FALSE(page->dropEffectSlot({"quillo-fx-slot:0"}, false, 3));
    // Taking slot 0 out moves the other two up, and putting it in at index 2 makes it the last:
    // Echo, Latency, Gain.
    EXPECT_TRUE(page->dropEffectSlot({"quillo-fx-slot:0"}, true, 2));
    EXPECT_EQ(names(), (std::vector<std::string>{"Test Echo", "Test Latency", "Test Gain"}));
    EXPECT_EQ(vm->undoCount(), undos + 1);
    // Onto itself, or from a slot that no longer exists: taken, nothing moves.
    EXPECT_TRUE(page->dropEffectSlot({"quillo-fx-slot:1"}, true, 1));
    // The result says whether the drop was accepted, not whether something moved; the undo count
    // below shows that neither drop changed the recipe.
    EXPECT_TRUE(page->dropEffectSlot({"quillo-fx-slot:7"}, true, 0));
    EXPECT_EQ(vm->undoCount(), undos + 1);
    ASSERT_TRUE(vm->undo());
    EXPECT_EQ(names(), (std::vector<std::string>{"Test Gain", "Test Echo", "Test Latency"}));

    // Only drags of this page's handles are taken: the text alone from anywhere else is not.
    QMimeData text;
    text.setText(QStringLiteral("quillo-fx-slot:0"));
    QMimeData ours;
    ours.setText(QStringLiteral("quillo-fx-slot:0"));
    ours.setData(SampleEditorFxPage::kDragMimeType, "0");
    QObject stranger;
    // Two things are needed, the page's own data type and a handle of this page as the source. The
    // checks leave out one or both, and the last one has both.
    EXPECT_FALSE(page->isOwnDrag(&text, nullptr));
    EXPECT_FALSE(page->isOwnDrag(&ours, nullptr));
    EXPECT_FALSE(page->isOwnDrag(&ours, &stranger));
    EXPECT_FALSE(page->isOwnDrag(&text, page->slotRow(0)->handle()));
    EXPECT_TRUE(page->isOwnDrag(&ours, page->slotRow(0)->handle()));
    // A drop event without a source (another program's drag) leaves the chain alone.
    QDropEvent foreign(page->slotRow(2)->rect().center(), Qt::MoveAction, &ours, Qt::LeftButton,
                       {});
    QCoreApplication::sendEvent(page->slotRow(2), &foreign);
    EXPECT_FALSE(foreign.isAccepted());
    EXPECT_EQ(names(), (std::vector<std::string>{"Test Gain", "Test Echo", "Test Latency"}));

    // Hover: a newer hover is kept when an older one ends.
    page->setEffectDropTarget(true, 1);
    page->setEffectDropTarget(true, 2);
    page->setEffectDropTarget(false, 1);
    EXPECT_EQ(page->effectDropTarget(), 2);
    page->setEffectDropTarget(false, 2);
    EXPECT_EQ(page->effectDropTarget(), std::nullopt);
    // The handles: a grip and help only with a plug-in.
    EXPECT_EQ(page->slotRow(0)->handle()->toolTip(), SampleEditorFxSlotHandle::kHelp);
    // The add row's handle stands for the next free slot, here 3 after three effects, and has no
    // plug-in to name or drag.
    EXPECT_EQ(page->addRowHandle()->pluginName(), std::nullopt);
    EXPECT_EQ(page->addRowHandle()->slot(), 3);
}

TEST_F(SampleEditorFxPageTest, UpAndDownOnASlotsHandleMoveItsPlugin)
{
    page->chooseEffect(entry(gainURI), 0);
    page->chooseEffect(entry(echoURI), 1);
    drain();
    const std::size_t undos = vm->undoCount();
    SampleEditorFxSlotHandle *first = page->slotRow(0)->handle();
    EXPECT_TRUE(KeyboardFocus::tabStops(*controller.window()).contains(first));
    // The add row has no plug-in to move, so Tab passes its handle by.
    EXPECT_FALSE(KeyboardFocus::tabStops(*controller.window()).contains(page->addRowHandle()));
    controller.window()->activateWindow();
    ASSERT_TRUE(waitUntil([this] { return controller.window()->isActiveWindow(); }));
    first->setFocus(Qt::TabFocusReason);
    QTest::keyClick(first, Qt::Key_Up); // already first: nothing
    EXPECT_EQ(names(), (std::vector<std::string>{"Test Gain", "Test Echo"}));
    QTest::keyClick(first, Qt::Key_Down);
    drain();
    EXPECT_EQ(names(), (std::vector<std::string>{"Test Echo", "Test Gain"}));
    // One step in all: the Up key pressed before had nothing to move and must not leave an empty
    // undo step.
    EXPECT_EQ(vm->undoCount(), undos + 1);
    // The focus went with the plug-in; Down on the last slot does nothing.
    EXPECT_EQ(QApplication::focusWidget(), page->slotRow(1)->handle());
    // Slot 1 is the last filled slot; the empty places after it are no target for a move.
    QTest::keyClick(page->slotRow(1)->handle(), Qt::Key_Down);
    EXPECT_EQ(names(), (std::vector<std::string>{"Test Echo", "Test Gain"}));
}

TEST_F(SampleEditorFxPageTest, BrowserBindingClosesOnlyItsOwnSlot)
{
    page->chooseEffect(entry(gainURI), 0);
    page->browseEffectSlot(0);
    ASSERT_TRUE(page->pluginBrowser());
    page->browseEffectSlot(1); // moves the browser to FX 2
    EXPECT_EQ(page->browsingSlot(), 1);
    // A late close meant for slot 0 must not shut the browser that has since moved to slot 1.
    page->setBrowsingSlotPresented(false, 0);
    EXPECT_EQ(page->browsingSlot(), 1);
    ASSERT_TRUE(page->pluginBrowser());
    // FX 2 is empty, so the missing REMOVE shows that the browser really changed slot and didn't
    // keep the state of FX 1.
    EXPECT_FALSE(page->pluginBrowser()->offersRemove());
    // Escape on an empty search closes it, and the binding follows.
    ASSERT_TRUE(page->pluginBrowser()->handleKey(Qt::Key_Escape));
    drain();
    EXPECT_EQ(page->browsingSlot(), std::nullopt);
    // Leaving the page closes an open browser.
    page->browseEffectSlot(1);
    // Changing the page goes through the selection model, and the FX page reacts by closing its
    // browser and hiding its bar items.
    vm->selection().setPage(Page::trim);
    EXPECT_EQ(page->browsingSlot(), std::nullopt);
    EXPECT_FALSE(page->barItems()->isVisible());
}

TEST_F(SampleEditorFxPageTest, ToTargetAndMatchSetTheGainsOnTheTestPlugins)
{
    page->chooseEffect(entry(gainURI), 0);
    // The buttons need a live slot, and no slot is live while plug-ins are loading.
    waitUntilBuilt();
    SampleEditorFxSlotRow *row = page->slotRow(0);
    ASSERT_TRUE(row->toTargetButton()->isEnabled());

    // The tone's loudest channel peaks at 0.5.
    QTest::mouseClick(row->toTargetButton(), Qt::LeftButton);
    // The run is registered during the click itself, so the slot and the status text can be
    // checked without a wait.
    EXPECT_EQ(vm->inserts().targetingEffectSlot(), 0);
    EXPECT_EQ(page->barItems()->shownStatus()->text, QStringLiteral("SETTING FX 1\u2026"));
    ASSERT_TRUE(waitUntil([this] { return !vm->inserts().targetingEffectSlot(); }));
    // The peak of 0.5 is -6.02 dB, so reaching the default target of -12 takes an In gain of -12 +
    // 6.02 = -5.98 dB.
    const double expectedIn = -12 - 20 * std::log10(0.5);
    EXPECT_NEAR(vm->processing().effects[0].inputGainDB, expectedIn, 0.1);
    EXPECT_NEAR(row->inKnob()->value(), expectedIn, 0.1);

    // With In at +6 dB and the plug-in at unity, MATCH takes the 6 dB back off.
    vm->inserts().setEffectInputGain(0, 6);
    waitUntilBuilt();
    QTest::mouseClick(row->matchButton(), Qt::LeftButton);
    EXPECT_EQ(page->barItems()->shownStatus()->text, QStringLiteral("MATCHING FX 1\u2026"));
    // A click on the other button cancels the run and starts nothing.
    QTest::mouseClick(row->toTargetButton(), Qt::LeftButton);
    // Cancelling takes effect at once. Both have to be empty: the match is stopped and no
    // targeting run has taken its place.
    EXPECT_EQ(vm->inserts().matchingEffectSlot(), std::nullopt);
    EXPECT_EQ(vm->inserts().targetingEffectSlot(), std::nullopt);
    // With nothing running any more, the same button starts a new match.
    QTest::mouseClick(row->matchButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return !vm->inserts().matchingEffectSlot(); }));
    // MATCH brings the slot's output back to the level of the signal before In: +6 dB in and a
    // plug-in at unity need -6 dB out.
    EXPECT_NEAR(vm->processing().effects[0].outputGainDB, -6, 0.1);
}

// The edit saved as the editor closes holds what the user changed in a plug-in window that was
// still open: the reopened editor's plug-in starts from it.
TEST_F(SampleEditorFxPageTest, ClosingTheEditorWithAPluginWindowOpenKeepsThePluginsChanges)
{
    constexpr std::uint32_t kGainPort = 4;
    chooseThroughBrowser(0, QStringLiteral("test gain"));
    waitUntilBuilt();
    Lv2Plugin *unit = vm->inserts().effectUnit(0);
    ASSERT_TRUE(unit);
    // If the control were at 3 from the start, the last check would pass without anything having
    // been saved.
    ASSERT_NE(unit->control(kGainPort), 3.0f);
    PluginEditorWindows *windows = sheet->plugins().pluginWindows();
    ASSERT_TRUE(windows);
    windows->open(0);
    // The window is shown some time after open(), and its knob is looked up only once it is
    // visible.
    ASSERT_TRUE(waitUntil([&] { return windows->window(0) && windows->window(0)->isVisible(); }));
    auto *view = windows->window(0)->findChild<GenericPluginView *>();
    ASSERT_TRUE(view);
    // The cast gives null if the port is shown by another kind of control, and the assertion below
    // catches that.
    auto *gain = qobject_cast<M8Knob *>(view->control(kGainPort));
    ASSERT_TRUE(gain);
    Q_EMIT gain->valueProposed(3.0);
    // The knob writes straight to the running plug-in. The value has to get from there into the
    // saved edit when the editor closes.
    ASSERT_EQ(unit->control(kGainPort), 3.0f);

    controller.closeEditorWindow();
    drain();
    presentLoaded(path);
    // The old sheet, view model and unit went with the closed editor, so `sheet` and `vm` are
    // fetched again. `page` is not, and mustn't be used from here on.
    sheet = controller.sheet();
    ASSERT_TRUE(sheet);
    vm = &sheet->model();
    ASSERT_TRUE(vm->loader().restoredFromSavedEdit());
    ASSERT_EQ(vm->processing().effects.size(), 1u);
    // The plug-in's own values are kept in this state, apart from the name and gains of the slot.
    ASSERT_TRUE(vm->processing().effects[0].state.has_value());
    waitUntilBuilt();
    ASSERT_TRUE(waitUntil([&] { return vm->inserts().effectUnit(0) != nullptr; }));
    // Read from the newly built unit, so this covers the whole way: collected at closing, saved,
    // loaded and applied again.
    EXPECT_EQ(vm->inserts().effectUnit(0)->control(kGainPort), 3.0f);
}

// A fixture of its own, without the SetUp above, so that the test plug-ins aren't put into the
// catalogue.
class SampleEditorFxEmptyCatalogueTest : public EditorUiFixture
{
};

TEST_F(SampleEditorFxEmptyCatalogueTest, AFinishedReadThatFoundNothingSaysSo)
{
    QTemporaryDir empty;
    // Set before the editor opens, as the search path counts when plug-ins are read. It is
    // declared after the folder and so is destroyed first, before the folder is deleted.
    const ScopedEnv lv2("LV2_PATH", QFile::encodeName(empty.path()));
    const QString path = writeTone(QStringLiteral("none.wav"), 0.5);
    presentLoaded(path);
    SampleEditorSheet *sheet = controller.sheet();
    ASSERT_TRUE(sheet);
    sheet->model().selection().setPage(Page::fx);
    // Waits for the read to finish; until then an empty catalogue gives the reading message
    // instead.
    ASSERT_TRUE(waitUntil([sheet] { return sheet->plugins().effectCatalogLoaded(); }));
    drain();
    SampleEditorFxPage *page = sheet->fxPage();
    // The process keeps one plug-in world: bundles an earlier test loaded stay listed.
    if (!sheet->plugins().effectCatalog().empty())
        GTEST_SKIP() << "plug-ins of an earlier test of this process stay loaded";
    ASSERT_TRUE(page->barItems()->shownStatus());
    EXPECT_EQ(page->barItems()->shownStatus()->text, QStringLiteral("NO LV2 EFFECTS INSTALLED"));
    // Checks the text on screen as well as the computed status, since the widget could lag behind.
    EXPECT_EQ(page->barItems()->statusText()->text(), QStringLiteral("NO LV2 EFFECTS INSTALLED"));
    // The browser can be opened with nothing to choose from, and then explains the empty list in
    // the same words as the bar.
    page->browseEffectSlot(0);
    ASSERT_TRUE(page->pluginBrowser());
    EXPECT_EQ(page->pluginBrowser()->emptyText(), QStringLiteral("NO LV2 EFFECTS INSTALLED"));
}

} // namespace

} // namespace quillo::test
