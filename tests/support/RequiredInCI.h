#pragma once

#include <QString>

#include <gtest/gtest.h>

namespace quillo::test {

// Set to 1 by .ci/run. There the components scripts/install-deps.sh installs are part of the
// machine: a fixture that cannot bring one up fails the test instead of letting it skip.
inline constexpr char kCIVariable[] = "QUILLO_CI";

inline bool inCI()
{
    return qEnvironmentVariable(kCIVariable) == QStringLiteral("1");
}

// A non-fatal failure of the running test with `whyNot` when in CI and `whyNot` is not empty;
// nothing elsewhere, where the test skips.
inline void failInCI(const char *component, const QString &whyNot)
{
    if (!whyNot.isEmpty() && inCI())
        ADD_FAILURE() << component << " is required in CI (scripts/install-deps.sh installs it): "
                      << whyNot.toStdString();
}

} // namespace quillo::test
