/*
 * Drives the backup folder chooser through its real file panel and checks what ends up in the
 * settings and where the keyboard focus goes. The chooser call returns after its panel has closed,
 * so each test first arms a polling timer that acts on the panel from inside that call. The
 * settings live in an INI file within a test tree that each test creates for itself.
 */
#include "app/BackupFolderChooser.h"

#include "core/AppSettings.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QApplication>
#include <QFileDialog>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace quillo {
namespace {

// Runs `act` on the chooser's panel once it is open.
void whenPanelOpens(const std::function<void(QFileDialog &)> &act)
{
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        auto *panel = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!panel || !panel->isVisible())
            return;
        // Stopping comes first, so a further tick can't run `act` again if `act` spins an event
        // loop. The timer is the sender and context of the slot now running, hence deleteLater
        // instead of a plain delete.
        poll->stop();
        poll->deleteLater();
        act(*panel);
    });
    poll->start(10);
}

TEST(BackupFolderChooserTest, ConfirmingStoresTheFolderAndCancellingChangesNothing)
{
    test::TestTree tree;
    QSettings defaults(tree.path(QStringLiteral("Quillo.conf")), QSettings::IniFormat);
    AppSettings settings(defaults);
    const QString current = tree.mkdir(QStringLiteral("current"));
    const QString chosen = tree.mkdir(QStringLiteral("current/chosen"));
    settings.setBackupBaseDirPath(current);

    whenPanelOpens([&](QFileDialog &panel) {
        EXPECT_EQ(panel.windowTitle(), QStringLiteral("Select where M8 backups should be stored"));
        EXPECT_EQ(panel.labelText(QFileDialog::Accept), QStringLiteral("Choose Backup Folder"));
        EXPECT_EQ(panel.fileMode(), QFileDialog::Directory);
        EXPECT_EQ(panel.directory().absolutePath(), current);
        panel.reject();
    });
    EXPECT_FALSE(chooseBackupFolder(settings, nullptr));
    EXPECT_EQ(settings.backupBaseDirPath(), current);

    whenPanelOpens([&](QFileDialog &panel) {
        panel.selectFile(chosen);
        // QFileDialog::accept is a protected slot, so it is called by name through the
        // meta-object.
        QMetaObject::invokeMethod(&panel, "accept");
    });
    EXPECT_TRUE(chooseBackupFolder(settings, nullptr));
    EXPECT_EQ(settings.backupBaseDirPath(), chosen);
}

// Closed, the panel gives the keys back to the control that opened it, as no window manager may
// be there to do it.
TEST(BackupFolderChooserTest, ClosingGivesTheKeysBackToTheControlThatOpenedIt)
{
    test::TestTree tree;
    QSettings defaults(tree.path(QStringLiteral("Quillo.conf")), QSettings::IniFormat);
    AppSettings settings(defaults);
    QWidget window;
    auto *opener = new QPushButton(QStringLiteral("Choose Folder…"), &window);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Focus is set once the window is active, because QApplication::focusWidget reports the focus
    // inside the active window.
    opener->setFocus(Qt::TabFocusReason);

    whenPanelOpens([](QFileDialog &panel) { QTest::keyClick(&panel, Qt::Key_Escape); });
    EXPECT_FALSE(chooseBackupFolder(settings, &window));
    EXPECT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == opener; }));
    EXPECT_EQ(QApplication::activeWindow(), &window);
}

} // namespace
} // namespace quillo
