#pragma once

#include <QLoggingCategory>

// Soft invariant check: asserts in debug builds; in release builds logs the
// place and runs the recovery action (e.g. `return {}`), never silently.
#define QUILLO_CHECK(cond, action)                                                                 \
    do {                                                                                           \
        if (Q_UNLIKELY(!(cond))) {                                                                 \
            qCritical("QUILLO_CHECK failed: \"%s\" in %s:%d", #cond, __FILE__, __LINE__);          \
            Q_ASSERT(cond);                                                                        \
            action;                                                                                \
        }                                                                                          \
    } while (false)
