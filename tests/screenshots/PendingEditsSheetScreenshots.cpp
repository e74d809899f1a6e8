/*
 * Pictures the pending-edits sheet with a full queue, with its rename sheet, after a run and with
 * nothing left. Each scheme gets a window and a fixture of its own, with a card folder and four
 * staged edits, because a round ends by discarding its queue. queueOver() builds the view model on
 * the fixture's store, and the sheet shows that model. The test then changes the queue through the
 * model and waits for it to finish before each picture of the sheet.
 */
#include "app/MainWindow.h"
#include "design/Theme.h"
#include "edits/ApplyFixture.h"
#include "edits/EditNames.h"
#include "edits/apply/EditQueueViewModel.h"
#include "edits/ui/EditRowDelegate.h"
#include "edits/ui/PendingEditsSheet.h"
#include "edits/ui/RenameEditSheet.h"
#include "support/Wait.h"

#include <QListView>
#include <QPainter>
#include <QTest>

#include "ShellServices.h"
#include "Shots.h"
#include <gtest/gtest.h>

// The pending-edits sheet over the real main window, dark and light: a queue to settle, the
// rename sheet, the result of a run and the empty queue, into $QUILLO_SHOTS_DIR as
// pending-sheet-*.png.
namespace quillo {
namespace {

using test::waitUntil;

void saveOver(QWidget &window, QWidget &sheet, const QString &name)
{
    test::saveSheetOverWindow(window, sheet, "pending-sheet-" + name, 40);
}

// The model gets the store as a plain pointer and the address of the lock, so the fixture has to
// outlive it. The test declares the fixture first, which makes it the last of the two to go.
std::unique_ptr<EditQueueViewModel> queueOver(test::ApplyFixture &fixture)
{
    EditQueueViewModel::Options options;
    options.dependencies = fixture.dependencies();
    options.lock = &fixture.lock;
    return std::make_unique<EditQueueViewModel>(
        fixture.store.get(), test::kSet,
        SDCard{fixture.card, QStringLiteral("M8 Groovebox"), test::kVolume, SDCard::Kind::m8},
        fixture.card, QString::fromLatin1(kSystemRsyncPath), std::move(options));
}

TEST(PendingEditsSheetScreenshots, EveryStateOverTheMainWindow)
{
    test::ShotShell shell;
    for (const auto scheme : {M8Theme::ColorScheme::dark, M8Theme::ColorScheme::light}) {
        Theme::current().install(scheme, M8Theme::Accent::cyan, M8Theme::TypeMode::mono,
                                 M8Theme::TypeScale::md);
        const QString s = scheme == M8Theme::ColorScheme::dark ? "dark" : "light";
        shell.settings.setMainTab(MainTab::restore);
        auto window = std::make_unique<MainWindow>(*shell.services);
        window->resize(1200, 860);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), test::kEventWaitMs));

        test::ApplyFixture fx;
        // Each edit meets the card in its own way: this one finds other bytes at its target, the
        // second wants a new file where one already stands, the third finds its backup bytes but
        // has an error on record, and the fourth comes from an archive outside the backup.
        fx.tree.writeFile("card/Samples/Drums/Kick 808.wav", "newer on the card");
        EditEntry changed = test::trimEdit(test::kFirst, "/Samples/Drums/Kick 808.wav");
        changed.affectedSongs = {"/Songs/Live Set.m8s", "/Songs/Jam 01.m8s", "/Songs/Jam 02.m8s",
                                 "/Songs/Demo.m8s", "/Songs/Old/Sketch.m8s"};
        fx.stage(changed, "edited kick");
        fx.tree.writeFile("card/Samples/Bass/Sub.wav", "taken");
        fx.saveAsNew(test::kSecond, "/Samples/Bass/Sub.wav", "a new sub");
        fx.tree.writeFile("card/Samples/Pads/Warm.wav", "backup bytes");
        const EditEntry failed =
            fx.overwrite(test::kThird, "/Samples/Pads/Warm.wav", "backup bytes", "warmer");
        fx.store->recordApplyError(failed.id, "rsync failed (exit 11): No space left on device",
                                   test::kSet);
        EditEntry mac = test::trimEdit("44444444-4444-4444-4444-444444444444", "/Samples/x.wav",
                                       "/Samples/Chip/Intro Loop.wav");
        mac.sourceOrigin = SourceOrigin{"/home/me/Music/mods/intro.zip",
                                        {},
                                        false,
                                        GeneratorInfo{GeneratorInfo::Kind::archiveFile,
                                                      "/home/me/Music/mods/intro.zip", "intro"}};
        mac.sourceVersionFolder = QStringLiteral("mac-folder");
        mac.sourceRelativePath = macPlaceholderPath(QUuid::createUuid(), "intro.zip");
        fx.stage(mac, "intro");

        auto vm = queueOver(fx);
        auto sheet =
            std::make_unique<PendingEditsSheet>(*vm, vm->card().volumeName, nullptr, window.get());
        sheet->show();
        // Not loading could also be true before the reading starts; the count of 4 shows that the
        // staged edits have arrived.
        ASSERT_TRUE(waitUntil([&] { return !vm->isLoading() && vm->edits().size() == 4; }));
        saveOver(*window, *sheet, "queue-" + s);

        sheet->beginRename(vm->edits()[1]);
        ASSERT_NE(sheet->renameSheet(), nullptr);
        // Differs from the card's /Samples/Bass/Sub.wav in letter case alone.
        sheet->renameSheet()->setDraft("/samples/bass/SUB.wav");
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        {
            // Layers are painted from back to front: window, veil, sheet, second veil, rename
            // sheet. The window lies under both veils and keeps (165/255) * (195/255), about 49%
            // of its brightness; the sheet lies under the second one only and keeps about 76%. The
            // painter has to end before the pixmap is saved.
            QPixmap picture = window->grab();
            QPainter painter(&picture);
            painter.fillRect(picture.rect(), QColor(0, 0, 0, 90));
            painter.drawPixmap((picture.width() - sheet->width()) / 2, 40, sheet->grab());
            const QPixmap rename = sheet->renameSheet()->grab();
            painter.fillRect(picture.rect(), QColor(0, 0, 0, 60));
            painter.drawPixmap((picture.width() - rename.width()) / 2, 120, rename);
            painter.end();
            EXPECT_TRUE(picture.save(test::shotsFolder() + "/pending-sheet-rename-" + s + ".png"));
        }
        sheet->renameSheet()->reject();

        vm->keepCopyAndReplace(vm->edits()[0]);
        vm->apply();
        // Relies on isApplying() being true by the time apply() returns; otherwise this wait would
        // end at once.
        ASSERT_TRUE(waitUntil([&] { return !vm->isApplying(); }));
        saveOver(*window, *sheet, "result-" + s);

        bool done = false;
        vm->discardAll([&] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
        saveOver(*window, *sheet, "empty-" + s);
        sheet.reset();
    }
}

} // namespace
} // namespace quillo
