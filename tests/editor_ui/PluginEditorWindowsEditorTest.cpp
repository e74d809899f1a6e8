// A plug-in window of the real editor on a real X server: its interface edits the insert the
// editor plays, and Space typed into it plays and stops the editor.
#include "audio/EffectCatalog.h"
#include "design/components/M8SplitDropdownButton.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/PluginEditorWindows.h"
#include "editor/ui/SampleEditorFxPage.h"
#include "editor/ui/SampleEditorFxSlotRow.h"
#include "editor/ui/SampleEditorPlugins.h"
#include "editor/ui/SampleEditorSheet.h"
#include "platform/Lv2Host.h"
#include "support/Lv2TestPlugins.h"
#include "support/PulseServer.h"
#include "support/Wait.h"

#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

#include "EditorUiFixture.h"
#include <gtest/gtest.h>

namespace quillo::test::plugin_editor_windows_editor {
namespace {

bool runXdotool(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

// The sound server comes first, so the editor's engine plays into it and ends before it.
class PluginEditorWindowsEditorTest : public PulseServerFirst, public EditorUiFixture
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb") ||
            QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            GTEST_SKIP() << "needs an X server and xdotool";
        if (!server.whyNot().isEmpty())
            GTEST_SKIP() << "no sound output: " << server.whyNot().toStdString();
        useTestPlugins();
    }
};

TEST_F(PluginEditorWindowsEditorTest, TheInterfaceEditsTheInsertAndSpaceInItPlaysAndStops)
{
    presentLoaded(writeTone(QStringLiteral("tone.wav"), 4.0));
    SampleEditorSheet *sheet = controller.sheet();
    ASSERT_TRUE(sheet);
    SampleEditorViewModel &vm = sheet->model();
    ASSERT_TRUE(waitUntil([&] { return vm.transport() && vm.transport()->isLive(); }));
    EffectCatalog::Entry gain;
    gain.uri = "urn:quillo:test:gain";
    gain.name = "Test Gain";
    vm.inserts().insertEffect(gain, 0);
    ASSERT_TRUE(waitUntil([&] { return vm.inserts().effectUnit(0) != nullptr; }));

    // The slot's name opens the sheet's own window.
    vm.selection().setPage(SampleEditorSelection::EditorPage::fx);
    ASSERT_TRUE(waitUntil([&] { return sheet->fxPage()->slotRow(0) != nullptr; }));
    Q_EMIT sheet->fxPage()->slotRow(0)->nameButton()->clicked();
    ASSERT_TRUE(sheet->plugins().pluginWindows());
    PluginEditorWindows &windows = *sheet->plugins().pluginWindows();
    ASSERT_TRUE(waitUntil([&] { return windows.window(0) && windows.window(0)->isVisible(); }));
    QWidget *window = windows.window(0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kEventWaitMs));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("FX 1 · Test Gain"));
    ASSERT_TRUE(windows.embedded(0));

    const QPoint inside = window->mapToGlobal(QPoint(30, 30));
    ASSERT_TRUE(runXdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"),
                            QString::number(inside.x()), QString::number(inside.y()),
                            QStringLiteral("click"), QStringLiteral("1")}));
    Lv2Plugin *unit = vm.inserts().effectUnit(0);
    ASSERT_TRUE(waitUntil([&] { return unit->control(4) == 3.0f; }));

    // Space typed into the window (its Qt widgets have the focus) plays, and again stops.
    window->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window; }));
    ASSERT_FALSE(vm.transport()->isPlaying());
    ASSERT_TRUE(runXdotool({QStringLiteral("key"), QStringLiteral("space")}));
    ASSERT_TRUE(waitUntil([&] { return vm.transport()->isPlaying(); }));
    ASSERT_TRUE(runXdotool({QStringLiteral("key"), QStringLiteral("space")}));
    ASSERT_TRUE(waitUntil([&] { return !vm.transport()->isPlaying(); }));

    // Closing the window takes the plug-in's state into the recipe.
    window->close();
    ASSERT_EQ(vm.processing().effects.size(), 1u);
    const std::optional<std::vector<std::uint8_t>> &state = vm.processing().effects[0].state;
    ASSERT_TRUE(state.has_value());
    const std::string text(state->begin(), state->end());
    EXPECT_NE(text.find("\"gain\""), std::string::npos) << text;
    EXPECT_NE(text.find("3.0"), std::string::npos) << text;

    // A change of the chain closes the windows.
    windows.open(0);
    ASSERT_TRUE(waitUntil([&] { return windows.window(0) && windows.window(0)->isVisible(); }));
    vm.inserts().insertEffect(gain, 1);
    EXPECT_TRUE(waitUntil([&] { return !windows.window(0); }));
}

} // namespace
} // namespace quillo::test::plugin_editor_windows_editor
