/*
 * Pictures the pending-edits panel without edits, with three of them, and with its change-target
 * sheet and discard dialog open. The fixture writes the staged sound files and holds the manifest
 * store, which the session's model and each panel share. For a scheme, shownPanel() installs the
 * theme, has the model read the set's edits, builds the panel and waits until it is idle. The
 * empty pictures of both schemes come before the first stage() call, since the edits stay in the
 * store from then on.
 */
#include "browse/BrowseSidebarFixture.h"
#include "browse/ui/ChangeTargetSheet.h"
#include "browse/ui/PendingEditsPanel.h"
#include "design/Theme.h"
#include "design/components/M8ConfirmDialog.h"
#include "edits/EditFixtures.h"
#include "edits/EditManifestStore.h"
#include "support/SoundFiles.h"

#include "Shots.h"
#include <gtest/gtest.h>

#include <sndfile.h>

// The browse tab's pending-edits panel on its own, over a real session and store: empty, with
// edits and the selected one's preview, and with its change-target sheet, dark and light, into
// $QUILLO_SHOTS_DIR as pending-edits-*.png.
namespace quillo {
namespace {

const QString kShotSet = QStringLiteral("M8_AAAA0001");
const QString kShotVersion = QStringLiteral("backup-2026-03-14-101500");

class PendingEditsScreenshots : public BrowseSidebarFixture
{
protected:
    std::shared_ptr<EditManifestStore> store =
        std::make_shared<EditManifestStore>(tree.path(QStringLiteral("Backups")));

    // Writes the sound file first, then records the edit that refers to it. The entry is a copy,
    // so the caller's keeps its own time. With 5 minutes and 0.25 seconds, the edit is dated 10:05
    // and its file gets 0.25 * 44100 = 11025 frames.
    void stage(EditEntry entry, int minutes, double seconds, int channels)
    {
        entry.createdAt = QDateTime(QDate(2026, 3, 14), QTime(10, 0)).addSecs(60 * minutes);
        const QString file = tree.path("work/" + entry.stagedFileName);
        QDir().mkpath(tree.path("work"));
        ASSERT_TRUE(test::writeSoundFile(file, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, channels,
                                         test::toneFrames(channels, 44100, long(seconds * 44100))));
        store->addEdit(entry, file, kShotSet);
    }

    void showSet()
    {
        // The callback may come only once events run, so the flag is polled. The check sits in a
        // void function because ASSERT_TRUE can't be used in shownPanel(), which returns a value.
        bool done = false;
        model.pendingEdits().showPendingEdits(set(kShotSet), store, [&] { done = true; });
        ASSERT_TRUE(test::waitUntil([&] { return done; }));
    }

    // The set's panel shown in `scheme`, its edits read.
    std::unique_ptr<PendingEditsPanel> shownPanel(M8Theme::ColorScheme scheme)
    {
        Theme::current().install(scheme, M8Theme::Accent::cyan, M8Theme::TypeMode::mono,
                                 M8Theme::TypeScale::md);
        showSet();
        auto panel = std::make_unique<PendingEditsPanel>(model.pendingEdits(), set(kShotSet), store,
                                                         settings);
        panel->resize(1040, 520);
        panel->show();
        settlePanel(*panel);
        return panel;
    }

    static void settlePanel(const PendingEditsPanel &panel)
    {
        ASSERT_TRUE(test::waitUntil([&] { return !panel.isBusy(); }));
        BrowseSidebarFixture::settle();
    }
};

QString schemeName(M8Theme::ColorScheme scheme)
{
    return scheme == M8Theme::ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
}

TEST_F(PendingEditsScreenshots, EmptyListPreviewAndChangeTarget)
{
    cardVersion(kShotSet, kShotVersion);
    tree.writeFile(
        QStringLiteral("Backups/%1/%2/Samples/Drums/kick.wav").arg(kShotSet, kShotVersion),
        "source");
    tree.mkdir(QStringLiteral("Backups/%1/%2/Samples/Bass").arg(kShotSet, kShotVersion));
    load();
    const test::ShotShell shell;

    for (const auto scheme : {M8Theme::ColorScheme::dark, M8Theme::ColorScheme::light}) {
        const auto panel = shownPanel(scheme);
        test::saveShot(panel.get(), "pending-edits-empty-" + schemeName(scheme));
    }

    EditEntry trim =
        test::trimEdit(test::kFirst, "/Samples/Drums/kick.wav", "/Samples/Drums/kick_trim.wav");
    trim.sourceVersionFolder = kShotVersion;
    stage(trim, 0, 0.5, 1);
    EditEntry slice = test::trimEdit(test::kSecond, "/Samples/Loops/break.wav",
                                     "/Samples/Loops/break_slice_03.wav");
    // Unlike kShotVersion, no folder of this name is made by the test, so this edit names a source
    // version that isn't there. It also carries an error, as if a run had failed.
    slice.sourceVersionFolder = QStringLiteral("backup-2025-01-01-000000");
    slice.applyError = QStringLiteral("rsync: write failed: No space left on device (28)");
    stage(slice, 5, 0.25, 2);
    EditEntry module =
        test::trimEdit(test::kThird, "/.quillo-mac/F/lead.wav", "/Samples/Renders/lead.wav");
    module.sourceVersionFolder = QStringLiteral("mac-folder");
    // The file has to exist before its fingerprint is computed from it below.
    const QString mac = tree.writeFile("Here/mods/space.mod", "module");
    module.sourceOrigin = SourceOrigin{mac, FileFingerprint::compute(mac), false,
                                       GeneratorInfo{GeneratorInfo::Kind::moduleRender, mac, {}}};
    stage(module, 10, 1.5, 2);

    for (const auto scheme : {M8Theme::ColorScheme::dark, M8Theme::ColorScheme::light}) {
        const auto panel = shownPanel(scheme);
        // The picture's name ends in the first character of the ID, so the three IDs have to
        // differ there, or one picture would overwrite another.
        for (const QString &id : {test::kFirst, test::kSecond, test::kThird}) {
            model.pendingEdits().setSelectedPendingID(QUuid(id));
            settlePanel(*panel);
            test::saveShot(
                panel.get(),
                QStringLiteral("pending-edits-list-%1-%2").arg(schemeName(scheme), id.left(1)));
        }
        panel->runAction(QUuid(test::kFirst), PendingEditAction::Kind::changeTarget);
        ChangeTargetSheet *sheet = panel->changeTargetSheet();
        ASSERT_NE(sheet, nullptr);
        settlePanel(*panel);
        test::saveShot(sheet, "pending-edits-change-target-" + schemeName(scheme));
        // The edit's target is /Samples/Drums/kick_trim.wav. This name would move it to kick.wav
        // in the same folder, which the backup already holds. The name is checked asynchronously,
        // so the picture waits for the end of the check.
        sheet->setName(QStringLiteral("kick.wav"));
        ASSERT_TRUE(test::waitUntil([&] { return !sheet->isChecking(); }));
        test::saveShot(sheet, "pending-edits-change-target-refused-" + schemeName(scheme));
        sheet->cancel();
        ASSERT_TRUE(test::waitUntil([&] { return !panel->changeTargetSheet(); }));
        panel->runAction(QUuid(test::kSecond), PendingEditAction::Kind::discard);
        test::saveShot(panel->discardDialog(), "pending-edits-discard-" + schemeName(scheme));
        // Cancelled, not confirmed: the second edit has to stay in the store for the light round's
        // list.
        Q_EMIT panel->discardDialog()->cancelled();
    }
}

} // namespace
} // namespace quillo
