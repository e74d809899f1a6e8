#pragma once

#include "browse/SetStagingService.h"
#include "support/Wait.h"

#include <QThread>

#include <gtest/gtest.h>

#include <chrono>

namespace quillo::test {

// `services` whose staging holds after its first file until it is asked to stop, so a test can
// act in the middle of a run. A hold that no request ends within kEventWaitMs fails the test.
inline SetStagingService::Services heldAfterFirstFile(SetStagingService::Services services)
{
    services.stage = [real = services.stage](const QList<SetStagingService::Row> &rows, bool skip,
                                             const SetStagingService::Context &context,
                                             const std::function<void(int)> &progress,
                                             const std::function<bool()> &cancelled,
                                             std::stop_token stop) {
        const auto held = [&](int done) {
            progress(done);
            if (done != 1)
                return;
            const auto deadline =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(kEventWaitMs);
            // Asked by polling: `cancelled` sends no event.
            while (!cancelled() && !stop.stop_requested()) {
                if (std::chrono::steady_clock::now() >= deadline) {
                    ADD_FAILURE() << "the held staging was never asked to stop";
                    return;
                }
                QThread::msleep(5);
            }
        };
        return real(rows, skip, context, held, cancelled, stop);
    };
    return services;
}

} // namespace quillo::test
