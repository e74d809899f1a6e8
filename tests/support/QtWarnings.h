#pragma once

#include <QString>
#include <QStringList>

namespace quillo::test {

// Whether `category` is Qt's own: its `qt.*` categories and the uncategorized messages of its
// classes (our code logs only in `quillo.*` categories).
bool isQtCategory(const char *category);

// The reason a warning of Qt's is allowed in the tests, or an empty text when it is not.
QString whyQtWarningIsAllowed(const QString &message);

// Installs the handler that fails the running test on a warning or critical message of Qt's
// own that is not allowed; every message is then printed as before. The tests' main calls it
// before the first test.
void failTestsOnQtWarnings();

// A test that makes Qt warn on purpose says so: while this lives, Qt's warnings that start with
// one of `expected` fail no test, and one of them that never came fails the running test when
// this goes. One at a time.
class ExpectedQtWarnings
{
public:
    explicit ExpectedQtWarnings(const QStringList &expected);
    ~ExpectedQtWarnings();
    ExpectedQtWarnings(const ExpectedQtWarnings &) = delete;
    ExpectedQtWarnings &operator=(const ExpectedQtWarnings &) = delete;

    // What QTest says of a click, press and release, that no widget took (a disabled one, or a
    // point outside what the widget answers to).
    static QStringList ignoredClick();
};

// The Qt warnings that failed no test because none was running (before the first test or
// after the last one).
int qtWarningsOutsideTests();

} // namespace quillo::test
