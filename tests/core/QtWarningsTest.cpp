#include "support/QtWarnings.h"

#include <QFile>
#include <QLoggingCategory>
#include <QObject>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <thread>

namespace quillo {
namespace {

Q_LOGGING_CATEGORY(lcQtOwn, "qt.quillo.testwarnings")
Q_LOGGING_CATEGORY(lcOurs, "quillo.testwarnings")

void misuseQt()
{
    // A warning of Qt's, in its qt.core.qobject.connect category.
    QObject::connect(nullptr, SIGNAL(destroyed()), nullptr, SLOT(deleteLater()));
}

void misuseQtUncategorized()
{
    // An uncategorized warning of Qt's: "QFSFileEngine::open: No file name specified".
    QFile nameless;
    [[maybe_unused]] const bool opened = nameless.open(QIODevice::ReadOnly);
}

// The tests' main fails the running test on Qt's own warnings, from any thread, and leaves
// ours and the allowed ones alone.
TEST(QtWarningsTest, QtsOwnWarningsFailTheRunningTest)
{
    EXPECT_NONFATAL_FAILURE(misuseQt(), "Qt warned (qt.core.qobject.connect): QObject::connect");
    EXPECT_NONFATAL_FAILURE(misuseQtUncategorized(), "Qt warned (default): QFSFileEngine::open");
    EXPECT_NONFATAL_FAILURE(qCWarning(lcQtOwn) << "a warning", "Qt warned (qt.quillo.testwarnings)");
    EXPECT_NONFATAL_FAILURE(qCCritical(lcQtOwn) << "a critical message", "a critical message");
    EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(std::thread(misuseQt).join(), "QObject::connect");

    // Neither fails this test.
    qCWarning(lcOurs) << "a warning of ours";
    qWarning("This plugin does not support raise()");
    qCInfo(lcQtOwn) << "information";
}

void expectAWarningThatNeverComes()
{
    const test::ExpectedQtWarnings expected({QStringLiteral("QFSFileEngine::open")});
}

// A test that makes Qt warn on purpose says so, and fails when Qt does not.
TEST(QtWarningsTest, AnExpectedWarningFailsNothingAndOneThatNeverComesFails)
{
    {
        const test::ExpectedQtWarnings expected({QStringLiteral("QFSFileEngine::open")});
        misuseQtUncategorized();
    }
    EXPECT_NONFATAL_FAILURE(expectAWarningThatNeverComes(),
                            "Qt did not warn as expected: QFSFileEngine::open");
    // Once it has gone, the warning fails the test again.
    EXPECT_NONFATAL_FAILURE(misuseQtUncategorized(), "QFSFileEngine::open");
}

TEST(QtWarningsTest, OnlyQtsCategoriesAreQtsOwnAndEveryAllowedWarningHasItsReason)
{
    EXPECT_TRUE(test::isQtCategory("default"));
    EXPECT_TRUE(test::isQtCategory("qt.accessibility.atspi"));
    EXPECT_FALSE(test::isQtCategory("quillo.core"));
    EXPECT_FALSE(test::isQtCategory("qtx"));
    EXPECT_FALSE(test::isQtCategory(nullptr));
    EXPECT_FALSE(test::whyQtWarningIsAllowed(
                     QStringLiteral("This plugin does not support propagateSizeHints()"))
                     .isEmpty());
    EXPECT_TRUE(
        test::whyQtWarningIsAllowed(QStringLiteral("QPaintDevice::metrics: Device has no metric "
                                                   "information"))
            .isEmpty());
}

} // namespace
} // namespace quillo
