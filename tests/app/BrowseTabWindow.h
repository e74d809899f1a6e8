#pragma once

#include "app/ContentView.h"
#include "app/MainWindow.h"
#include "browse/BrowseSessionViewModel.h"
#include "browse/ui/BrowseDetailPane.h"
#include "browse/ui/BrowseFileListModel.h"
#include "browse/ui/BrowseSidebar.h"
#include "browse/ui/BrowseView.h"
#include "browse/ui/VersionPanel.h"
#include "browse/ui/VersionPanelList.h"
#include "core/ModelWorkers.h"
#include "core/RsyncLocations.h"
#include "design/components/M8TabBar.h"
#include "design/components/M8TitleBar.h"
#include "design/windows/MainWindowPresenter.h"
#include "support/M8SongFixture.h"
#include "support/PulseServer.h"
#include "support/SoundFiles.h"

#include <QApplication>
#include <QListView>
#include <QMenu>
#include <QTest>

#include "ShellServices.h"
#include <gtest/gtest.h>

#include <memory>
#include <sndfile.h>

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

// Walks the BROWSE tab of the real main window by clicks and keys, over one card backed up
// twice by the engine (the system's rsync): a song that uses Samples/kick.wav, an unused
// kick-spare.wav and a snare; the second backup adds another song.
class BrowseTabWalkTest : public BrowseTabWindowTest
{
protected:
    // Writes the card's files under the tree's "M8" folder, or under `root` mounted as a card
    // labelled `label`, and backs it up twice.
    void backUpTwice(const QString &root = {}, const QString &label = {})
    {
        const QString cardRoot = root.isEmpty() ? shell.tree.mkdir("M8") : root;
        const auto at = [&](const QString &path) { return cardRoot + QLatin1Char('/') + path; };
        M8SongFixture song;
        song.setTempo(120).setSampler(0, "KICK", "/Samples/kick.wav");
        for (const char *folder : {"Songs", "Samples", "System"})
            ASSERT_TRUE(QDir().mkpath(at(QLatin1String(folder))));
        ASSERT_TRUE(song.writeSong(at("Songs/tune.m8s")));
        for (const char *name : {"kick.wav", "kick-spare.wav", "snare.wav"})
            ASSERT_TRUE(writeSoundFile(at(QStringLiteral("Samples/") + QLatin1String(name)),
                                       SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                                       toneFrames(1, 44100, 22050)));
        if (!root.isEmpty()) {
            ASSERT_TRUE(M8SongFixture().writeSong(at("System/STARTUP.m8s")));
        }
        card = root.isEmpty() ? shell.mountCard("M8", "BBBB-0001")
                              : shell.mountFolder(root, label, QStringLiteral("BBBB-0002"));
        // A whole song where the card check wrote only a header: the sample index reads it.
        ASSERT_TRUE(M8SongFixture().writeSong(at("System/STARTUP.m8s")));
        shell.backUp(card);
        // A version made in the same second as the newest is named one second past it.
        ASSERT_TRUE(song.writeSong(at("Songs/later.m8s")));
        shell.backUp(card);
    }

    // The window shown and its BROWSE tab chosen by a click on the tab bar.
    void openTab()
    {
        window = std::make_unique<MainWindow>(*shell.services);
        window->resize(1400, 900);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        M8TabBar *tabs = window->contentView()->titleBar()->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {},
                          tabs->optionRect(int(MainTab::browse)).center().toPoint());
        ASSERT_TRUE(waitUntil([&] { return tab() && tab()->isVisible(); }));
        EXPECT_EQ(tabs->currentTab(), MainTab::browse);
        ASSERT_TRUE(waitUntil([&] { return versions().size() == 2; }));
    }

    BrowseSessionViewModel &session() const { return *shell.browse; }
    BackupSet set() const { return session().availableSets().value(0); }
    BrowseSidebar *sidebar() const { return tab()->sidebar(); }
    VersionPanel *panel() const { return tab()->detailPane()->versionPanel(); }
    VersionPanelList *list() const { return panel() ? panel()->list() : nullptr; }

    const BrowseSidebarEntry *entry(const QString &id) const
    {
        const QModelIndex index = sidebar()->indexOf(id);
        return index.isValid() ? &sidebar()->entries().at(index.row()) : nullptr;
    }

    static void turn()
    {
        waitUntil([] { return ModelWorkers::pendingInProcess() == 0; });
        QCoreApplication::processEvents();
    }

    // A left click on the sidebar row `id`, once the sidebar lists it (it follows the sets a
    // turn of the event loop or more after the model has them).
    void clickRow(const QString &id)
    {
        turn();
        ASSERT_TRUE(waitUntil([&] { return sidebar()->indexOf(id).isValid(); }))
            << id.toStdString();
        const QModelIndex index = sidebar()->indexOf(id);
        QListView *view = sidebar()->listView();
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
        turn();
    }

    // Opens the set's tree (when closed) and clicks version `index`, newest first; waits for
    // its top level to be listed.
    void openVersion(int index)
    {
        if (!entry(versions().at(index).id()))
            clickRow(set().id);
        clickRow(versions().at(index).id());
        ASSERT_TRUE(waitUntil([&] { return list() && list()->model().rowCount() > 0; }));
        ASSERT_EQ(tab()->detailPane()->choice().identity, versions().at(index).url);
    }

    QStringList names() const
    {
        QStringList made;
        for (const FileNode &node : list()->visibleRows())
            made << node.name;
        return made;
    }

    std::optional<QString> cursorName() const
    {
        for (const FileNode &node : list()->visibleRows())
            if (node.url == session().cursorID())
                return node.name;
        return std::nullopt;
    }

    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
        turn();
    }

    // Up or Down until the cursor is on `name`.
    void cursorTo(const QString &name)
    {
        const QList<FileNode> rows = list()->visibleRows();
        const auto rowOf = [&](const std::optional<QString> &named) {
            for (int row = 0; row < rows.size(); ++row)
                if (named == rows[row].name)
                    return row;
            return -1;
        };
        const int target = rowOf(name);
        ASSERT_GE(target, 0) << name.toStdString() << " in " << names().join(',').toStdString();
        for (int step = 0; step < rows.size() && cursorName() != name; ++step)
            press(rowOf(cursorName()) > target ? Qt::Key_Up : Qt::Key_Down);
        ASSERT_EQ(cursorName(), name) << names().join(',').toStdString();
    }

    // The shown list's row texts as a screen reader reads them.
    QStringList rowTexts() const
    {
        QStringList texts;
        const BrowseFileListModel &model = list()->model();
        for (int row = 0; row < model.rowCount(); ++row)
            texts << model.index(row, 0).data(Qt::AccessibleTextRole).toString();
        return texts;
    }

    static QStringList menuTexts(QMenu &menu)
    {
        QStringList texts;
        for (QAction *action : menu.actions())
            texts << action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (off)"));
        return texts;
    }

    SDCard card;
};

// A sound server of the test's own, started before the shell's player exists.
struct SoundServerFirst : PulseServerFirst {
    // Waits for the test tone in what the server's sink recorded.
    bool toneReached()
    {
        return waitUntil([&] {
            return toneFacts(server.recorded(), 2, 0, PulseServer::recordRate, 0.01f)
                       .soundingFrames > 1000;
        });
    }
};

} // namespace quillo::test
