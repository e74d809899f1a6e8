// Runs on a real X server (Xvfb) with the xcb platform: key presses sent by xdotool reach the
// main menu's shortcuts from the other windows of the application through the server and Qt's
// shortcut handling.
#include "app/MainMenu.h"
#include "app/MainWindow.h"
#include "app/OpenSampleEditor.h"
#include "app/SettingsWindow.h"
#include "browse/BrowseSessionViewModel.h"
#include "design/components/M8ConfirmDialog.h"
#include "design/components/M8GhostButton.h"
#include "design/windows/MainWindowPresenter.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/SampleEditorSheet.h"
#include "support/SoundFiles.h"
#include "support/Wait.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "ShellServices.h"
#include "X11Programs.h"
#include <gtest/gtest.h>

#include <memory>
#include <sndfile.h>

namespace quillo {
namespace {

using test::xdotool;

using Item = MainMenu::Item;
using test::waitUntil;

bool activate(QWidget &window)
{
    window.show();
    window.raise();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window, test::kEventWaitMs);
}

// A question of the quit seen open: the window it belongs to, by widget and for the desktop.
struct SeenQuestion {
    QString title;
    QPointer<QWidget> parent;
    QWindow *transientParent = nullptr;
};

// The real main window with its menu over the shell's services; the delegate asks while a card
// is busy and quits into a counter. Questions are answered "Don't Close" as they open (they run
// their own event loop inside the key press that asked).
class MenuShortcutsX11Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        ASSERT_TRUE(test::runX11Program(QStringLiteral(QUILLO_SETXKBMAP), {"-layout", "us"}));
        shell.delegate.wire(
            {&shell.settings, shell.cards.get(), nullptr, nullptr, nullptr, nullptr});
        shell.delegate.setQuitHandler([this] { ++quits; });
        MainWindowPresenter::setMainWindow(nullptr);
        window = std::make_unique<MainWindow>(*shell.services);
        ASSERT_TRUE(activate(*window));
        answerer.setInterval(0);
        QObject::connect(&answerer, &QTimer::timeout, [this] { answerOpenQuestion(); });
        answerer.start();
    }

    void TearDown() override
    {
        answerer.stop();
        shell.editor.closeEditorWindow();
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
        window.reset();
        MainWindowPresenter::setMainWindow(nullptr);
    }

    void answerOpenQuestion()
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *question = qobject_cast<M8ConfirmDialog *>(widget);
            if (!question || !question->isVisible())
                continue;
            seen.push_back({question->title(), question->parentWidget(),
                            question->windowHandle()->transientParent()});
            question->cancelButton()->accessiblePress();
            return;
        }
    }

    // The sample editor's window over a short tone, loaded.
    QWidget *openEditor()
    {
        const QString path = shell.tree.path(QStringLiteral("tone.wav"));
        EXPECT_TRUE(test::writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                                         test::toneFrames(2, 44100, 22050)));
        SampleEditorRequest request;
        request.url = path;
        openSampleEditor(request, *shell.browse, shell.editor);
        EXPECT_TRUE(waitUntil([this] {
            SampleEditorSheet *sheet = shell.editor.sheet();
            return sheet && sheet->hasAppeared() && !sheet->model().loader().isLoading();
        }));
        return shell.editor.window();
    }

    QAction *action(Item item) const { return window->mainMenu()->action(item); }

    test::ShellServices shell;
    std::unique_ptr<MainWindow> window;
    int quits = 0;
    QTimer answerer;
    std::vector<SeenQuestion> seen;
};

TEST_F(MenuShortcutsX11Test, TheEditorAndSettingsWindowsTakeTheMenusKeysAndAskOverThemselves)
{
    QWidget *editor = openEditor();
    ASSERT_NE(editor, nullptr);
    window->openSettings();
    SettingsWindow *settings = window->settingsWindow();
    ASSERT_NE(settings, nullptr);
    QSignalSpy refreshes(action(Item::refresh), &QAction::triggered);
    QSignalSpy editorItem(action(Item::sampleEditor), &QAction::triggered);
    const Lease busy =
        shell.lock.acquire(VolumeUUID{QStringLiteral("BUSY-0001")}, OperationKind::backup);

    struct Case {
        const char *name;
        QWidget *window;
    };
    const Case cases[] = {{"sample editor", editor}, {"settings", settings}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(activate(*c.window));
        const size_t asked = seen.size();
        ASSERT_TRUE(xdotool("ctrl+q"));
        ASSERT_TRUE(waitUntil([&] { return seen.size() == asked + 1; }));
        EXPECT_EQ(seen.back().title, "Operation in Progress");
        EXPECT_EQ(seen.back().parent, c.window);
        EXPECT_EQ(seen.back().transientParent, c.window->windowHandle());
        EXPECT_TRUE(
            waitUntil([&] { return shell.delegate.quitState() == QuitFlow::State::running; }));

        const qsizetype refreshed = refreshes.count();
        ASSERT_TRUE(xdotool("ctrl+r"));
        EXPECT_TRUE(waitUntil([&] { return refreshes.count() == refreshed + 1; }));
    }

    // The editor's own key for the main window wins over the menu item's same key.
    ASSERT_TRUE(activate(*editor));
    ASSERT_EQ(action(Item::sampleEditor)->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_0));
    ASSERT_TRUE(xdotool("ctrl+alt+0"));
    EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window.get(); }));
    EXPECT_EQ(editorItem.count(), 0);

    // Nothing busy: Ctrl+Q from the settings window quits.
    shell.lock.release(busy);
    ASSERT_TRUE(activate(*settings));
    ASSERT_TRUE(xdotool("ctrl+q"));
    EXPECT_TRUE(waitUntil([&] { return quits == 1; }));
}

// A window that binds a menu key itself keeps it, press after press, and still takes the menu's
// other keys.
TEST_F(MenuShortcutsX11Test, AWindowsOwnKeyWinsOverTheMenusSameKey)
{
    QWidget own;
    own.resize(300, 200);
    int ownPresses = 0;
    auto *ownQuit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), &own);
    QObject::connect(ownQuit, &QShortcut::activated, [&] { ++ownPresses; });
    QSignalSpy quitItem(action(Item::quit), &QAction::triggered);
    QSignalSpy refreshes(action(Item::refresh), &QAction::triggered);
    ASSERT_TRUE(activate(own));

    ASSERT_TRUE(xdotool("ctrl+q"));
    ASSERT_TRUE(xdotool("ctrl+q"));
    EXPECT_TRUE(waitUntil([&] { return ownPresses == 2; }));
    ASSERT_TRUE(xdotool("ctrl+r"));
    EXPECT_TRUE(waitUntil([&] { return refreshes.count() == 1; }));
    EXPECT_EQ(quitItem.count(), 0);
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(seen.empty());

    EXPECT_EQ(refreshes.count(), 1);
}

} // namespace
} // namespace quillo
