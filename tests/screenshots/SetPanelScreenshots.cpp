/*
 * Pictures the set panel over a real browse session, in two sort orders, with the Undo toast and
 * with an empty set. Set items are recorded in the sample-set store, the session turns the
 * selected set into rows, and the panel shows those rows. Both schemes share one session, so the
 * dark round has to leave the set as it found it. Rows follow a change of set, sort or contents
 * only after a while, so the test waits for them before a picture.
 */
#include "browse/BrowseSessionViewModel.h"
#include "browse/MacFolderStore.h"
#include "browse/SampleSetStore.h"
#include "browse/ui/SetPanel.h"
#include "browse/ui/SetToast.h"
#include "core/AppSettings.h"
#include "design/Theme.h"
#include "support/BrowseCards.h"
#include "support/SoundFiles.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QSettings>
#include <QVBoxLayout>

#include "Shots.h"
#include <gtest/gtest.h>

#include <sndfile.h>

// The real set panel over a session whose set "Drums › Kicks" holds samples of a folder of this
// computer, one of them gone: sorted by name with the cursor on a row, newest first, an empty
// set, and the toast with Undo after a removal, dark and light, into $QUILLO_SHOTS_DIR as
// set-panel-*.png.
namespace quillo {
namespace {

TEST(SetPanelScreenshots, BothSortsADimmedRowAnEmptySetAndTheUndoToast)
{
    test::TestTree tree;
    QSettings defaults(tree.path(QStringLiteral("Quillo.conf")), QSettings::IniFormat);
    AppSettings settings(defaults);
    test::BrowseCards browseCards{settings};
    MacFolderStore folders;
    SampleSetStore sampleSets;
    // The session gets both stores by address, so they are declared above it and outlive it. The
    // lambda is called on the spot to fill the dependencies inside the constructor call.
    BrowseSessionViewModel session(settings, browseCards.access(), [&] {
        BrowseSessionViewModel::Dependencies deps;
        deps.macFolders = &folders;
        deps.sampleSets = &sampleSets;
        return deps;
    }());
    const QUuid drums = *sampleSets.createSet(QStringLiteral("Drums"), std::nullopt);
    const QUuid kicks = *sampleSets.createSet(QStringLiteral("Kicks"), drums);
    const QUuid empty = *sampleSets.createSet(QStringLiteral("Empty"), std::nullopt);
    const QDateTime now = QDateTime::currentDateTime();
    // Newest first, the ages give kick-808-long (90 s), kick-lost (10 min), Kick Deep (3 h),
    // kick_short (3 days), kick 10 (40 days), which isn't their order by name. At 44100 frames a
    // second, 4410 frames last 0.1 s and 88200 last 2 s. kick-lost.wav joins the set but is never
    // written to disk.
    const struct {
        const char *name;
        qint64 secondsAgo;
        long frames;
        bool exists;
    } files[] = {{"kick-808-long.wav", 90, 44100, true},
                 {"Kick Deep.wav", 3 * 3600, 22050, true},
                 {"kick_short.wav", 3 * 86400, 4410, true},
                 {"kick-lost.wav", 600, 0, false},
                 {"kick 10.wav", 40 * 86400, 88200, true}};
    tree.mkdir(QStringLiteral("Samples/Kicks"));
    for (const auto &file : files) {
        const QString path =
            tree.root() + QStringLiteral("/Samples/Kicks/") + QString::fromUtf8(file.name);
        if (file.exists) {
            ASSERT_TRUE(test::writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                                             test::toneFrames(1, 44100, file.frames)));
        }
        SetItem item;
        item.id = QUuid::createUuid();
        item.path = path;
        item.addedAt = now.addSecs(-file.secondsAgo);
        sampleSets.update(kicks, [&](SampleSet &set) { set.items.append(item); });
    }

    for (const auto scheme : {M8Theme::ColorScheme::dark, M8Theme::ColorScheme::light}) {
        Theme::current().install(scheme, M8Theme::Accent::amber, M8Theme::TypeMode::mono,
                                 M8Theme::TypeScale::md);
        const QString s = scheme == M8Theme::ColorScheme::dark ? "-dark" : "-light";
        // The dark round ends sorted by date added, so the order is set back before the rows are
        // awaited.
        session.sets().setSetSort(BrowseSetSort::name);
        session.selectSampleSet(kicks);
        ASSERT_TRUE(test::waitUntil([&] { return session.sets().setRows().size() == 5; }));
        {
            SetPanel panel(session.sets(), session, settings, kicks, nullptr);
            panel.resize(1100, 520);
            panel.show();
            session.moveCursor(panel.rows().at(1).node);
            test::saveShot(&panel, QStringLiteral("set-panel-name") + s);
            session.sets().setSetSort(BrowseSetSort::added);
            ASSERT_TRUE(test::waitUntil([&] {
                return panel.rows().first().node.name == QStringLiteral("kick-808-long.wav");
            }));
            test::saveShot(&panel, QStringLiteral("set-panel-added") + s);

            // The toast over the panel after a removal, with its Undo.
            QWidget frame;
            auto *stack = new QVBoxLayout(&frame);
            stack->setContentsMargins(0, 0, 0, 0);
            panel.setParent(&frame);
            stack->addWidget(&panel);
            auto *toast = new SetToast(session.sets(), &frame);
            frame.resize(1100, 520);
            frame.show();
            // In the newest-first order, index 2 is Kick Deep.wav. The row count drops from 5 to
            // 4.
            session.sets().removeSetRow(panel.rows().at(2));
            ASSERT_TRUE(test::waitUntil([&] { return panel.rows().size() == 4; }));
            // The toast isn't in the layout, so it is placed by hand, and its size has to be
            // settled first. In the frame of 1100 by 520, a toast of 300 by 40 would go to x =
            // 400, y = 480. Raising it keeps it above the panel.
            toast->adjustSize();
            toast->move((frame.width() - toast->width()) / 2, frame.height() - toast->height());
            toast->raise();
            test::saveShot(&frame, QStringLiteral("set-panel-toast-undo") + s);
            stack->removeWidget(&panel);
            // The frame is declared after the panel and so destroyed before it, and a Qt parent
            // deletes its children. The panel lives on the stack, so it has to leave the frame
            // before the block ends.
            panel.setParent(nullptr);
            // Brings the removed row back, as the light round again waits for five.
            session.sets().undoSetRemoval();
            ASSERT_TRUE(test::waitUntil([&] { return panel.rows().size() == 5; }));
        }
        session.selectSampleSet(empty);
        ASSERT_TRUE(test::waitUntil([&] { return session.sets().setRows().isEmpty(); }));
        SetPanel panel(session.sets(), session, settings, empty, nullptr);
        panel.resize(1100, 400);
        panel.show();
        test::saveShot(&panel, QStringLiteral("set-panel-empty") + s);
    }
}

} // namespace
} // namespace quillo
