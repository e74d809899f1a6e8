#pragma once

#include <QString>

namespace quillo {

// Debug output is off unless asked for: the command-line option `--verbose` turns on Quillo's
// own (the `quillo.*` categories); QT_LOGGING_RULES and QT_LOGGING_CONF still win over both.
namespace LoggingRules {

// Sets the rules for the command line: `--verbose` among the arguments turns Quillo's debug
// output on. Before the application object, so that they hold from its start.
void install(int argc, const char *const *argv);

} // namespace LoggingRules
} // namespace quillo
