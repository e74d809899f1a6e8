// Runs on a real X server (Xvfb) with the xcb platform: key presses sent by xdotool reach
// the shortcuts page through the server, its keymap and Qt's shortcut handling. Also saves
// pictures of the page's states beside the program, in gallery/.
#include "app/settings/ShortcutHitRow.h"
#include "app/settings/ShortcutKeyCell.h"
#include "app/settings/ShortcutsDisclosure.h"
#include "app/settings/ShortcutsSettingsView.h"
#include "design/Theme.h"
#include "keys/KeyMapStore.h"
#include "keys/KeyboardLayoutLabels.h"
#include "support/Wait.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QMenuBar>
#include <QScrollArea>
#include <QSettings>
#include <QTemporaryDir>

#include "X11Programs.h"
#include <gtest/gtest.h>

#include <memory>

namespace quillo {
namespace {

using test::xdotool;

using A = AppAction;
const QString kEditor = QStringLiteral("Sample editor");

// Builds a new window, settings file and page for each test. The window owns the scroll area,
// which owns the page, so the raw pointers are not deleted here.
class ShortcutsPageX11Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp keeps the test body from running, so no key is sent when the
        // platform or the layout is not the expected one.
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        ASSERT_TRUE(test::runX11Program(QStringLiteral(QUILLO_SETXKBMAP), {"-layout", "us"}));
        QMenu *file = m_window.menuBar()->addMenu(QStringLiteral("File"));
        QAction *backup = file->addAction(QStringLiteral("Backup Selected Card"));
        backup->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
        QObject::connect(backup, &QAction::triggered, [this] { ++m_backups; });
        m_scroll = new QScrollArea;
        m_scroll->setWidgetResizable(true);
        m_page = new ShortcutsSettingsView(m_scroll, m_store, KeyboardLayoutLabels::shared(),
                                           m_disclosure);
        // With the menu bar known to the page, the refusal of Ctrl+B can name the item that holds
        // it.
        m_page->setMainMenu(m_window.menuBar());
        m_scroll->setWidget(m_page);
        m_window.setCentralWidget(m_scroll);
        // The settings screen's ground, which the host paints.
        QPalette ground = m_window.palette();
        ground.setColor(QPalette::Window, Theme::current().m8Palette().bg1);
        m_scroll->viewport()->setPalette(ground);
        // A widget paints its palette's Window colour as background only with auto-fill on.
        m_scroll->viewport()->setAutoFillBackground(true);
        m_window.resize(900, 640);
        m_window.show();
        m_window.activateWindow();
        // The server sends typed keys to the window that has the input focus, so nothing may be
        // typed before this one is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
    }

    // Waits until the cell is laid out, then looks it up again, since the page may have replaced
    // it in the meantime.
    void clickCell(AppAction action)
    {
        ASSERT_TRUE(test::waitUntil([&] {
            ShortcutKeyCell *cell = m_page->keyCell(action);
            return cell && cell->isVisible() && cell->width() > 1;
        }));
        ShortcutKeyCell *cell = m_page->keyCell(action);
        // The margin of 200 brings the rows above and below the cell into view as well.
        m_scroll->ensureWidgetVisible(cell, 0, 200);
        QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
    }

    // Gives nullopt both for a missing cell and for one without a key, so it is compared only with
    // texts here.
    std::optional<QString> label(AppAction action)
    {
        ShortcutKeyCell *cell = m_page->keyCell(action);
        return cell ? cell->label() : std::nullopt;
    }

    // Saves the window as gallery/shortcuts-<name>.png once its rows are laid out.
    void picture(const QString &name)
    {
        QCoreApplication::processEvents();
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/gallery");
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString file = folder + QStringLiteral("/shortcuts-") + name + QStringLiteral(".png");
        EXPECT_TRUE(m_window.grab().save(file)) << file.toStdString();
    }

    // Members are destroyed in reverse order: the window with its page goes first, then the
    // disclosure and the store it uses, then the settings the store refers to.
    QTemporaryDir m_dir;
    std::unique_ptr<QSettings> m_settings =
        std::make_unique<QSettings>(m_dir.filePath("Quillo.conf"), QSettings::IniFormat);
    KeyMapStore m_store{*m_settings};
    ShortcutsDisclosure m_disclosure;
    QMainWindow m_window;
    QScrollArea *m_scroll = nullptr;
    ShortcutsSettingsView *m_page = nullptr;
    int m_backups = 0;
};

TEST_F(ShortcutsPageX11Test, KeysFromTheServerAreCapturedRefusedAndCancelled)
{
    // Without a capture the menu item gets its key.
    ASSERT_TRUE(xdotool("ctrl+b"));
    // The key travels through the server, so its effect comes some time after xdotool has
    // returned.
    ASSERT_TRUE(test::waitUntil([&] { return m_backups == 1; }));
    m_page->setExpanded(kEditor, true);
    m_page->setExpanded(QStringLiteral("App"), true);
    picture(QStringLiteral("standard"));

    clickCell(A::addMarker);
    ASSERT_EQ(m_page->capturing(), A::addMarker);
    picture(QStringLiteral("capture"));
    // The same key as before, but now the capture gets it: the page shows a refusal, and m_backups
    // is still 1 at the check below.
    ASSERT_TRUE(xdotool("ctrl+b"));
    EXPECT_TRUE(test::waitUntil([&] {
        return m_page->captureNote() == "Used by Backup Selected Card — press another key";
    }));
    EXPECT_EQ(m_page->capturing(), A::addMarker);

    // The refusal left the capture running, so the next key is taken without another click on the
    // cell.
    ASSERT_TRUE(xdotool("ctrl+shift+j"));
    EXPECT_TRUE(test::waitUntil([&] { return !m_page->capturing(); }));
    EXPECT_EQ(label(A::addMarker), "Ctrl+Shift+J");
    EXPECT_EQ(m_backups, 1);

    clickCell(A::trimStart);
    ASSERT_EQ(m_page->capturing(), A::trimStart);
    ASSERT_TRUE(xdotool("Escape"));
    EXPECT_TRUE(test::waitUntil([&] { return !m_page->capturing(); }));
    // Esc stores nothing, so the cell still shows the key it had before the click.
    EXPECT_EQ(label(A::trimStart), "I");
    picture(QStringLiteral("custom"));

    // The take-over question for Normalize's N.
    clickCell(A::zoomToSlice);
    // N already belongs to another action, so the page asks instead of storing it. Cancelling
    // below leaves both keys as they were.
    ASSERT_TRUE(xdotool("n"));
    EXPECT_TRUE(test::waitUntil([&] { return m_page->pending().has_value(); }));
    picture(QStringLiteral("takeover"));
    m_page->cancelPending();

    m_page->setQuery(QStringLiteral("zoom"));
    // Down reaches the search field only while the field has the focus.
    m_page->searchField()->setFocused(true);
    ASSERT_TRUE(xdotool("Down"));
    // The cursor and its row are read anew on each turn, as they may not exist yet. A row scrolled
    // out of view has an empty visible region, so the picture waits until it can be seen.
    EXPECT_TRUE(test::waitUntil([&] {
        ShortcutHitRow *row = m_page->cursor() ? m_page->row(*m_page->cursor()) : nullptr;
        return row && !row->visibleRegion().isEmpty();
    }));
    picture(QStringLiteral("search"));
    EXPECT_EQ(m_backups, 1);
}

} // namespace
} // namespace quillo
