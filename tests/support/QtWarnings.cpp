/*
 * Turns warning and critical messages of Qt's own categories into test failures, unless the fixed
 * list allows them or the running test expects them. failTestsOnQtWarnings() puts handle() in
 * front of the previous message handler. ExpectedQtWarnings fills g_expected, wasExpected() marks
 * the entries that came, and the destructor fails the test for the others.
 */
#include "support/QtWarnings.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace quillo::test {

namespace {

struct AllowedWarning {
    const char *startsWith;
    const char *reason;
};

constexpr AllowedWarning kAllowed[] = {
#define QUILLO_ALLOWED_QT_WARNING(start, reason) {start, reason},
#include "support/AllowedQtWarnings.inc"
#undef QUILLO_ALLOWED_QT_WARNING
};

QtMessageHandler g_next = nullptr;
// Atomic because Qt calls the message handler on whichever thread logs.
std::atomic<int> g_outsideTests = 0;

// The warnings a test expects, each with whether it came.
std::mutex g_expectedMutex;
std::vector<std::pair<QString, bool>> g_expected;

bool wasExpected(const QString &message)
{
    const std::lock_guard lock(g_expectedMutex);
    bool expected = false;
    // No stop at the first hit: when several expected starts fit one message, all of them are
    // marked as come.
    for (auto &[start, came] : g_expected) {
        if (message.startsWith(start))
            expected = came = true;
    }
    return expected;
}

void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // wasExpected() comes last because it changes g_expected: a message the fixed list allows
    // never marks an expected entry as come.
    if ((type == QtWarningMsg || type == QtCriticalMsg) && isQtCategory(context.category) &&
        whyQtWarningIsAllowed(message).isEmpty() && !wasExpected(message)) {
        const ::testing::TestInfo *running =
            ::testing::UnitTest::GetInstance()->current_test_info();
        if (running)
            ADD_FAILURE() << "Qt warned (" << context.category << "): " << message.toStdString();
        else
            ++g_outsideTests;
    }
    g_next(type, context, message);
}

} // namespace

bool isQtCategory(const char *category)
{
    return category &&
           (std::strcmp(category, "default") == 0 || std::strncmp(category, "qt.", 3) == 0);
}

QString whyQtWarningIsAllowed(const QString &message)
{
    for (const AllowedWarning &allowed : kAllowed) {
        if (message.startsWith(QLatin1String(allowed.startsWith)))
            return QString::fromUtf8(allowed.reason);
    }
    return {};
}

void failTestsOnQtWarnings()
{
    // The replaced handler is returned, so handle() can pass every message on. Call this once: a
    // second call would store handle() in g_next and make it call itself.
    g_next = qInstallMessageHandler(&handle);
}

ExpectedQtWarnings::ExpectedQtWarnings(const QStringList &expected)
{
    const std::lock_guard lock(g_expectedMutex);
    g_expected.clear();
    for (const QString &start : expected)
        g_expected.emplace_back(start, false);
}

ExpectedQtWarnings::~ExpectedQtWarnings()
{
    const std::lock_guard lock(g_expectedMutex);
    for (const auto &[start, came] : g_expected) {
        if (!came)
            ADD_FAILURE() << "Qt did not warn as expected: " << start.toStdString();
    }
    g_expected.clear();
}

QStringList ExpectedQtWarnings::ignoredClick()
{
    return {QStringLiteral("Mouse event \"MousePress\" not accepted"),
            QStringLiteral("Mouse event \"MouseRelease\" not accepted")};
}

int qtWarningsOutsideTests()
{
    return g_outsideTests;
}

} // namespace quillo::test
