#pragma once

#include "app/ContentView.h"
#include "app/MainWindow.h"
#include "browse/BrowseSessionViewModel.h"
#include "browse/ui/BrowseView.h"
#include "core/RsyncLocations.h"
#include "design/components/M8TitleBar.h"
#include "design/windows/MainWindowPresenter.h"

#include <QTest>

#include "ShellServices.h"
#include <gtest/gtest.h>

#include <memory>

namespace quillo::test {

// The BROWSE tab of the real main window over the shell's services, with versions that the
// backup engine makes with the system's rsync from card folders (this machine has no card
// reader). The window opens on the BACKUP tab; tests make it when they need it.
class BrowseTabWindowTest : public ::testing::Test
{
protected:
    BrowseTabWindowTest()
    {
        shell.settings.setRsyncPath(QString::fromLatin1(kSystemRsyncPath));
        shell.backup->backupLocationAvailable = [](const QString &) { return true; };
        shell.settings.setMainTab(MainTab::backup);
        MainWindowPresenter::setMainWindow(nullptr);
    }
    void TearDown() override
    {
        window.reset();
        MainWindowPresenter::setMainWindow(nullptr);
    }

    // Shows the main window on its BROWSE tab.
    void showBrowseTab(BrowseView *&browse)
    {
        window->resize(1200, 800);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        Q_EMIT window->contentView()->titleBar()->tabSelected(MainTab::browse);
        browse = tab();
        ASSERT_NE(browse, nullptr);
    }

    BrowseView *tab() const
    {
        return qobject_cast<BrowseView *>(window->contentView()->currentScreen());
    }
    // The versions of the first set, newest first.
    QList<BackupVersion> versions() const
    {
        const QList<BackupSet> &sets = shell.browse->availableSets();
        return sets.isEmpty() ? QList<BackupVersion>() : sets.first().versions;
    }

    ShellServices shell;
    std::unique_ptr<MainWindow> window;
};

} // namespace quillo::test
