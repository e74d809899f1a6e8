#pragma once

#include "core/AppSettings.h"
#include "core/ModelWorkers.h"
#include "edits/EditManifestStore.h"
#include "edits/ui/staging/StageSheet.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QSettings>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace quillo::test {

// A backup folder with a real edit store, the app's settings, long-lived staging workers and a
// window for the stage sheet to show over.
class StageSheetFixture : public ::testing::Test
{
protected:
    TestTree tree;
    QString base = tree.mkdir("Backups");
    std::shared_ptr<EditManifestStore> store = std::make_shared<EditManifestStore>(base);
    QSettings defaults{tree.path("settings.ini"), QSettings::IniFormat};
    AppSettings settings{defaults};
    QObject owner;
    ModelWorkers stagingWorkers{&owner};
    QWidget window;

    ~StageSheetFixture() override
    {
        stagingWorkers.requestStop();
        EXPECT_TRUE(waitUntil([&] { return stagingWorkers.pending() == 0; }));
    }

    // A sheet over the window, shown and done with its start-up.
    std::unique_ptr<StageSheet> shown(StageSheet::Inputs in)
    {
        auto sheet = std::make_unique<StageSheet>(std::move(in), stagingWorkers, settings, &window);
        window.show();
        sheet->show();
        EXPECT_TRUE(
            waitUntil([&] { return !sheet->isFindingName() && !sheet->isCheckingSongs(); }));
        return sheet;
    }

    // The staging has ended and its workers are idle.
    bool staged(StageSheet &sheet)
    {
        return waitUntil([&] { return !sheet.isStaging(); }) &&
               waitUntil([&] { return stagingWorkers.pending() == 0; });
    }
};

} // namespace quillo::test
