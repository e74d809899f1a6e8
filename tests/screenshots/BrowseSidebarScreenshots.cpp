/*
 * Builds real browse sessions over temporary trees and stores, brings them into a chosen state,
 * and photographs sidebars and menus made from that state. SidebarShotSession ties together the
 * settings, cards, stores and session, and the tests change these directly instead of clicking in
 * the sidebar. What is selected, expanded or open lives in the session, so a sidebar can be thrown
 * away and a new one built that shows the same state. The first test has to wait for sets and
 * folders to be found on disk; the second works on sample sets held in the store and needs no
 * waiting.
 */
#include "backup/BackupRepository.h"
#include "browse/BrowseSessionViewModel.h"
#include "browse/ui/AddToSetMenu.h"
#include "browse/ui/BrowseSidebar.h"
#include "core/AppSettings.h"
#include "core/OperationLock.h"
#include "design/Theme.h"
#include "support/BrowseCards.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QListView>
#include <QMenu>
#include <QSettings>

#include "Shots.h"
#include <gtest/gtest.h>

// The real browse sidebar over a session on laid-out backups: a labelled card with three
// versions (the middle one shown), another card's set, a folder of this computer and one that
// is gone; wide and compact, dark and light, and the menu of a card's only version, into
// $QUILLO_SHOTS_DIR as browse-sidebar-*.png.
namespace quillo {
namespace {

// A browse session over the backups listed below a tree's "Backups", with stores of its own.
struct SidebarShotSession {
    // Members are built in the order they are declared, not in the order written here. The two
    // stores aren't named in this list, but they are declared before the session and so exist when
    // it is constructed.
    explicit SidebarShotSession(test::TestTree &tree)
        : defaults(tree.path(QStringLiteral("Quillo.conf")), QSettings::IniFormat),
          settings(defaults), cards(settings), session(settings, cards.access(), dependencies())
    {}

    // Hands out the addresses of this object's own stores, so the session depends on this object
    // staying where it is.
    BrowseSessionViewModel::Dependencies dependencies()
    {
        BrowseSessionViewModel::Dependencies deps;
        deps.macFolders = &folders;
        deps.sampleSets = &sampleSets;
        // A repository is made afresh for each call from the root passed in, so the listing
        // follows whichever base folder is asked for.
        deps.listSets = [](const QString &root) { return BackupRepository(root).listBackupSets(); };
        return deps;
    }

    // The order of these fields matters: each is used by later ones, and the session comes last so
    // that it is destroyed first, while the settings, cards and stores it uses are still there.
    QSettings defaults;
    AppSettings settings;
    test::BrowseCards cards;
    MacFolderStore folders;
    SampleSetStore sampleSets;
    BrowseSessionViewModel session;
};

TEST(BrowseSidebarScreenshots, TreesWideCompactAndAVersionsMenu)
{
    test::TestTree tree;
    const QString live = QStringLiteral("Backups/M8 Live_6BFF-9663/");
    for (const char *version :
         {"backup-2025-12-01-090000", "backup-2025-12-20-184500", "backup-2026-01-02-030405"}) {
        for (const char *folder : {"/Songs", "/Instruments", "/Samples"})
            tree.mkdir(live + QLatin1String(version) + QLatin1String(folder));
    }
    // The target is a bare folder name, so the link resolves next to itself, to the newest of the
    // three versions.
    tree.symlink(QStringLiteral("backup-2026-01-02-030405"), live + QStringLiteral("latest"));
    tree.mkdir(QStringLiteral("Backups/CAMERA_1234-ABCD/backup-2025-11-11-111111/DCIM"));
    const QString kicks = tree.mkdir(QStringLiteral("Here/Kicks"));
    const QString loops = tree.mkdir(QStringLiteral("Here/Loops"));

    SidebarShotSession shot(tree);
    AppSettings &settings = shot.settings;
    MacFolderStore &folders = shot.folders;
    BrowseSessionViewModel &session = shot.session;
    // The label is keyed by the set's folder name on disk, not by a path.
    settings.setBackupSetLabels({{QStringLiteral("M8 Live_6BFF-9663"), QStringLiteral("Live")}});
    settings.setBackupBaseDirPath(tree.path(QStringLiteral("Backups")));
    // Both conditions are needed: the count shows that the two sets have been found, and the
    // loading flag that the listing has ended.
    ASSERT_TRUE(test::waitUntil(
        [&] { return session.availableSets().size() == 2 && !session.isLoadingSets(); }));
    folders.append(MacFolder{QUuid::createUuid(), kicks, std::nullopt});
    folders.append(MacFolder{QUuid::createUuid(), loops, std::nullopt});
    // Waiting for both folders first gives the later wait its meaning. Without it, a count of one
    // could just mean that the second folder hadn't been resolved yet.
    ASSERT_TRUE(
        test::waitUntil([&] { return session.sidebar().resolvedMacFolders().size() == 2; }));
    // Only the directory goes; its entry stays in the folder store, which gives the sidebar a
    // folder that is gone. The refresh then brings the resolved count from two down to one.
    QDir(loops).removeRecursively();
    session.sidebar().refreshResolvedMacFolders();
    ASSERT_TRUE(
        test::waitUntil([&] { return session.sidebar().resolvedMacFolders().size() == 1; }));
    // Done once on the session before any sidebar exists, so all four sidebars start from the same
    // tree.
    for (const BackupSet &set : session.availableSets())
        session.sidebar().toggleSetExpanded(true, set.id);
    // The order in which sets are listed isn't assumed. If the camera's set comes first, the flag
    // is false, so the shown set is taken from index 1 and the camera's from index 0.
    const bool liveFirst = session.availableSets().first().folderName.startsWith(u"M8");
    const BackupSet shown = session.availableSets().at(liveFirst ? 0 : 1);
    const BackupSet camera = session.availableSets().at(liveFirst ? 1 : 0);
    // Index 1 of three is the middle version whether the list runs from oldest to newest or the
    // other way.
    session.selectVersion(shown.versions[1], shown);

    OperationLock lock;
    for (const auto scheme : {M8Theme::ColorScheme::dark, M8Theme::ColorScheme::light}) {
        Theme::current().install(scheme, M8Theme::Accent::amber, M8Theme::TypeMode::mono,
                                 M8Theme::TypeScale::md);
        const QString s = scheme == M8Theme::ColorScheme::dark ? "-dark" : "-light";
        for (const bool compact : {false, true}) {
            BrowseSidebar sidebar(settings, session, lock, nullptr);
            sidebar.setCompact(compact);
            sidebar.resize(compact ? 196 : 240, 560);
            sidebar.show();
            // Gives the list the keyboard focus, so the rows are pictured as they look in a
            // focused list.
            sidebar.listView()->setFocus();
            test::saveShot(&sidebar,
                           QStringLiteral("browse-sidebar") + s + (compact ? "-compact" : "-wide"));
            if (!compact) {
                // The caller owns the menu that is returned. Being declared after the sidebar, it
                // is also destroyed before it.
                std::unique_ptr<QMenu> menu(
                    sidebar.makeMenu(sidebar.indexOf(camera.versions.first().id())));
                ASSERT_NE(menu, nullptr);
                // The menu is never popped up, so it has to be brought to its full size by hand
                // before it is drawn.
                menu->adjustSize();
                test::saveShot(menu.get(), QStringLiteral("browse-sidebar-menu") + s);
            }
        }
    }
}

// Sample sets in the sidebar: Drums open over Kicks (the TARGET, selected) and its 808, Vox
// closed with a subset, an empty set; then Drums closed; and the ADD TO SET menu with its
// submenus, dark and light, as browse-sidebar-sets-*.png.
TEST(BrowseSidebarScreenshots, SetsNestedOpenAndClosedTargetAndTheAddToSetMenu)
{
    test::TestTree tree;
    SidebarShotSession shot(tree);
    AppSettings &settings = shot.settings;
    SampleSetStore &sampleSets = shot.sampleSets;
    BrowseSessionViewModel &session = shot.session;
    // Parents are created first because a child needs its parent's id. The result is Drums over
    // Kicks over the 808 set, Vox over Chops, and Empty alone; std::nullopt as parent makes a
    // top-level set.
    const QUuid drums = *sampleSets.createSet(QStringLiteral("Drums"), std::nullopt);
    const QUuid kicks = *sampleSets.createSet(QStringLiteral("Kicks"), drums);
    const QUuid eight =
        *sampleSets.createSet(QStringLiteral("808 and other long-named booms"), kicks);
    const QUuid vox = *sampleSets.createSet(QStringLiteral("Vox"), std::nullopt);
    sampleSets.createSet(QStringLiteral("Chops"), vox);
    sampleSets.createSet(QStringLiteral("Empty"), std::nullopt);
    // Adds numbered items, so a count of 3 gives s0.wav to s2.wav. The paths repeat from set to
    // set while each item gets an id of its own, and no such files are created.
    const auto fill = [&](const QUuid &id, int count) {
        sampleSets.update(id, [count](SampleSet &set) {
            for (int i = 0; i < count; ++i) {
                SetItem item;
                item.id = QUuid::createUuid();
                item.path = QStringLiteral("/home/u/s%1.wav").arg(i);
                set.items.append(item);
            }
        });
    };
    fill(drums, 12);
    fill(kicks, 7);
    fill(eight, 3);
    fill(vox, 25);
    sampleSets.setTarget(kicks);
    // The second selection is the one that stands, so Kicks is both selected and the target in the
    // pictures.
    session.selectSampleSet(drums);
    session.selectSampleSet(kicks);
    session.sets().setSampleSetNodeOpen(drums, true);
    session.sets().setSampleSetNodeOpen(kicks, true);

    OperationLock lock;
    for (const auto scheme : {M8Theme::ColorScheme::dark, M8Theme::ColorScheme::light}) {
        Theme::current().install(scheme, M8Theme::Accent::amber, M8Theme::TypeMode::mono,
                                 M8Theme::TypeScale::md);
        const QString s = scheme == M8Theme::ColorScheme::dark ? "-dark" : "-light";
        // The pass before this one ended with Drums closed, and that state outlives the sidebar,
        // so it has to be opened again here or the light "open" picture would show it closed.
        session.sets().setSampleSetNodeOpen(drums, true);
        {
            BrowseSidebar sidebar(settings, session, lock, nullptr);
            sidebar.resize(240, 420);
            sidebar.show();
            test::saveShot(&sidebar, QStringLiteral("browse-sidebar-sets-open") + s);
        }
        // The first sidebar is already gone when the node closes. The next one is built with Drums
        // closed from the start, so its picture doesn't depend on a live update.
        session.sets().setSampleSetNodeOpen(drums, false);
        {
            BrowseSidebar sidebar(settings, session, lock, nullptr);
            sidebar.resize(240, 420);
            sidebar.show();
            test::saveShot(&sidebar, QStringLiteral("browse-sidebar-sets-closed") + s);
        }
        // The callbacks do nothing, because no entry is triggered; the menu is only drawn.
        AddToSetMenu menu(
            sampleSets.sets(), sampleSets.targetID(), [] {}, [](const QUuid &) {});
        menu.adjustSize();
        test::saveShot(&menu, QStringLiteral("browse-sidebar-add-to-set") + s);
        // Depends on Drums being the first entry, as the file name below says. An entry without a
        // submenu gives a null pointer, which the check catches before it is used.
        QMenu *sub = menu.actions().first()->menu();
        ASSERT_NE(sub, nullptr);
        sub->adjustSize();
        test::saveShot(sub, QStringLiteral("browse-sidebar-add-to-set-drums") + s);
        // Index 2 is the third entry of the Drums submenu, and it has to be the one that opens
        // Kicks. A change in the order or number of entries in AddToSetMenu means this index must
        // change too.
        QMenu *inner = sub->actions().at(2)->menu();
        ASSERT_NE(inner, nullptr);
        inner->adjustSize();
        test::saveShot(inner, QStringLiteral("browse-sidebar-add-to-set-kicks") + s);
    }
}

} // namespace
} // namespace quillo
