#pragma once

#include <QString>

#include <functional>
#include <stop_token>

namespace quillo::test {

// Waits until `condition` holds, looking again at each change below `folder` (a file made,
// written, closed or moved in; folders made later are watched too) instead of at intervals;
// true once it holds. False once `stop` is requested, once `endedFd` (a descriptor such as a
// pidfd, or -1 for none) becomes readable, or after kEventWaitMs, which fails the test.
bool waitUntilBelow(const QString &folder, const std::function<bool()> &condition,
                    std::stop_token stop = {}, int endedFd = -1);

} // namespace quillo::test
