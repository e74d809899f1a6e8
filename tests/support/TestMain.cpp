#include "core/ModelWorkers.h"

#include <gtest/gtest.h>

#ifdef QUILLO_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char **argv)
{
    qputenv("QUILLO_TEST_RUN", "1");
#ifdef QUILLO_TEST_GUI
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    TestApplication app(argc, argv);
    TestApplication::setOrganizationName(QStringLiteral("QuilloTests"));
    TestApplication::setApplicationName(QStringLiteral("QuilloTests"));
    ::testing::InitGoogleTest(&argc, argv);
    // A destroyed model waits for its tasks here, so the fakes of a fixture outlive them.
    quillo::ModelWorkers::setWaitOnDestructionForTests(true);
    const int result = RUN_ALL_TESTS();
    quillo::ModelWorkers::waitForProcessIdle(std::chrono::minutes(1));
    return result;
}
