#include "app/LoggingRules.h"

#include <QLoggingCategory>

#include <cstring>

namespace quillo::LoggingRules {

namespace {

QString rules(bool verbose)
{
    QString rules = QStringLiteral("*.debug=false");
    if (verbose)
        rules += QStringLiteral("\nquillo.*.debug=true");
    return rules;
}

bool verboseRequested(int argc, const char *const *argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--verbose") == 0)
            return true;
    }
    return false;
}

} // namespace

void install(int argc, const char *const *argv)
{
    // Rules set here come before QT_LOGGING_CONF and QT_LOGGING_RULES, which Qt applies last.
    QLoggingCategory::setFilterRules(rules(verboseRequested(argc, argv)));
}

} // namespace quillo::LoggingRules
