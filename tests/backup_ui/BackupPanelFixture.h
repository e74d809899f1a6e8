#pragma once

#include "backup/ui/BackupCardPanel.h"
#include "backup/ui/BackupView.h"
#include "support/BackupModelRig.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace quillo::test {

// A real backup model over folder cards that an injected mount list reports (this machine has
// no card reader), a manual clock, and the system's rsync.
class BackupPanelFixture : public ::testing::Test, public BackupModelRig
{
protected:
    BackupPanelFixture()
        : BackupModelRig({.runProcess = std::bind_front(&BackupPanelFixture::runRsync, this)})
    {}

    ~BackupPanelFixture() override
    {
        view.reset();
        model.reset();
    }

    // A card folder `name` (its volume name) with songs, samples and the M8 marker, or another
    // removable card; waits until the model detects it.
    SDCard mountCard(const QString &name, const QString &uuid, bool m8 = true)
    {
        const QString folder = uuid + "/" + name;
        const QString path = tree.mkdir(folder);
        if (m8) {
            tree.writeFile(folder + "/System/STARTUP.m8s", QByteArray("M8VERSION", 10));
            tree.writeFile(folder + "/Songs/a.m8s", "song a");
            tree.writeFile(folder + "/Samples/kick.wav", "kick");
        } else {
            settings.setRecognizeOtherCards(true);
            tree.writeFile(folder + "/notes.txt", "notes");
        }
        volumes.mount(path, "/dev/fake-" + uuid, InjectedVolumes::fatCard(uuid, name));
        rescan();
        std::optional<SDCard> found;
        waitUntil([&] {
            for (const SDCard &card : cards->detectedCards())
                if (card.diskUtilUUID == uuid)
                    found = card;
            return found.has_value();
        });
        if (!found)
            ADD_FAILURE() << "card not detected: " << name.toStdString();
        return found.value_or(SDCard{});
    }

    void rescan()
    {
        const QFuture<void> scan = cards->scanForCards();
        EXPECT_TRUE(waitUntil([&] { return scan.isFinished(); }));
    }

    BackupView &showView(BackupCardHooks hooks = {})
    {
        view = std::make_unique<BackupView>(*model, *cards, std::move(hooks));
        view->resize(1100, 800);
        view->show();
        // The scan the tab starts on showing, settled.
        EXPECT_TRUE(waitUntil([&] { return !cards->isScanning(); }));
        return *view;
    }

    BackupCardPanel &panel()
    {
        EXPECT_TRUE(waitUntil([&] { return view->cardPanel() != nullptr; }));
        return *view->cardPanel();
    }

    // The shared runner, after `beforeRsync`.
    qint32 runRsync(const QString &rsync, const QStringList &arguments,
                    const BackupOperation::LineHandler &onLine, std::stop_token stop)
    {
        if (beforeRsync)
            beforeRsync(stop);
        return BackupOperation::runProcessWithSharedRunner(rsync, arguments, onLine, stop);
    }

    // Runs the model until the card's backup task ended.
    bool finishBackup(const QString &id)
    {
        return waitUntil(
            [&] {
                clock.advance(BackupRun::kOutputFlushInterval);
                return !model->run().hasRunningTask(id);
            },
            60000);
    }

    std::unique_ptr<BackupViewModel> &model = backup;
    std::function<void(std::stop_token)> beforeRsync;
    std::unique_ptr<BackupView> view;
};

} // namespace quillo::test
