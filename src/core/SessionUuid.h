#pragma once

#include <QUuid>

namespace quillo {

// A UUID that no earlier call in this process returned: a random base drawn once plus a
// counter, so it costs an atomic increment instead of a random draw. For identities that
// no file stores and no other process reads. Any thread.
QUuid sessionUuid();

} // namespace quillo
