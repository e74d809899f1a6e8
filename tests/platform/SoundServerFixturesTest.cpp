// The test sound servers: one that does not come up fails the running test in CI, where
// scripts/install-deps.sh installed it, and elsewhere only tells why (the test skips).
#include "support/JackServer.h"
#include "support/PulseServer.h"
#include "support/RequiredInCI.h"
#include "support/ScopedEnv.h"
#include "support/TestTree.h"

#include <QFile>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace quillo::test {
namespace {

TEST(SoundServerFixturesTest, AServerThatDoesNotComeUpFailsTheTestOnlyInCI)
{
    TestTree tree;
    // Real failures of the real servers: jackd finds no driver, pulseaudio cannot make its
    // runtime folder.
    ScopedEnv noDrivers("JACK_DRIVER_DIR", QFile::encodeName(tree.mkdir(QStringLiteral("none"))));
    ScopedEnv noRuntime("PULSE_RUNTIME_PATH", QByteArray("/proc/quillo-no-runtime"));
    struct Case {
        const char *name;
        std::function<QString()> bringUp; // why not
    };
    const Case cases[] = {
        {"JACK", [] { return JackServer().whyNot(); }},
        {"PulseAudio", [] { return PulseServer().whyNot(); }},
    };
    for (const Case &c : cases) {
        for (const bool ci : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (ci ? " in CI" : " elsewhere"));
            ScopedEnv variable(kCIVariable, ci ? std::optional<QByteArray>("1") : std::nullopt);
            ::testing::TestPartResultArray failures;
            QString whyNot;
            {
                ::testing::ScopedFakeTestPartResultReporter reporter(
                    ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                    &failures);
                whyNot = c.bringUp();
            }
            ASSERT_FALSE(whyNot.isEmpty());
            ASSERT_EQ(failures.size(), ci ? 1 : 0);
            if (ci) {
                const std::string message = failures.GetTestPartResult(0).message();
                EXPECT_TRUE(failures.GetTestPartResult(0).nonfatally_failed());
                EXPECT_NE(message.find(c.name), std::string::npos) << message;
                EXPECT_NE(message.find(whyNot.toStdString()), std::string::npos) << message;
            }
        }
    }
}

} // namespace
} // namespace quillo::test
