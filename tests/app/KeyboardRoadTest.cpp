#include "app/AboutDialog.h"
#include "app/ContentView.h"
#include "app/MainMenu.h"
#include "app/MainWindow.h"
#include "app/OpenSourceNoticesSheet.h"
#include "app/SettingsWindow.h"
#include "app/onboarding/OnboardingView.h"
#include "app/settings/SettingsView.h"
#include "backup/BackupRepository.h"
#include "backup/ui/BackupCardPanel.h"
#include "backup/ui/BackupConfirmation.h"
#include "backup/ui/BackupOptions.h"
#include "backup/ui/BackupView.h"
#include "backup/ui/ChangesWindow.h"
#include "backup/ui/NextBackupBox.h"
#include "browse/ui/BackupBrowserView.h"
#include "cardui/BackupTimelineView.h"
#include "core/RsyncLocations.h"
#include "design/ReduceMotion.h"
#include "design/components/M8DangerButton.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8IconButton.h"
#include "design/components/M8NumberStepper.h"
#include "design/components/M8PrimaryButton.h"
#include "design/components/M8SelectCard.h"
#include "design/components/M8SettingsNavItem.h"
#include "design/components/M8Toggle.h"
#include "design/windows/MainWindowPresenter.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/SampleEditorFooter.h"
#include "editor/ui/SampleEditorSheet.h"
#include "editor/ui/SampleEditorWindowController.h"
#include "restore/ui/NoteEditorPopover.h"
#include "restore/ui/RestoreView.h"
#include "restore/ui/StepSet.h"
#include "restore/ui/StepTarget.h"
#include "restore/ui/StepVersion.h"
#include "support/SoundFiles.h"
#include "support/Wait.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>

#include "Clicks.h"
#include "ShellServices.h"
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sndfile.h>

namespace quillo {
namespace {

using Kind = RestoreViewModel::Step::Kind;
using test::click;
using test::waitUntil;

// The real main window over the shell's services, driven by keys sent to the focused widget as
// the desktop sends them: a card "M8" with a backup set of two versions.
class KeyboardRoadTest : public ::testing::Test
{
protected:
    KeyboardRoadTest()
    {
        overrideReduceMotion(true);
        shell.tree.writeFile("M8/Songs/a.m8s", "song");
        const QString base = shell.settings.backupBaseURL();
        const QString set = QStringLiteral("M8_12345678");
        for (const char *version : {"backup-2024-03-01-090000", "backup-2024-03-02-101500"})
            shell.tree.writeFile("Backups/" + set + "/" + version + "/Songs/a.m8s", version);
        BackupRepository::replaceSymlinkAtomically(base + "/" + set,
                                                   base + "/" + set + "/backup-2024-03-02-101500");
        shell.backup->backupLocationAvailable = [](const QString &) { return true; };
        shell.settings.setRotateBackups(true);
        shell.settings.setKeepCount(5);
        MainWindowPresenter::setMainWindow(nullptr);
        window = std::make_unique<MainWindow>(*shell.services);
    }
    ~KeyboardRoadTest() override
    {
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        window.reset();
        MainWindowPresenter::setMainWindow(nullptr);
        overrideReduceMotion(std::nullopt);
    }

    void open(QWidget &shown)
    {
        shown.show();
        QApplication::setActiveWindow(&shown);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&shown, test::kEventWaitMs));
    }

    // A key as the desktop delivers it: to the focused widget, shortcuts first.
    static void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(static_cast<QWidget *>(nullptr), key, modifiers);
    }

    // Tab until the focused widget passes `reached` (at most 60 presses).
    static bool tabTo(const std::function<bool(QWidget *)> &reached)
    {
        for (int i = 0; i < 60; ++i) {
            key(Qt::Key_Tab);
            if (QWidget *focused = QApplication::focusWidget(); focused && reached(focused))
                return true;
        }
        return false;
    }

    BackupCardPanel *panel() const
    {
        auto *view = qobject_cast<BackupView *>(window->contentView()->currentScreen());
        return view ? view->cardPanel() : nullptr;
    }
    RestoreView *restoreTab() const
    {
        return qobject_cast<RestoreView *>(window->contentView()->currentScreen());
    }

    void showCardPanel()
    {
        shell.settings.setMainTab(MainTab::backup);
        card = shell.mountCard("M8", "ABCD-12345678");
        open(*window);
        ASSERT_TRUE(waitUntil([&] { return panel() && panel()->cardID() == card.diskUtilUUID; }));
    }

    // The version step of the RESTORE tab, reached by clicks.
    StepVersion *showVersions()
    {
        shell.settings.setMainTab(MainTab::restore);
        card = shell.mountCard("M8", "ABCD-12345678");
        open(*window);
        EXPECT_TRUE(waitUntil([&] {
            return restoreTab() && restoreTab()->stepTarget() &&
                   !restoreTab()->stepTarget()->cards().isEmpty() &&
                   !shell.restore->isLoadingTargets();
        }));
        click(restoreTab()->stepTarget()->cards().first());
        EXPECT_TRUE(waitUntil([&] {
            return shell.restore->step().kind != Kind::selectTarget || restoreTab()->canGoNext();
        }));
        if (shell.restore->step().kind == Kind::selectTarget)
            click(restoreTab()->nextButton());
        EXPECT_TRUE(waitUntil([&] {
            return restoreTab()->stepSet() && !restoreTab()->stepSet()->rows().isEmpty() &&
                   !shell.restore->isLoadingSets();
        }));
        click(restoreTab()->stepSet()->rows().first().card);
        if (!waitUntil([&] {
                return shell.restore->step().kind != Kind::selectSet || restoreTab()->canGoNext();
            }))
            return nullptr;
        if (shell.restore->step().kind == Kind::selectSet)
            click(restoreTab()->nextButton());
        StepVersion *step = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            step = restoreTab()->stepVersion();
            return step && step->timeline() && step->timeline()->rows().size() == 2;
        }));
        return step;
    }

    test::ShellServices shell;
    std::unique_ptr<MainWindow> window;
    SDCard card;
};

bool isTitled(QWidget *widget, const QString &title)
{
    auto *button = qobject_cast<M8TextButton *>(widget);
    return button && button->title() == title;
}

// Run Backup and Confirm by Return; the new step's focus is on its Confirm; the selection's
// disclosure opens by Space and its first folder toggles by Space.
TEST_F(KeyboardRoadTest, ABackupIsAskedForChosenAndConfirmedWithKeys)
{
    showCardPanel();
    ASSERT_TRUE(tabTo([](QWidget *w) { return w->objectName() == "backupButton"; }));
    key(Qt::Key_Return);
    ASSERT_TRUE(
        waitUntil([&] { return shell.backup->selection().hasBackupSelection(card.diskUtilUUID); }));
    ASSERT_TRUE(waitUntil([] { return isTitled(QApplication::focusWidget(), "Confirm"); }))
        << "the new step's main action takes the focus";

    auto *confirmation = panel()->stateArea()->findChild<BackupConfirmation *>();
    ASSERT_NE(confirmation, nullptr);
    ASSERT_TRUE(waitUntil([&] { return confirmation->selectionDisclosure() != nullptr; }));
    ASSERT_TRUE(tabTo([&](QWidget *w) { return w == confirmation->selectionDisclosure(); }));
    key(Qt::Key_Space);
    ASSERT_TRUE(confirmation->selectionDisclosure()->isExpanded());
    ASSERT_TRUE(tabTo([](QWidget *w) { return qobject_cast<M8Toggle *>(w) != nullptr; }));
    const auto selected = [&] {
        int count = 0;
        for (const FolderSelection &folder :
             shell.backup->selection().cardFolders().value(card.diskUtilUUID))
            count += folder.selected ? 1 : 0;
        return count;
    };
    const int before = selected();
    key(Qt::Key_Space);
    EXPECT_NE(selected(), before);
    EXPECT_NE(qobject_cast<M8Toggle *>(QApplication::focusWidget()), nullptr)
        << "the rebuilt list keeps the focus in its place";
}

// The rotation stepper of the backup options: reached by Tab, stepped by the arrow keys.
TEST_F(KeyboardRoadTest, TheRotationStepperStepsWithArrowKeys)
{
    showCardPanel();
    M8NumberStepper *stepper = panel()->options()->keepStepper();
    ASSERT_TRUE(tabTo([&](QWidget *w) { return w == stepper; }));
    key(Qt::Key_Up);
    EXPECT_EQ(shell.settings.keepCount(), 6);
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    EXPECT_EQ(shell.settings.keepCount(), 4);
}

// The version rows: reached by Tab, moved through with Down, chosen with Return.
TEST_F(KeyboardRoadTest, AVersionIsChosenWithTabArrowsAndReturn)
{
    StepVersion *step = showVersions();
    ASSERT_NE(step, nullptr);
    // The rows are rebuilt as their facts arrive: each is looked up when it is needed.
    const auto row = [&](int at) { return step->timeline()->rows().at(at); };
    ASSERT_TRUE(tabTo([&](QWidget *w) { return w == row(0)->textBlock(); }));
    key(Qt::Key_Down);
    ASSERT_EQ(QApplication::focusWidget(), row(1)->textBlock());
    const BackupVersion second = row(1)->version();
    key(Qt::Key_Return);
    ASSERT_TRUE(
        waitUntil([&] { return shell.restore->selection().selectedVersion().has_value(); }));
    EXPECT_EQ(shell.restore->selection().selectedVersion()->folderName, second.folderName);
}

// The backup note by keys: Return on a version's note button opens the box as a window of the
// program named by its heading, the focus in its field; Tab and Backtab go round the field and
// its buttons; Escape cancels and Save saves, and either way the focus is back on that
// version's note button (rebuilt once the version has a note).
TEST_F(KeyboardRoadTest, TheBackupNoteTakesTheKeysAndGivesThemBack)
{
    StepVersion *step = showVersions();
    ASSERT_NE(step, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !shell.restore->isLoadingVersionSizes(); }));
    const BackupVersion version = step->timeline()->rows().at(0)->version();
    const auto noteButton = [&]() -> QWidget * {
        for (BackupTimelineRow *row : step->timeline()->rows())
            if (row->version().id() == version.id())
                return row->noteButton();
        return nullptr;
    };
    const auto openNote = [&]() -> NoteEditorPopover * {
        if (QApplication::focusWidget() != noteButton() &&
            !tabTo([&](QWidget *w) { return w == noteButton(); }))
            return nullptr;
        key(Qt::Key_Return);
        NoteEditorPopover *popover = restoreTab()->notePopover();
        if (popover && !QTest::qWaitForWindowActive(popover, test::kEventWaitMs))
            return nullptr;
        return popover;
    };

    NoteEditorPopover *popover = openNote();
    ASSERT_NE(popover, nullptr);
    QPlainTextEdit *field = popover->editor();
    EXPECT_EQ(QApplication::focusWidget(), field);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(field)->text(QAccessible::Name), "Backup note");
    QAccessibleInterface *box = QAccessible::queryAccessibleInterface(popover);
    EXPECT_EQ(box->text(QAccessible::Name), "Backup Note");
    QAccessibleInterface *program = QAccessible::queryAccessibleInterface(qApp);
    EXPECT_GE(program->indexOfChild(box), 0) << "listed among the program's windows";

    QTest::keyClicks(field, "gig");
    EXPECT_EQ(popover->draft(), "gig");
    const QList<QWidget *> round = {popover->deleteButton(), popover->cancelButton(),
                                    popover->saveButton(), field};
    for (QWidget *next : round) {
        key(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next);
    }
    key(Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), popover->saveButton());
    EXPECT_EQ(popover->draft(), "gig") << "Tab moves rather than types";

    key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return restoreTab()->notePopover() == nullptr; }));
    EXPECT_FALSE(shell.restore->versionNotes().contains(version.url));
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == noteButton(); }))
        << "Escape gives the focus back to the note button";

    popover = openNote();
    ASSERT_NE(popover, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), popover->editor());
    popover->setDraft(QString());
    QTest::keyClicks(popover->editor(), "before the gig");
    while (QApplication::focusWidget() != popover->saveButton()) {
        key(Qt::Key_Tab);
        ASSERT_TRUE(popover->isAncestorOf(QApplication::focusWidget()));
    }
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return restoreTab()->notePopover() == nullptr; }));
    EXPECT_EQ(shell.restore->versionNotes().value(version.url), "before the gig");
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == noteButton(); }))
        << "Save gives the focus to the rebuilt row's note button";
}

// The settings window closes by Escape and by Ctrl+W, each from a control that leaves the key
// alone, and hands the keys back to the main window; it comes back by the menu.
TEST_F(KeyboardRoadTest, TheSettingsWindowClosesByEscapeAndCtrlW)
{
    open(*window);
    const std::pair<Qt::Key, Qt::KeyboardModifiers> closing[] = {{Qt::Key_Escape, Qt::NoModifier},
                                                                 {Qt::Key_W, Qt::ControlModifier}};
    for (const auto &[closeKey, modifiers] : closing) {
        SCOPED_TRACE(QKeySequence(closeKey | modifiers).toString().toStdString());
        window->mainMenu()->action(MainMenu::Item::settings)->trigger();
        SettingsWindow *settings = window->settingsWindow();
        ASSERT_NE(settings, nullptr);
        open(*settings);
        ASSERT_TRUE(tabTo([](QWidget *w) { return qobject_cast<M8SettingsNavItem *>(w); }));
        key(closeKey, modifiers);
        EXPECT_FALSE(settings->isVisible());
        EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window.get(); }))
            << "the keys go back to the main window";
    }
}

// About Quillo and Report a Problem, opened from the menus, take the keys; Escape closes each
// and hands the keys back to the main window's control that had them.
TEST_F(KeyboardRoadTest, TheMenusWindowsGiveTheKeysBackOnEscape)
{
    showCardPanel();
    key(Qt::Key_Tab);
    QWidget *before = QApplication::focusWidget();
    ASSERT_NE(before, nullptr);
    ASSERT_EQ(before->window(), window.get());
    const std::pair<MainMenu::Item, QString> items[] = {
        {MainMenu::Item::about, QStringLiteral("About Quillo")},
        {MainMenu::Item::reportProblem, QStringLiteral("Report a Problem")}};
    for (const auto &[item, name] : items) {
        const QString title = name;
        SCOPED_TRACE(title.toStdString());
        window->mainMenu()->action(item)->trigger();
        QPointer<QWidget> shown;
        ASSERT_TRUE(waitUntil([&] {
            const QWidget *focused = QApplication::focusWidget();
            shown = focused ? focused->window() : nullptr;
            return shown && shown->windowTitle() == title;
        })) << "the focus is on "
            << QApplication::focusWidget();
        key(Qt::Key_Escape);
        EXPECT_TRUE(waitUntil([&] { return !shown || !shown->isVisible(); }));
        EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == before; }))
            << "the focus is on " << QApplication::focusWidget();
    }
}

// Each window a control opens gives the keys back to that control as it closes, by Escape or
// by its own button, with the control's window active again, as no window manager may be there
// to do it; the control opens it again by Return.
TEST_F(KeyboardRoadTest, WindowsGiveTheKeysBackToTheControlThatOpenedThem)
{
    const auto closeShared = qScopeGuard([] {
        if (QWidget *changes = ChangesWindowController::shared().window())
            changes->close();
        SampleEditorWindowController::shared().closeEditorWindow();
    });
    shell.settings.setRsyncPath(QString::fromLatin1(kSystemRsyncPath));
    const QString tone = shell.tree.path("tone.wav");
    ASSERT_TRUE(test::writeSoundFile(tone, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                                     test::toneFrames(2, 44100, 22050)));
    StepVersion *step = showVersions();
    ASSERT_NE(step, nullptr);
    const auto focused = [] { return QApplication::focusWidget(); };
    const auto pressReturn = [] { key(Qt::Key_Return); };
    SampleEditorWindowController &editor = shell.editor;
    QPointer<AboutDialog> about;

    struct Case {
        const char *name;
        // Reaches the opener by keys: the focused control then.
        std::function<QWidget *()> reach;
        std::function<void()> open;
        // The window opened, once it is there.
        std::function<QWidget *()> shown;
        std::function<QWidget *(QWidget &shown)> closeButton;
        // Whether Escape closes it at once (the editor's Escape stops and clears first).
        bool escapeCloses = true;
    };
    const Case cases[] = {
        {"Browse Backup",
         [&]() -> QWidget * {
             // Once the rows are built for good.
             if (!waitUntil([&] { return !shell.restore->isLoadingVersionSizes(); }))
                 return nullptr;
             return tabTo([&](QWidget *w) {
                 return w == step->timeline()->rows().first()->browseButton();
             })
                        ? focused()
                        : nullptr;
         },
         pressReturn, [&]() -> QWidget * { return restoreTab()->browser(); },
         [](QWidget &shown) { return shown.findChild<QWidget *>("closeButton"); }},
        {"Show changes",
         [&]() -> QWidget * {
             shell.settings.setMainTab(MainTab::backup);
             // The card's song differs from the latest version's.
             if (!waitUntil(
                     [&] { return panel() && panel()->nextBackupBox()->showChangesButton(); }))
                 return nullptr;
             QWidget *showChanges = panel()->nextBackupBox()->showChangesButton();
             return tabTo([&](QWidget *w) { return w == showChanges; }) ? focused() : nullptr;
         },
         pressReturn, [] { return ChangesWindowController::shared().window(); },
         [](QWidget &) -> QWidget * {
             auto *view =
                 qobject_cast<ChangesDetailView *>(ChangesWindowController::shared().content());
             return view ? view->closeButton() : nullptr;
         }},
        {"sample editor", focused,
         [&] {
             SampleEditorRequest request;
             request.url = tone;
             shell.browse->openSampleEditor(request);
         },
         [&]() -> QWidget * {
             const SampleEditorSheet *sheet = editor.sheet();
             return sheet && sheet->hasAppeared() && !sheet->model().loader().isLoading()
                        ? editor.window()
                        : nullptr;
         },
         [&](QWidget &) -> QWidget * {
             return editor.sheet() ? editor.sheet()->footer()->closeButton() : nullptr;
         },
         false},
        {"Open Source & Licenses",
         [&]() -> QWidget * {
             window->mainMenu()->action(MainMenu::Item::about)->trigger();
             if (!waitUntil(
                     [&] { return focused() && dynamic_cast<AboutDialog *>(focused()->window()); }))
                 return nullptr;
             about = dynamic_cast<AboutDialog *>(focused()->window());
             return tabTo([&](QWidget *w) { return w == about->licensesButton(); }) ? focused()
                                                                                    : nullptr;
         },
         pressReturn,
         [&]() -> QWidget * {
             for (OpenSourceNoticesSheet *sheet :
                  about ? about->findChildren<OpenSourceNoticesSheet *>()
                        : QList<OpenSourceNoticesSheet *>())
                 if (sheet->isVisible())
                     return sheet;
             return nullptr;
         },
         [](QWidget &shown) -> QWidget * {
             return test::shownButton<M8GhostButton>(shown, QStringLiteral("Done"));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<QWidget> opener = c.reach();
        ASSERT_NE(opener, nullptr);
        for (const bool byButton : {false, true}) {
            if (!byButton && !c.escapeCloses)
                continue;
            SCOPED_TRACE(byButton ? "its button" : "Escape");
            ASSERT_EQ(focused(), opener);
            c.open();
            QPointer<QWidget> shown;
            ASSERT_TRUE(waitUntil([&] {
                shown = c.shown();
                return shown && shown->isVisible();
            }));
            ASSERT_TRUE(waitUntil([&] { return focused() && focused()->window() == shown; }))
                << "the focus is on " << focused();
            if (byButton) {
                QWidget *close = c.closeButton(*shown);
                ASSERT_NE(close, nullptr);
                click(close);
            } else {
                key(Qt::Key_Escape);
            }
            ASSERT_TRUE(waitUntil([&] { return !shown || !shown->isVisible(); }));
            ASSERT_NE(opener, nullptr);
            EXPECT_TRUE(waitUntil([&] { return focused() == opener; }))
                << "the focus is on " << focused();
            EXPECT_EQ(QApplication::activeWindow(), opener->window());
        }
    }
}

// The settings window's section list is one Tab stop; Down picks the next section and keeps
// the focus on it.
TEST_F(KeyboardRoadTest, TheSettingsSectionsAreReachedAndPickedWithKeys)
{
    open(*window);
    window->mainMenu()->action(MainMenu::Item::settings)->trigger();
    auto *settings = window->findChild<SettingsWindow *>();
    ASSERT_NE(settings, nullptr);
    open(*settings);
    ASSERT_TRUE(tabTo([](QWidget *w) { return qobject_cast<M8SettingsNavItem *>(w); }));
    EXPECT_EQ(settings->view()->activeSection(), SettingsSectionTag::general);
    key(Qt::Key_Down);
    EXPECT_EQ(settings->view()->activeSection(), SettingsSectionTag::appearance);
    auto *focused = qobject_cast<M8SettingsNavItem *>(QApplication::focusWidget());
    ASSERT_NE(focused, nullptr);
    EXPECT_TRUE(focused->isSelected());
    // Tab leaves the list for the section's controls and Backtab comes back to it.
    key(Qt::Key_Tab);
    EXPECT_EQ(qobject_cast<M8SettingsNavItem *>(QApplication::focusWidget()), nullptr);
    key(Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), focused);
    settings->close();
}

// The first-launch steps: a step shown by a key press on the footer takes the focus to its first
// stop, named with the step; Tab goes on to its first control, or to Next where it has none;
// Return on a focused button presses it.
TEST_F(KeyboardRoadTest, OnboardingStepsTakeTheFocusToTheirFirstStopThenTheirFirstControl)
{
    window.reset();
    shell.services->startsWithOnboarding = true;
    window = std::make_unique<MainWindow>(*shell.services);
    open(*window);
    auto *onboarding = window->findChild<OnboardingView *>();
    ASSERT_NE(onboarding, nullptr);
    const auto press = [&](const QString &title) {
        ASSERT_TRUE(tabTo([&](QWidget *w) { return isTitled(w, title); }));
        key(Qt::Key_Return);
    };
    using Step = OnboardingViewModel::Step;
    struct Case {
        const char *button;
        Step step;
        const char *heading; // how the first stop's name begins
        std::function<bool(QWidget *)> focused;
    };
    const Case cases[] = {
        {"Next →", Step::folder, "Step 2 of 4: Folder. ",
         [](QWidget *w) { return isTitled(w, "Choose Folder…"); }},
        {"← Back", Step::welcome, "Step 1 of 4: WELCOME TO QUILLO. ",
         [](QWidget *w) { return isTitled(w, "Skip Setup"); }},
        {"Next →", Step::folder, "Step 2 of 4: Folder. ",
         [](QWidget *w) { return isTitled(w, "Choose Folder…"); }},
        {"Next →", Step::notifications, "Step 3 of 4: Notifications. ",
         [](QWidget *) { return true; }},
        {"Next →", Step::connect, "Step 4 of 4: Connect. ",
         [](QWidget *w) { return qobject_cast<M8Toggle *>(w) != nullptr; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        press(QString::fromUtf8(c.button));
        ASSERT_EQ(onboarding->model().step(), c.step);
        QWidget *focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_TRUE(onboarding->isAncestorOf(focused));
        const QString name =
            QAccessible::queryAccessibleInterface(focused)->text(QAccessible::Name);
        EXPECT_TRUE(name.startsWith(QString::fromUtf8(c.heading))) << name.toStdString();
        key(Qt::Key_Tab);
        focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_TRUE(onboarding->isAncestorOf(focused));
        EXPECT_TRUE(c.focused(focused));
    }
}

// F10 opens the first menu; Alt and a title's letter open that menu.
TEST_F(KeyboardRoadTest, MenusOpenWithF10AndMnemonics)
{
    open(*window);
    struct Case {
        const char *menu;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const Case cases[] = {
        {"Quillo", Qt::Key_F10, Qt::NoModifier}, {"Quillo", Qt::Key_Q, Qt::AltModifier},
        {"Actions", Qt::Key_A, Qt::AltModifier}, {"Navigate", Qt::Key_N, Qt::AltModifier},
        {"Window", Qt::Key_W, Qt::AltModifier},  {"Help", Qt::Key_H, Qt::AltModifier},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.menu);
        QMenu *menu = window->mainMenu()->menu(QString::fromLatin1(c.menu));
        ASSERT_NE(menu, nullptr);
        key(c.key, c.modifiers);
        EXPECT_TRUE(waitUntil([&] { return menu->isVisible(); }));
        menu->close();
        ASSERT_TRUE(waitUntil([&] { return !menu->isVisible(); }));
        // The offscreen desktop hands the focus back to no window when a popup closes.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), test::kEventWaitMs));
    }
}

} // namespace
} // namespace quillo
