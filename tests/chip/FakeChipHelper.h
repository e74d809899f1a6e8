#pragma once

#include "audio/ChipHelperTransport.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace quillo::test {

// The stand-in helper program built beside the tests; its first argument picks a behaviour.
inline QString fakeChipHelperPath()
{
    return QStringLiteral(QUILLO_CHIP_HELPER);
}

inline std::shared_ptr<ChipHelperTransport> startFakeChipHelper(const QStringList &arguments)
{
    return std::make_shared<ChipHelperTransport>(fakeChipHelperPath(), arguments);
}

} // namespace quillo::test

#include "audio/ChipOutput.h"
#include "core/Clock.h"
#include "support/Wait.h"

#include <atomic>

namespace quillo::test {

// A chip output on a pull driver: the test renders by pulling; a manual clock for the idle stop.
struct PulledChipOutput {
    // Renders once the device plays.
    std::vector<std::vector<float>> pull(qint64 frames)
    {
        EXPECT_TRUE(waitUntil([this] { return output.isRunning(); }));
        return device.load()->pull(frames);
    }

    // What the output's factory uses; shared with it, since the output's worker may still make a
    // device as the fixture ends.
    struct Devices {
        std::atomic<PullAudioStream *> device{nullptr};
        std::atomic<int> devicesMade{0};
        QString failFirstOpen;
    };

    ManualClock clock;
    const std::shared_ptr<Devices> devices = std::make_shared<Devices>();
    std::atomic<PullAudioStream *> &device = devices->device;
    std::atomic<int> &devicesMade = devices->devicesMade;
    // Makes the first open of the device fail.
    QString &failFirstOpen = devices->failFirstOpen;
    ChipOutput output{[devices = devices] {
                          auto made = std::make_unique<PullAudioStream>();
                          if (!devices->failFirstOpen.isEmpty())
                              made->failNextOpen(devices->failFirstOpen);
                          devices->device = made.get();
                          ++devices->devicesMade;
                          return std::unique_ptr<AudioStream>(std::move(made));
                      },
                      clock};
};

} // namespace quillo::test
