/*
 * Pictures the MIDI window and the settings' MIDI page, with a fake input in place of real
 * devices. The fixture owns the settings file, hub, mapping store and router, and stores three
 * bindings before a test body runs. Each test opens its widget once per scheme, calls
 * connectDevices() to name two devices and send three messages, and waits until the widget's
 * monitor lists them. The hub, store and router outlive the widgets, so their state carries over
 * from the dark round to the light one.
 */
#include "app/UpdaterController.h"
#include "app/settings/MIDISettingsContent.h"
#include "app/settings/SettingsView.h"
#include "core/AppSettings.h"
#include "core/OperationLock.h"
#include "design/ReduceMotion.h"
#include "design/ScrollBarTheme.h"
#include "design/Theme.h"
#include "design/components/M8ConfirmDialog.h"
#include "keys/KeyMapStore.h"
#include "midi/MIDIEditorRouter.h"
#include "midi/MIDIHub.h"
#include "midi/MIDIMappingStore.h"
#include "midi/MIDIMonitor.h"
#include "midi/ui/MIDIWindow.h"
#include "support/FakeMIDIInput.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QApplication>
#include <QSettings>
#include <QTest>

#include "Shots.h"
#include <gtest/gtest.h>

// The MIDI window beside an editor window and the settings' MIDI page, dark and light, into
// $QUILLO_SHOTS_DIR as midi-*.png.
namespace quillo {
namespace {

using test::waitUntil;

void saveMIDIShot(QWidget *widget, const QString &name)
{
    test::saveShot(widget, "midi-" + name);
}

// Two devices, a few learned controls with catalogue names, and the settings they live in.
class MIDIScreenshots : public ::testing::Test
{
protected:
    MIDIScreenshots()
    {
        // This override is global, not part of the fixture, so the destructor lifts it again for
        // tests that run later. The members below are all built before this body runs, which is
        // why the store can be filled here.
        overrideReduceMotion(true);
        installScrollBarTheme(*qApp);
        MIDIBinding fade;
        fade.source = {0, MIDISource::Kind::cc, 20};
        fade.controlID = QStringLiteral("trim.fadeIn.time");
        MIDIBinding ratio;
        ratio.source = {0, MIDISource::Kind::cc, 21};
        ratio.controlID = QStringLiteral("output.compRatio");
        ratio.invert = true;
        ratio.rangeLow = 0.1;
        ratio.rangeHigh = 0.9;
        MIDIBinding play;
        play.source = {9, MIDISource::Kind::note, 36};
        play.controlID = QStringLiteral("action.editor.playStop");
        play.toggleMode = MIDIBinding::ToggleMode::momentary;
        store.setBindings({fade, ratio, play});
        store.saveBindings();
    }
    ~MIDIScreenshots() override { overrideReduceMotion(std::nullopt); }

    static void useScheme(M8Theme::ColorScheme scheme)
    {
        Theme::current().install(scheme, M8Theme::Accent::cyan, M8Theme::TypeMode::mono,
                                 M8Theme::TypeScale::md);
    }
    static QString suffix(M8Theme::ColorScheme scheme)
    {
        return scheme == M8Theme::ColorScheme::dark ? "-dark" : "-light";
    }
    void connectDevices()
    {
        inputs.names = {QStringLiteral("Faderfox EC4"), QStringLiteral("Launchpad Mini MK3")};
        inputs.callbacks.sourcesChanged();
        // Each message meets one binding of the constructor. With channels counted from 0, 0xB0 is
        // a control change on channel 0, so {0xB0, 20, 64} sets controller 20 to 64, the source of
        // `fade`. 0x99 is a note-on on channel 9, here note 36 for `play`. The last one moves
        // controller 21, the source of `ratio`.
        inputs.callbacks.deliver({0xB0, 20, 64}, 1);
        inputs.callbacks.deliver({0x99, 36, 100}, 2);
        inputs.callbacks.deliver({0xB0, 21, 12}, 1);
    }

    // Members are built in this order and destroyed in reverse. The settings need the tree's path,
    // the hub needs the fake's factory, and the router needs both store and hub, so none of them
    // can move above what it uses.
    test::TestTree tree;
    QSettings defaults{tree.path(QStringLiteral("settings.ini")), QSettings::IniFormat};
    test::FakeMIDIInputs inputs;
    MIDIHub hub{inputs.factory()};
    MIDIMappingStore store{defaults};
    MIDIEditorRouter router{store, hub};
};

TEST_F(MIDIScreenshots, TheMIDIWindow)
{
    for (const auto scheme : {M8Theme::ColorScheme::dark, M8Theme::ColorScheme::light}) {
        useScheme(scheme);
        const QString s = suffix(scheme);
        // Both rounds share the fixture: the two names that connectDevices() left in the fake are
        // cleared before the light round's first window opens.
        inputs.names.clear();
        router.setLearning(false);
        QWidget editor;
        editor.setWindowTitle(QStringLiteral("Sample editor"));
        editor.setGeometry(40, 40, 1000, 700);
        editor.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor, test::kEventWaitMs));
        MIDIWindow window(hub, store, defaults);
        QSet<QString> expanded;
        const auto open = [&] {
            window.close();
            window.show(&editor, [&](MIDIMonitor &monitor) {
                return new MIDIWindowContent(store, hub, monitor, router, {}, expanded);
            });
        };
        open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.panel(), test::kEventWaitMs));
        saveMIDIShot(window.panel(), "window-no-device" + s);

        connectDevices();
        ASSERT_TRUE(waitUntil([&] { return window.monitor()->lines().size() == 3; }));
        saveMIDIShot(window.panel(), "window-two-devices" + s);

        router.setLearning(true);
        router.select(QStringLiteral("action.editor.page.trim"));
        saveMIDIShot(window.panel(), "window-learning" + s);
        router.setLearning(false);

        // The content receives this set when it is built, so the window is opened again after the
        // change.
        expanded = {QStringLiteral("output.compRatio")};
        open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.panel(), test::kEventWaitMs));
        saveMIDIShot(window.panel(), "window-expanded" + s);
        window.close();
    }
}

TEST_F(MIDIScreenshots, TheSettingsPage)
{
    AppSettings settings(defaults);
    OperationLock lock;
    KeyMapStore keys(defaults);
    UpdaterController updater(settings);
    for (const auto scheme : {M8Theme::ColorScheme::dark, M8Theme::ColorScheme::light}) {
        useScheme(scheme);
        SettingsView view(settings, updater, lock, keys);
        view.setMIDIStore(&store);
        view.setMIDIHub(&hub);
        view.resize(SettingsView::kMinimumSize.width(), 1400);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, test::kEventWaitMs));
        view.selectSection(SettingsSectionTag::midi);
        QCoreApplication::processEvents();
        auto *page = view.sectionContent()->findChild<MIDISettingsContent *>();
        ASSERT_NE(page, nullptr);
        // Sent only now that the page exists, because the wait counts the lines of this page's own
        // monitor and wants exactly three.
        connectDevices();
        ASSERT_TRUE(waitUntil([&] { return page->monitor().lines().size() == 3; }));
        saveMIDIShot(&view, "settings" + suffix(scheme));
    }
}

} // namespace
} // namespace quillo
