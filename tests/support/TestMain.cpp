#include "core/FileOps.h"
#include "core/ModelWorkers.h"
#include "support/QtWarnings.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sched.h>
#include <unistd.h>

#ifdef QUILLO_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

// The sanitizers' settings of every test program, whoever starts it (ctest, a shell, a child
// re-run). Options given in the environment still override these.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char *__asan_default_options()
{
    return "detect_leaks=1:abort_on_error=0:strict_string_checks=1";
}

extern "C" const char *__lsan_default_options()
{
    return "suppressions=" QUILLO_LSAN_SUPPRESSIONS ":print_suppressions=0";
}

extern "C" const char *__ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}
#endif

// The exit status of a run whose every case skipped (CTest's SKIP_RETURN_CODE).
constexpr int kAllSkipped = 77;

namespace {

// As root, the run makes its mounts (card images, read-only folders) in a mount namespace of its
// own, which its children share: a namespace another program makes meanwhile copies none of
// them, and so cannot hold a card's device after the test unmounted it. Called before any thread
// starts, as a new namespace is the calling thread's alone.
void keepMountsToTheRun()
{
    if (::geteuid() != 0)
        return;
    if (::unshare(CLONE_NEWNS) != 0) {
        std::fprintf(stderr, "No mount namespace of the run's own: %s\n", std::strerror(errno));
        return;
    }
    // Its mounts reach no other namespace; the machine's unmounts still reach its copies.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_SLAVE, nullptr) != 0)
        std::fprintf(stderr, "The run's mounts may reach the machine: %s\n", std::strerror(errno));
}

} // namespace

int main(int argc, char **argv)
{
    keepMountsToTheRun();
    // As in the app: writes to a gone child fail with EPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    qputenv("QUILLO_TEST_RUN", "1");
    // Every temporary file and folder of the run is made in a folder of its own, and so is the
    // runtime folder (the waveform cache's, the app's sockets): removed when the run ends, they
    // take along what a failed test left behind, and what the children started meanwhile left
    // (they make theirs inside it), killed ones too.
    QTemporaryDir run(QDir::tempPath() + QStringLiteral("/QuilloTests-run-XXXXXX"));
    // Open to every user, as /tmp is: a test may let another user into a folder of its own
    // (rsync as "nobody").
    if (!run.isValid() ||
        !QFile::setPermissions(run.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                               QFile::ReadGroup | QFile::ExeGroup |
                                               QFile::ReadOther | QFile::ExeOther))
        return 1;
    // QTemporaryDir leaves a name that is not UTF-8 behind (the byte-name tests make such
    // folders), and the folder holding it: the run's folder goes by its bytes, last of all.
    struct RemovedLast {
        QString path;
        ~RemovedLast() { quillo::FileOps::removeItemIgnoringErrors(path); }
    } const removedLast{run.path()};
    qputenv("TMPDIR", QFile::encodeName(run.path()));
    const QString runtime = run.filePath(QStringLiteral("runtime"));
    if (!QDir().mkdir(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return 1;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    // The user's own settings, data, state and caches stay out of reach of every test.
    QTemporaryDir xdgHome;
    if (!xdgHome.isValid())
        return 1;
    for (const char *name :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"}) {
        const QString folder = xdgHome.filePath(QString::fromLatin1(name));
        QDir().mkpath(folder);
        qputenv(name, QFile::encodeName(folder));
    }
#ifdef QUILLO_TEST_GUI
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    // A warning of Qt's is a misuse of Qt: it fails the test that caused it.
    quillo::test::failTestsOnQtWarnings();
    TestApplication app(argc, argv);
    TestApplication::setOrganizationName(QStringLiteral("QuilloTests"));
    TestApplication::setApplicationName(QStringLiteral("QuilloTests"));
    ::testing::InitGoogleTest(&argc, argv);
    // A destroyed model waits for its tasks here, so the fakes of a fixture outlive them.
    quillo::ModelWorkers::setWaitOnDestructionForTests(true);
    const int result = RUN_ALL_TESTS();
    quillo::ModelWorkers::waitForProcessIdle(std::chrono::minutes(1));
    if (const int outside = quillo::test::qtWarningsOutsideTests(); outside > 0) {
        std::fprintf(stderr, "Qt warned %d times outside any test (printed above)\n", outside);
        return 1;
    }
    // Every case that ran skipped (no sound card, no X server): CTest counts the run as skipped.
    const ::testing::UnitTest &unit = *::testing::UnitTest::GetInstance();
    if (result == 0 && unit.test_to_run_count() > 0 &&
        unit.skipped_test_count() == unit.test_to_run_count())
        return kAllSkipped;
    return result;
}
