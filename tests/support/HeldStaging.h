#pragma once

#include "browse/SetStagingService.h"
#include "support/PollUntil.h"

#include <gtest/gtest.h>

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
            // Asked by polling: `cancelled` sends no event.
            if (!pollUntil([&] { return cancelled() || stop.stop_requested(); }))
                ADD_FAILURE() << "the held staging was never asked to stop";
        };
        return real(rows, skip, context, held, cancelled, stop);
    };
    return services;
}

} // namespace quillo::test
