// Runs on a real X server (Xvfb) with the xcb platform: key presses sent by xdotool reach the
// main menu's shortcuts from the other windows of the application through the server and Qt's
// shortcut handling.
#include "app/BugReportSheet.h"
#include "app/MainMenu.h"
#include "app/MainWindow.h"
#include "app/OpenSampleEditor.h"
#include "app/SettingsWindow.h"
#include "browse/BrowseSessionViewModel.h"
#include "browse/ui/BackupBrowserView.h"
#include "design/components/M8ConfirmDialog.h"
#include "design/components/M8DropdownButton.h"
#include "design/components/M8DropdownList.h"
#include "design/components/M8FieldFrame.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8Popover.h"
#include "design/components/M8SearchField.h"
#include "design/components/M8TextField.h"
#include "design/windows/MainWindowPresenter.h"
#include "editor/SampleEditorSelection.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/PluginBrowser.h"
#include "editor/ui/SampleEditorAddToSet.h"
#include "editor/ui/SampleEditorFxPage.h"
#include "editor/ui/SampleEditorMIDILearn.h"
#include "editor/ui/SampleEditorSheet.h"
#include "midi/MIDIPanel.h"
#include "restore/ui/NoteEditorPopover.h"
#include "restore/ui/RestoreView.h"
#include "support/SoundFiles.h"
#include "support/Wait.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QWindow>

#include "ShellServices.h"
#include "X11Programs.h"
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sndfile.h>
#include <string>
#include <vector>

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

// The titles of a menu's items, separators as empty ones.
QStringList itemTitles(const QMenu &menu)
{
    QStringList titles;
    for (const QAction *item : menu.actions())
        titles.append(item->text());
    return titles;
}

// The popover window holding `content`, once it is the active window.
bool popoverActive(const QWidget *content)
{
    return content && qobject_cast<M8Popover *>(content->window()) &&
           QApplication::activeWindow() == content->window();
}

// What a screen reader names a control that takes the focus: its window's title and its name.
std::string heard(QWidget *widget)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    return (widget->window()->windowTitle() + QStringLiteral(": ") +
            (face ? face->text(QAccessible::Name) : QString()))
        .toStdString();
}

// The popovers alive.
int popovers()
{
    int count = 0;
    for (QWidget *widget : QApplication::topLevelWidgets())
        count += qobject_cast<M8Popover *>(widget) != nullptr;
    return count;
}

// Counts the Shift keys released anywhere in the program.
class ShiftReleases : public QObject
{
public:
    ShiftReleases() { qApp->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyRelease &&
            !static_cast<QKeyEvent *>(event)->isAutoRepeat() &&
            static_cast<QKeyEvent *>(event)->key() == Qt::Key_Shift)
            ++count;
        return false;
    }
};

// Gives the X input focus to `window`, as a window manager gives it to a new window or the one
// under a closed one (none runs here), and waits until it is the active window. A window manager
// also tells the window the time of the change; here a Shift tap heard in it does. Without one
// the program's next activation of a window of its own can carry an older time than the change,
// and the X server ignores it.
bool focusByServer(QWidget &window)
{
    if (!test::runX11Program(QStringLiteral(QUILLO_XDOTOOL),
                             {"windowfocus", QString::number(window.winId())}) ||
        !waitUntil([&window] { return QApplication::activeWindow() == &window; }))
        return false;
    ShiftReleases releases;
    return xdotool("shift") && waitUntil([&] { return releases.count > 0; });
}

bool focusPopover(const QWidget *content)
{
    return content && focusByServer(*content->window()) && popoverActive(content);
}

// The real main window with its menu over the shell's services; the delegate asks while a card
// is busy and quits into a counter. Questions are answered as they open, "Don't Close" or Cancel
// unless `answerQuit`, or by a real Escape once their cancel button has the focus (`escape`);
// they run their own event loop inside the key press that asked.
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
            // As a window manager gives a new window the focus; a popover it was asked over
            // stays under it.
            if (focusQuestions) {
                const QPointer<M8ConfirmDialog> asked(question);
                const int shown = popovers();
                EXPECT_TRUE(
                    test::runX11Program(QStringLiteral(QUILLO_XDOTOOL),
                                        {"windowfocus", QString::number(question->winId())}));
                EXPECT_TRUE(waitUntil([&] {
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                    return !asked || QApplication::activeWindow() == asked;
                }));
                EXPECT_EQ(popovers(), shown);
                if (!asked)
                    return;
                // The time of the change, as focusByServer() tells it.
                ShiftReleases releases;
                EXPECT_TRUE(xdotool("shift"));
                EXPECT_TRUE(waitUntil([&] { return !asked || releases.count > 0; }));
                if (!asked)
                    return;
            }
            if (escape) {
                const QPointer<M8ConfirmDialog> asked(question);
                EXPECT_TRUE(waitUntil([&] { return !asked || asked->cancelButton()->hasFocus(); }));
                EXPECT_TRUE(xdotool("Escape"));
                EXPECT_TRUE(waitUntil([&] { return !asked || !asked->isVisible(); }));
                return;
            }
            if (answerQuit && question->alternativeButton())
                question->alternativeButton()->accessiblePress();
            else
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

    // Ctrl+Q in the active window asks a question; it is the latest seen.
    void pressQuitAndSeeAQuestion()
    {
        const size_t asked = seen.size();
        ASSERT_TRUE(xdotool("ctrl+q"));
        ASSERT_TRUE(waitUntil([&] { return seen.size() == asked + 1; }));
    }

    test::ShellServices shell;
    std::unique_ptr<MainWindow> window;
    int quits = 0;
    bool answerQuit = false;
    bool focusQuestions = false;
    bool escape = false;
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

// Keys pressed in a menu, opened by its key or by a click, take nothing from it: every menu keeps
// its items, and the menu's keys still work in each window after.
TEST_F(MenuShortcutsX11Test, KeysPressedInAMenuLeaveEveryMenuWhole)
{
    QMenuBar *bar = window->menuBar();
    std::vector<std::pair<QMenu *, QStringList>> menus;
    for (QAction *entry : bar->actions())
        if (entry->menu())
            menus.emplace_back(entry->menu(), itemTitles(*entry->menu()));
    ASSERT_EQ(menus.size(), 5u);
    const auto everyMenuWhole = [&] {
        for (const auto &[menu, titles] : menus)
            EXPECT_EQ(itemTitles(*menu), titles) << menu->title().toStdString();
    };
    const auto menuOpen = [](QMenu *menu) {
        return waitUntil([menu] { return QApplication::activePopupWidget() == menu; });
    };
    const auto allClosed = [] {
        return waitUntil([] { return QApplication::activePopupWidget() == nullptr; });
    };
    ASSERT_TRUE(activate(*window));

    // F10 opens the first menu; arrows walk it and the next; Escape closes them.
    ASSERT_TRUE(xdotool("F10"));
    ASSERT_TRUE(menuOpen(menus[0].first));
    ASSERT_TRUE(xdotool({"Down", "Down", "Right"}));
    ASSERT_TRUE(menuOpen(menus[1].first));
    ASSERT_TRUE(xdotool({"Down", "Escape", "Escape"}));
    ASSERT_TRUE(allClosed());
    everyMenuWhole();
    for (const auto &[menu, titles] : menus) {
        SCOPED_TRACE(menu->title().toStdString());
        // By its Alt-letter.
        ASSERT_TRUE(activate(*window));
        const QString letter = menu->title().mid(menu->title().indexOf('&') + 1, 1).toLower();
        ASSERT_TRUE(xdotool(QStringLiteral("alt+%1").arg(letter)));
        ASSERT_TRUE(menuOpen(menu));
        ASSERT_TRUE(xdotool({"Down", "Up", "Escape", "Escape"}));
        ASSERT_TRUE(allClosed());
        // By a click on its title.
        const QPoint title = bar->mapToGlobal(bar->actionGeometry(menu->menuAction()).center());
        ASSERT_TRUE(test::runX11Program(
            QStringLiteral(QUILLO_XDOTOOL),
            {"mousemove", QString::number(title.x()), QString::number(title.y()), "click", "1"}));
        ASSERT_TRUE(menuOpen(menu));
        ASSERT_TRUE(xdotool({"Down", "Escape"}));
        ASSERT_TRUE(allClosed());
        everyMenuWhole();
    }

    // The quit flow from each window, a card busy.
    QWidget *editor = openEditor();
    ASSERT_NE(editor, nullptr);
    window->openSettings();
    SettingsWindow *settings = window->settingsWindow();
    ASSERT_NE(settings, nullptr);
    const Lease busy =
        shell.lock.acquire(VolumeUUID{QStringLiteral("BUSY-0001")}, OperationKind::backup);
    for (QWidget *each :
         {static_cast<QWidget *>(window.get()), editor, static_cast<QWidget *>(settings)}) {
        SCOPED_TRACE(each->windowTitle().toStdString());
        ASSERT_TRUE(activate(*each));
        pressQuitAndSeeAQuestion();
        EXPECT_EQ(seen.back().title, "Operation in Progress");
        EXPECT_TRUE(
            waitUntil([&] { return shell.delegate.quitState() == QuitFlow::State::running; }));
    }
    everyMenuWhole();
    shell.lock.release(busy);
}

// Ctrl+Q from a popover of the editor asks over the editor, not over the popover that closes as
// the question takes the focus (and would take the question with it).
TEST_F(MenuShortcutsX11Test, QuitFromAPopoverAsksOverItAndGivesItBack)
{
    shell.mountCard(QStringLiteral("M8"), QStringLiteral("CARD-0001"));
    ASSERT_EQ(shell.cards->m8Cards().size(), 1);
    QWidget *editor = openEditor();
    ASSERT_NE(editor, nullptr);
    SampleEditorSheet *sheet = shell.editor.sheet();
    auto *addToSet = editor->findChild<SampleEditorAddToSet *>();
    ASSERT_NE(addToSet, nullptr);

    // ADD TO SET's list, given the focus as a window manager gives a new window; Cancel leaves
    // the list and the editor as they were, the list with the keys.
    ASSERT_TRUE(activate(*editor));
    addToSet->toggleList();
    ASSERT_NE(addToSet->list(), nullptr);
    ASSERT_TRUE(focusPopover(addToSet->list()));
    QWidget *list = addToSet->list()->window();
    focusQuestions = true;
    pressQuitAndSeeAQuestion();
    EXPECT_EQ(seen.back().title, "Eject M8 before quitting?");
    EXPECT_EQ(seen.back().parent, list);
    EXPECT_EQ(seen.back().transientParent, list->windowHandle());
    EXPECT_TRUE(waitUntil([&] { return popoverActive(addToSet->list()); }));
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(shell.editor.sheet(), sheet);
    EXPECT_EQ(quits, 0);

    // The FX slot's plug-in chooser; Quit quits.
    ASSERT_TRUE(focusByServer(*editor));
    sheet->model().selection().setPage(SampleEditorSelection::EditorPage::fx);
    sheet->fxPage()->browseEffectSlot(0);
    PluginBrowser *browser = sheet->fxPage()->pluginBrowser();
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(focusPopover(browser));
    answerQuit = true;
    pressQuitAndSeeAQuestion();
    EXPECT_EQ(seen.back().title, "Eject M8 before quitting?");
    EXPECT_EQ(seen.back().parent, browser->window());
    EXPECT_TRUE(waitUntil([&] { return quits == 1; }));
}

// Ctrl+Q in a popover that stands in for a popup (no window manager runs: the program moves the
// keys itself) moves the focus once, to the question's Cancel, not by way of the window under the
// popover; Escape there gives it back to the popover's control that had it.
TEST_F(MenuShortcutsX11Test, QuitFromAPopoverMovesTheFocusOnceToTheQuestionAndEscapeBack)
{
    shell.mountCard(QStringLiteral("M8"), QStringLiteral("CARD-0001"));
    QWidget *editor = openEditor();
    ASSERT_NE(editor, nullptr);
    SampleEditorSheet *sheet = shell.editor.sheet();
    auto *addToSet = editor->findChild<SampleEditorAddToSet *>();
    ASSERT_NE(addToSet, nullptr);
    BackupVersion version;
    version.url = shell.tree.mkdir(QStringLiteral("backups/backup-2026-01-02-030405"));
    escape = true;

    // Each opens its popover from `window`, the focus on `opener` there (none: where it is), and
    // gives the popover's window.
    struct Case {
        const char *name;
        QWidget *window;
        QWidget *opener;
        std::function<QWidget *()> open;
    };
    const Case cases[] = {
        {"ADD TO SET's list", editor, addToSet->button(),
         [&]() -> QWidget * {
             addToSet->toggleList();
             return addToSet->list() ? addToSet->list()->window() : nullptr;
         }},
        {"the FX slot's plug-in chooser", editor, nullptr,
         [&]() -> QWidget * {
             sheet->model().selection().setPage(SampleEditorSelection::EditorPage::fx);
             sheet->fxPage()->browseEffectSlot(0);
             PluginBrowser *browser = sheet->fxPage()->pluginBrowser();
             return browser ? browser->window() : nullptr;
         }},
        {"the backup note", window.get(), nullptr,
         [&]() -> QWidget * {
             auto *note = new NoteEditorPopover(*shell.restore, version, {}, window.get());
             note->setAttribute(Qt::WA_DeleteOnClose);
             note->present();
             return note;
         }},
    };
    std::vector<std::string> moves;
    QObject::connect(qApp, &QApplication::focusChanged, window.get(),
                     [&moves](QWidget *, QWidget *now) {
                         if (now)
                             moves.push_back(heard(now));
                     });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(focusByServer(*c.window));
        if (c.opener)
            c.opener->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(waitUntil(
            [&] { return QApplication::focusWidget() && (!c.opener || c.opener->hasFocus()); }));
        QWidget *opener = QApplication::focusWidget();
        const std::string openerHeard = heard(opener);
        const QPointer<QWidget> popover = c.open();
        ASSERT_NE(popover, nullptr);
        ASSERT_TRUE(focusByServer(*popover));
        ASSERT_TRUE(waitUntil([&] {
            return QApplication::focusWidget() && QApplication::focusWidget()->window() == popover;
        }));
        QWidget *inside = QApplication::focusWidget();

        moves.clear();
        pressQuitAndSeeAQuestion();
        EXPECT_EQ(seen.back().title, "Eject M8 before quitting?");
        ASSERT_TRUE(waitUntil([&] {
            return QApplication::focusWidget() == inside &&
                   shell.delegate.quitState() == QuitFlow::State::running;
        }));
        EXPECT_EQ(moves, (std::vector<std::string>{"Quit: Cancel", heard(inside)}));

        // Escape in the popover gives the keys back to the control it came from.
        moves.clear();
        ASSERT_TRUE(xdotool("Escape"));
        ASSERT_TRUE(waitUntil([&] { return !popover && QApplication::focusWidget() == opener; }));
        EXPECT_EQ(moves, std::vector<std::string>{openerHeard});
    }
    EXPECT_EQ(quits, 0);
}

// The text and caret of a line or text field.
std::pair<QString, int> fieldState(const QWidget *field)
{
    if (!field)
        return {QStringLiteral("(gone)"), -1};
    if (const auto *line = qobject_cast<const QLineEdit *>(field))
        return {line->text(), line->cursorPosition()};
    const auto *text = qobject_cast<const QPlainTextEdit *>(field);
    return {text->toPlainText(), text->textCursor().position()};
}

void setFieldState(QWidget *field, const QString &text, int caret)
{
    if (auto *line = qobject_cast<QLineEdit *>(field)) {
        line->setText(text);
        line->setCursorPosition(caret);
        return;
    }
    auto *edit = qobject_cast<QPlainTextEdit *>(field);
    edit->setPlainText(text);
    QTextCursor cursor = edit->textCursor();
    cursor.setPosition(caret);
    edit->setTextCursor(cursor);
}

// A box standing in for a popup takes the menu's keys as a sheet does: Quit alone, which asks over
// it. Neither the keys it leaves alone nor the question's Cancel take what was typed there or the
// keys from it.
TEST_F(MenuShortcutsX11Test, ABoxKeepsItsTypedTextAndTheKeysThroughTheMenusKeys)
{
    shell.mountCard(QStringLiteral("M8"), QStringLiteral("CARD-0001"));
    ASSERT_TRUE(waitUntil([&] { return action(Item::backupSelectedCard)->isEnabled(); }));
    QWidget *editor = openEditor();
    ASSERT_NE(editor, nullptr);
    SampleEditorSheet *sheet = shell.editor.sheet();
    BackupVersion version;
    version.url = shell.tree.mkdir(QStringLiteral("backups/backup-2026-01-02-030405"));
    escape = true;
    QSignalSpy backups(action(Item::backupSelectedCard), &QAction::triggered);
    QSignalSpy tabs(action(Item::showBackup), &QAction::triggered);

    // Each opens its box and gives the field typed into.
    struct Case {
        const char *name;
        QWidget *window;
        std::function<QWidget *()> open;
    };
    const Case cases[] = {
        {"the backup note", window.get(),
         [&]() -> QWidget * {
             auto *note = new NoteEditorPopover(*shell.restore, version, {}, window.get());
             note->setAttribute(Qt::WA_DeleteOnClose);
             note->present();
             return note->editor();
         }},
        {"the FX slot's plug-in chooser", editor,
         [&]() -> QWidget * {
             sheet->model().selection().setPage(SampleEditorSelection::EditorPage::fx);
             sheet->fxPage()->browseEffectSlot(0);
             PluginBrowser *browser = sheet->fxPage()->pluginBrowser();
             return browser ? browser->findChild<QLineEdit *>() : nullptr;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(focusByServer(*c.window));
        const QPointer<QWidget> field = c.open();
        ASSERT_NE(field, nullptr);
        const QPointer<QWidget> box = field->window();
        ASSERT_TRUE(focusByServer(*box));
        field->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
        ASSERT_TRUE(test::runX11Program(QStringLiteral(QUILLO_XDOTOOL), {"type", "kick"}));
        ASSERT_TRUE(waitUntil([&] { return fieldState(field).first == "kick"; }));
        // A letter typed after each key lands in the field only if the key left the keys there.
        QString typed = QStringLiteral("kick");
        for (const char *keys : {"ctrl+b", "ctrl+1", "ctrl+q"}) {
            SCOPED_TRACE(keys);
            const size_t asked = seen.size();
            ASSERT_TRUE(xdotool(keys));
            if (std::string(keys) == "ctrl+q") {
                ASSERT_TRUE(waitUntil([&] { return seen.size() == asked + 1; }));
            }
            ASSERT_TRUE(test::runX11Program(QStringLiteral(QUILLO_XDOTOOL), {"type", "s"}));
            typed += u's';
            EXPECT_TRUE(waitUntil([&] { return fieldState(field).first == typed; }))
                << fieldState(field).first.toStdString();
            EXPECT_TRUE(field && field->hasFocus() && QApplication::activeWindow() == box);
        }
        EXPECT_EQ(shell.delegate.quitState(), QuitFlow::State::running);
        ASSERT_TRUE(box);
        box->close();
    }
    EXPECT_EQ(backups.count(), 0);
    EXPECT_EQ(tabs.count(), 0);
    EXPECT_EQ(quits, 0);
}

// A window-modal sheet takes Quit, over itself, and leaves the other menu keys to the window it
// holds.
TEST_F(MenuShortcutsX11Test, ASheetTakesQuitAlone)
{
    shell.settings.setMainTab(MainTab::restore);
    RestoreView *restore = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (restore = window->findChild<RestoreView *>()); }));
    BackupVersion version;
    version.url = shell.tree.mkdir(QStringLiteral("backups/backup-2026-01-02-030405"));
    restore->showBrowser(version);
    QPointer<BackupBrowserView> browser = restore->browser();
    ASSERT_TRUE(browser);
    ASSERT_EQ(browser->windowModality(), Qt::WindowModal);
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == browser; }));
    QSignalSpy refreshes(action(Item::refresh), &QAction::triggered);
    const Lease busy =
        shell.lock.acquire(VolumeUUID{QStringLiteral("BUSY-0001")}, OperationKind::backup);

    pressQuitAndSeeAQuestion();
    EXPECT_EQ(seen.back().title, "Operation in Progress");
    EXPECT_EQ(seen.back().parent, browser.data());
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == browser; }));

    // Nothing busy and no card: Ctrl+Q quits at once; the Ctrl+R before it went nowhere.
    shell.lock.release(busy);
    ASSERT_TRUE(xdotool({"ctrl+r", "ctrl+q"}));
    EXPECT_TRUE(waitUntil([&] { return quits == 1; }));
    EXPECT_EQ(refreshes.count(), 0);
}

// A key that the focused text field edits with goes to the field in every window the menu lends
// its keys to, and in a sheet, whatever card action the menu binds to it: Ctrl+E ends
// the line (no card is ejected), Ctrl+K, Ctrl+Backspace and a line edit's Ctrl+U delete as the
// desktop's fields do. A menu key no field uses (Ctrl+R) still runs its item from a field of a
// window lent it.
TEST_F(MenuShortcutsX11Test, AKeyAFieldEditsWithGoesToTheFieldNotToACardAction)
{
    shell.mountCard(QStringLiteral("M8"), QStringLiteral("AAAA-00000001"));
    ASSERT_TRUE(waitUntil([&] { return action(Item::ejectAll)->isEnabled(); }));
    action(Item::backupSelectedCard)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    action(Item::showRestore)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
    action(Item::showBrowse)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Backspace));
    QSignalSpy ejects(action(Item::ejectAll), &QAction::triggered);
    QSignalSpy backups(action(Item::backupSelectedCard), &QAction::triggered);
    QSignalSpy restores(action(Item::showRestore), &QAction::triggered);
    QSignalSpy browses(action(Item::showBrowse), &QAction::triggered);
    QSignalSpy refreshes(action(Item::refresh), &QAction::triggered);

    // The fields, each in the kind of window the program shows it in.
    BackupVersion version;
    version.url = shell.tree.mkdir(QStringLiteral("backups/backup-2026-01-02-030405"));
    auto *note = new NoteEditorPopover(*shell.restore, version, {}, window.get());
    note->setAttribute(Qt::WA_DeleteOnClose);
    QDialog nameWindow(window.get());
    auto *name = new M8TextField(QStringLiteral("Name"), {}, std::nullopt, &nameWindow);
    nameWindow.resize(320, 120);
    QWidget searchWindow;
    auto *search = new M8SearchField(QStringLiteral("Search"), &searchWindow);
    searchWindow.resize(320, 120);
    BugReportSheet report(BugReportRequest{}, *shell.cards, shell.settings, window.get());
    report.setWindowModality(Qt::WindowModal);
    struct Field {
        const char *what;
        QWidget *window;
        QPointer<QWidget> input;
        bool lentTheMenu; // a sheet is lent Quit alone
    };
    const Field fields[] = {
        {"the backup note", note, note->editor(), false},
        {"a name", &nameWindow, name->field()->input(), true},
        {"a search", &searchWindow, search->input(), true},
        {"the problem report", &report, report.descriptionEditor(), false},
    };
    struct Edit {
        const char *keys;
        QString text;
        int caret;
        bool lineOnly; // a text edit of more lines does not empty its line
    };
    const Edit edits[] = {
        {"ctrl+e", "alpha beta", 10, false},
        {"ctrl+k", "alpha ", 6, false},
        {"ctrl+u", "", 0, true},
        {"ctrl+BackSpace", "beta", 0, false},
    };
    for (const Field &field : fields) {
        SCOPED_TRACE(field.what);
        ASSERT_TRUE(field.input);
        if (field.window == note)
            note->present();
        else
            ASSERT_TRUE(activate(*field.window));
        ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == field.window; }));
        field.input->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == field.input; }));
        for (const Edit &edit : edits) {
            SCOPED_TRACE(edit.keys);
            if (edit.lineOnly && !qobject_cast<QLineEdit *>(field.input.data()))
                continue;
            setFieldState(field.input, QStringLiteral("alpha beta"), 6);
            ASSERT_TRUE(xdotool(edit.keys));
            EXPECT_TRUE(waitUntil([&] {
                return fieldState(field.input) == std::pair(edit.text, edit.caret);
            })) << fieldState(field.input).first.toStdString()
                << " @ " << fieldState(field.input).second;
        }
        if (field.lentTheMenu) {
            const qsizetype before = refreshes.count();
            ASSERT_TRUE(xdotool("ctrl+r"));
            EXPECT_TRUE(waitUntil([&] { return refreshes.count() == before + 1; }));
        }
    }
    EXPECT_EQ(ejects.count(), 0);
    EXPECT_EQ(backups.count(), 0);
    EXPECT_EQ(restores.count(), 0);
    EXPECT_EQ(browses.count(), 0);
    EXPECT_FALSE(shell.cards->m8Cards().isEmpty());
    note->close();
}

// Ctrl+Alt+0 brings the main window forward from the editor's MIDI window as from the editor,
// also while a field there has the focus (its typing passes the editor's keys by, to the menu's).
TEST_F(MenuShortcutsX11Test, TheEditorsKeyForTheMainWindowWorksFromItsMIDIWindow)
{
    QWidget *editor = openEditor();
    ASSERT_NE(editor, nullptr);
    MIDIPanel *midi = shell.editor.sheet()->midiLearn().midiWindow();
    ASSERT_NE(midi, nullptr);
    shell.editor.sheet()->midiLearn().openMIDIWindow();
    ASSERT_TRUE(midi->isOpen());
    QWidget *panel = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->windowType() == Qt::Tool && top->parentWidget() &&
            top->parentWidget()->window() == editor)
            panel = top;
    ASSERT_NE(panel, nullptr);
    auto *field = new QLineEdit(panel);
    field->show();
    for (const bool inField : {false, true}) {
        SCOPED_TRACE(inField);
        ASSERT_TRUE(activate(*editor));
        ASSERT_TRUE(focusByServer(*panel));
        if (inField)
            field->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(xdotool("ctrl+alt+0"));
        EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window.get(); }));
    }
}

} // namespace
} // namespace quillo
