/*
 * Drives the MIDI settings page as a user and a device would, inside a real SettingsView on a
 * temporary settings file. Tests press widgets or push raw messages through the callbacks of the
 * fake inputs behind the hub, then read the outcome from the page, the store and the hub's
 * subscriber count. Updates that arrive through the event loop are awaited, while knob detection
 * runs on a hand-driven clock. Several tests hold QPointers to widgets across a change to show
 * that the page updates them in place.
 */
#include "app/UpdaterController.h"
#include "app/settings/MIDISettingsContent.h"
#include "app/settings/SettingsView.h"
#include "core/AppSettings.h"
#include "core/OperationLock.h"
#include "design/components/LineText.h"
#include "design/components/M8ConfirmDialog.h"
#include "design/components/M8DisclosureRow.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8Label.h"
#include "design/components/M8PrimaryButton.h"
#include "design/components/M8SettingsGroup.h"
#include "design/components/M8SettingsRow.h"
#include "design/components/M8TextButton.h"
#include "design/components/M8Toggle.h"
#include "design/components/WrappedText.h"
#include "keys/KeyMapStore.h"
#include "midi/MIDIKnobDetectSession.h"
#include "midi/MIDIMappingStore.h"
#include "midi/MIDIMonitor.h"
#include "midi/ui/MIDIViews.h"
#include "support/FakeMIDIInput.h"
#include "support/ManualMIDISchedule.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QPointer>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

namespace quillo {
namespace {

class SettingsMIDITest : public ::testing::Test
{
protected:
    // One QSettings on the temporary file backs the settings, the key map and the mapping store,
    // so a second store built on it reads what the first one saved.
    SettingsMIDITest()
        : defaults(tree.path(QStringLiteral("settings.ini")), QSettings::IniFormat),
          settings(defaults), keys(defaults), updater(settings), store(defaults),
          hub(inputs.factory())
    {
        view = std::make_unique<SettingsView>(settings, updater, lock, keys);
        // Store and hub are handed over before page() selects the MIDI section, so the page can
        // use both from the start.
        view->setMIDIStore(&store);
        view->setMIDIHub(&hub);
        view->show();
    }
    // Returns null if the section holds no MIDI page. The view keeps ownership, so a test that
    // leaves the section calls this again for a current pointer.
    MIDISettingsContent *page()
    {
        view->selectSection(SettingsSectionTag::midi);
        // A page added to a shown window is shown from the event loop.
        QCoreApplication::processEvents();
        return view->sectionContent()->findChild<MIDISettingsContent *>();
    }
    // The leading 0 is the channel, counted from zero and shown to the user as CH 1. The
    // controller number is narrowed to one byte.
    static MIDIBinding binding(const char *id, int cc)
    {
        MIDIBinding b;
        b.source = {0, MIDISource::Kind::cc, quint8(cc)};
        b.controlID = QString::fromLatin1(id);
        return b;
    }
    // Clicks the centre in the button's own coordinates. The pointer is dereferenced, so it must
    // not be null.
    static void click(QWidget *button)
    {
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }

    // The order of these members matters: initialisers use members declared above them, and
    // destruction runs backwards, so the view goes first while the store, hub and settings it was
    // given still exist.
    test::TestTree tree;
    QSettings defaults;
    AppSettings settings;
    OperationLock lock;
    KeyMapStore keys;
    UpdaterController updater;
    MIDIMappingStore store;
    test::FakeMIDIInputs inputs;
    MIDIHub hub;
    std::unique_ptr<SettingsView> view;
};

TEST_F(SettingsMIDITest, DevicesAndOneSubscriptionWhileThePageIsShown)
{
    MIDISettingsContent *content = page();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(hub.subscriberCount(), 1);
    EXPECT_EQ(content->devicesStatus()->text(), "NO MIDI DEVICE CONNECTED");
    EXPECT_TRUE(content->devicesRow()->descriptionText()->isHidden());

    // The names change before sourcesChanged is called, so a reader reacting to the call finds
    // both devices.
    inputs.names = {QStringLiteral("Knobs"), QStringLiteral("Pads")};
    inputs.callbacks.sourcesChanged();
    EXPECT_EQ(content->devicesStatus()->text(), "2 CONNECTED");
    EXPECT_FALSE(content->devicesRow()->descriptionText()->isHidden());
    EXPECT_EQ(content->devicesRow()->descriptionText()->text(), "Knobs, Pads");

    // A message reaches the page's monitor.
    inputs.callbacks.deliver({0xB0, 7, 100}, 1);
    // Status byte 0xB0 is a control change whose low four bits, 0, read as CH 1; 7 is the
    // controller and 100 the value.
    ASSERT_TRUE(test::waitUntil([&] { return !content->monitor().lines().isEmpty(); }));
    EXPECT_EQ(content->monitor().lines().first().message, "CC 7 · CH 1 · 100");

    // Leaving and coming back leaves one subscription, and none while away.
    view->selectSection(SettingsSectionTag::general);
    EXPECT_EQ(hub.subscriberCount(), 0);
    EXPECT_EQ(inputs.open, 0);
    // The second call selects a section that is already shown; it must not add a second
    // subscription.
    page();
    page();
    EXPECT_EQ(hub.subscriberCount(), 1);
    view.reset();
    EXPECT_EQ(hub.subscriberCount(), 0);
}

TEST_F(SettingsMIDITest, ClearAllAsksAndForgetsTheMappingsButNotTheKnobDefaults)
{
    MIDISettingsContent *content = page();
    EXPECT_EQ(content->mappingsGroup()->title(), "Mappings · 0");
    // With no mappings the button does not exist at all, rather than being hidden or disabled.
    EXPECT_EQ(content->clearAllButton(), nullptr);

    // Knob defaults live in the same store as the bindings, so a clear that wiped the whole store
    // would lose them too.
    const MIDIKnobDefaults knobs{MIDIBinding::Encoding::twosComplement, true,
                                 MIDIBinding::Scale::zoom, MIDIBinding::Takeover::pickup};
    store.setKnobDefaults(knobs);
    store.setBindings({binding("a", 1), binding("b", 2), binding("c", 3)});
    store.saveBindings();
    ASSERT_TRUE(test::waitUntil([&] { return content->clearAllButton() != nullptr; }));
    EXPECT_EQ(content->mappingsGroup()->title(), "Mappings · 3");

    // Cancel keeps everything.
    click(content->clearAllButton());
    ASSERT_NE(content->clearAllAlert(), nullptr);
    EXPECT_EQ(content->clearAllAlert()->title(), "Forget all 3 mappings?");
    click(content->clearAllAlert()->cancelButton());
    EXPECT_EQ(store.bindings().size(), 3);
    // The alert disappears through the event loop. Waiting here makes sure the next click opens a
    // new alert instead of meeting the cancelled one.
    ASSERT_TRUE(test::waitUntil([&] { return content->clearAllAlert() == nullptr; }));

    click(content->clearAllButton());
    click(content->clearAllAlert()->confirmButton());
    EXPECT_TRUE(store.bindings().isEmpty());
    EXPECT_EQ(store.knobDefaults(), knobs);
    // A new store on the same settings sees only what was written there, which shows that the
    // clear reached storage and not just memory.
    EXPECT_EQ(MIDIMappingStore(defaults).knobDefaults(), knobs);
    EXPECT_TRUE(MIDIMappingStore(defaults).bindings().isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return content->clearAllButton() == nullptr; }));
    EXPECT_EQ(content->mappingsGroup()->title(), "Mappings · 0");
}

TEST_F(SettingsMIDITest, KnobDetectionRunsThroughItsPhasesAndSetsTheDefaults)
{
    MIDISettingsContent *content = page();
    MIDIKnobDetectView *detect = content->knobDetectView();
    test::ManualMIDISchedule clock;
    // The clock is replaced before the run starts, so the quiet time passes only when the test
    // advances it.
    detect->session().setSchedule(clock.schedule());
    // Looked up by title on each use because titles change with the phase. Hidden buttons are
    // skipped, and null means that none matches.
    const auto button = [&](const char *title) -> QWidget * {
        for (M8TextButton *b : detect->findChildren<M8TextButton *>())
            if (b->title() == QString::fromUtf8(title) && !b->isHidden())
                return b;
        return nullptr;
    };
    // Plays one turn of the knob. The messages are processed before the clock moves, otherwise the
    // quiet period could end before the turn was seen; the last pass lets the view show the new
    // phase.
    const auto send = [&](std::initializer_list<int> values) {
        for (int v : values)
            inputs.callbacks.deliver({0xB0, 74, quint8(v)}, 1);
        QCoreApplication::processEvents();
        clock.advance(MIDIKnobDetectSession::kQuietSeconds);
        QCoreApplication::processEvents();
    };
    EXPECT_EQ(detect->statusText(),
              "Turn a knob right, then left, and Quillo tells what it sends.");
    ASSERT_NE(button("Detect knob"), nullptr);
    click(button("Detect knob"));
    EXPECT_EQ(detect->statusText(), "TURN THE KNOB SLOWLY TO THE RIGHT…");
    // In binary offset, 64 means no movement: 65, 65, 66 are steps of +1, +1, +2, and the later
    // 63, 62, 63 are -1, -2, -1.
    send({65, 65, 66});
    EXPECT_EQ(detect->statusText(), "NOW TO THE LEFT…");
    ASSERT_TRUE(test::waitUntil([&] { return button("Cancel") != nullptr; }));
    send({63, 62, 63});
    EXPECT_EQ(detect->statusText(), "CC 74 · CH 1 — ENDLESS ENCODER · RELATIVE · BINARY OFFSET");
    ASSERT_TRUE(test::waitUntil([&] { return button("Yes, use for new knobs") != nullptr; }));
    click(button("Yes, use for new knobs"));
    EXPECT_EQ(store.knobDefaults().encoding, MIDIBinding::Encoding::binaryOffset);
    // Turning right gave values above 64, the normal direction, so no inversion is stored.
    EXPECT_FALSE(store.knobDefaults().invert);

    // Leaving the page cancels a run.
    click(button("Detect knob"));
    view->selectSection(SettingsSectionTag::general);
    EXPECT_EQ(hub.subscriberCount(), 0);

    // The explanation opens and closes.
    content = page();
    EXPECT_TRUE(content->helpText()->isHidden());
    click(content->helpRow());
    EXPECT_FALSE(content->helpText()->isHidden());
}

// A changed default moves the control that shows it; no control is made anew, and only the
// takeover line comes and goes, with absolute encoders.
TEST_F(SettingsMIDITest, KnobDefaultsFollowTheStoreWithTheSameControls)
{
    auto *defaultsView = page()->findChild<MIDIKnobDefaultsView *>();
    ASSERT_NE(defaultsView, nullptr);
    // A QPointer turns null when its widget is deleted, so this list later reveals a control that
    // was replaced.
    QList<QPointer<QWidget>> controls;
    for (QWidget *control : defaultsView->findChildren<QWidget *>())
        controls.append(control);
    QPointer<M8Toggle> invert = defaultsView->findChild<M8Toggle *>();
    ASSERT_NE(invert, nullptr);
    // isVisibleTo also takes hidden parents between the label and the view into account, which
    // isHidden on the label alone would miss.
    const auto takeoverShown = [&] {
        for (M8Label *label : defaultsView->findChildren<M8Label *>())
            if (label->caption() == "Takeover")
                return label->isVisibleTo(defaultsView);
        return false;
    };
    ASSERT_TRUE(takeoverShown());

    MIDIKnobDefaults next = store.knobDefaults();
    next.invert = true;
    store.setKnobDefaults(next);
    // Read with no event processing in between, so the store's change has to reach the toggle
    // directly.
    EXPECT_TRUE(invert->isOn());
    next.scale = MIDIBinding::Scale::fixed;
    store.setKnobDefaults(next);
    next.encoding = MIDIBinding::Encoding::twosComplement;
    store.setKnobDefaults(next);
    EXPECT_FALSE(takeoverShown());
    next.encoding = MIDIBinding::Encoding::absolute;
    next.invert = false;
    store.setKnobDefaults(next);
    EXPECT_TRUE(takeoverShown());
    EXPECT_FALSE(invert->isOn());

    // Deletions requested with deleteLater wait in the event queue. Running them now keeps a
    // discarded control from still looking alive.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const QPointer<QWidget> &control : controls)
        EXPECT_NE(control, nullptr);
    // The null checks above catch removed controls; the equal count catches added ones.
    EXPECT_EQ(defaultsView->findChildren<QWidget *>().size(), controls.size());
}

// The button and the instructions follow the phases in place; a detection adds its offer below.
TEST_F(SettingsMIDITest, KnobDetectionKeepsItsButtonAndInstructionsThroughThePhases)
{
    MIDIKnobDetectView *detect = page()->knobDetectView();
    test::ManualMIDISchedule clock;
    detect->session().setSchedule(clock.schedule());
    // The button and the status text are found once by their initial wording. Later checks use the
    // same objects, so new wording on them proves an update in place.
    QPointer<M8TextButton> button;
    for (M8TextButton *b : detect->findChildren<M8TextButton *>())
        if (b->title() == "Detect knob")
            button = b;
    ASSERT_NE(button, nullptr);
    QPointer<WrappedText> status;
    for (WrappedText *text : detect->findChildren<WrappedText *>())
        if (text->text() == detect->statusText())
            status = text;
    ASSERT_NE(status, nullptr);
    const auto send = [&](std::initializer_list<int> values) {
        for (int v : values)
            inputs.callbacks.deliver({0xB0, 74, quint8(v)}, 1);
        QCoreApplication::processEvents();
        clock.advance(MIDIKnobDetectSession::kQuietSeconds);
        QCoreApplication::processEvents();
    };

    click(button);
    send({65, 65, 66});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_NE(button, nullptr);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(button->title(), "Cancel");
    EXPECT_EQ(status->text(), "NOW TO THE LEFT…");
    // Because the widget is reused, its accessible name has to change along with its text.
    EXPECT_EQ(status->accessibleFallbackName(), "NOW TO THE LEFT…");

    send({63, 62, 63});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->title(), "Detect knob");
    EXPECT_EQ(status->text(), "CC 74 · CH 1 — ENDLESS ENCODER · RELATIVE · BINARY OFFSET");
    bool offered = false;
    for (M8TextButton *b : detect->findChildren<M8TextButton *>())
        offered = offered || b->title() == "Yes, use for new knobs";
    EXPECT_TRUE(offered);
}

// A binding that changes moves its open row in place: its editor and every other control
// stay.
TEST_F(SettingsMIDITest, MappingRowsFollowTheirBindingsInPlace)
{
    // Bindings are set before the page is opened, so the list starts with two rows.
    store.setBindings({binding("trim.start", 20), binding("fade.in", 21)});
    auto *list = page()->findChild<MIDIMappingList *>();
    ASSERT_NE(list, nullptr);
    list->setExpanded("trim.start", true);
    const QPointer<M8Toggle> invert = list->findChild<M8Toggle *>();
    ASSERT_NE(invert, nullptr);
    QList<QPointer<QWidget>> widgets;
    for (QWidget *widget : list->findChildren<QWidget *>())
        widgets.append(widget);

    QList<MIDIBinding> bindings = store.bindings();
    // Only the flag changes; control and source stay the same, so the open row still stands for
    // the same binding.
    bindings.first().invert = true;
    store.setBindings(bindings);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const QPointer<QWidget> &widget : widgets)
        EXPECT_NE(widget, nullptr);
    EXPECT_TRUE(invert->isOn());
    QStringList lines;
    for (LineText *line : list->findChildren<LineText *>())
        lines.append(line->text());
    // Channel 0 and controller 20 from binding() read as CH 1 and CC 20, and INVERT reflects the
    // flag just set. A failure prints the lines that were found.
    EXPECT_TRUE(lines.contains("TRIM · CC 20 · CH 1 · ZOOM · INVERT"))
        << lines.join(" | ").toStdString();
}

} // namespace
} // namespace quillo
