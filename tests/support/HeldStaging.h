#pragma once

#include "browse/SetStagingService.h"

#include <QThread>

namespace quillo::test {

// `services` whose staging holds after its first file until it is asked to stop (10 s at most),
// so a test can act in the middle of a run.
inline SetStagingService::Services heldAfterFirstFile(SetStagingService::Services services)
{
    services.stage = [real = services.stage](const QList<SetStagingService::Row> &rows, bool skip,
                                             const SetStagingService::Context &context,
                                             const std::function<void(int)> &progress,
                                             const std::function<bool()> &cancelled,
                                             std::stop_token stop) {
        const auto held = [&](int done) {
            progress(done);
            for (int i = 0; done == 1 && !cancelled() && i < 2000; ++i)
                QThread::msleep(5);
        };
        return real(rows, skip, context, held, cancelled, std::move(stop));
    };
    return services;
}

} // namespace quillo::test
