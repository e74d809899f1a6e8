#pragma once

#include "design/ReduceMotion.h"
#include "design/Theme.h"

#include <QDBusConnection>

#include <gtest/gtest.h>

namespace quillo::test {

// Gives each test the default theme (dark, amber, mono / md), motion allowed, and puts them
// back afterwards.
class ThemeFixture : public ::testing::Test
{
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }

    static void reset()
    {
        Theme::current().follow(nullptr);
        Theme::current().followDesktopColorScheme(
            QDBusConnection(QStringLiteral("quillo-test-no-bus")));
        Theme::current().install(std::nullopt, M8Theme::Accent::amber, M8Theme::TypeMode::mono,
                                 M8Theme::TypeScale::md);
        overrideReduceMotion(false);
    }
};

} // namespace quillo::test
