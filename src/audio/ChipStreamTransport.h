#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace quillo {

// How a chip stream reaches its helper program: command lines in, audio bytes out, the helper's
// standard error for messages, and an orderly end. Its one implementation runs a child process
// (ChipHelperTransport). Thread-safe as noted per call.
class ChipStreamTransport
{
public:
    virtual ~ChipStreamTransport() = default;

    // Any thread. Writes one line (ending in a line feed) in one write; errors, a closed or full
    // pipe and a gone helper drop the line.
    virtual void send(const QByteArray &line) = 0;
    // The stream's reader thread. Blocks until bytes of the helper's standard output arrive;
    // returns how many were stored in `into`, 0 once that output has ended.
    virtual qsizetype read(char *into, qsizetype capacity) = 0;
    // Any thread, after read() returned 0: waits briefly (at most half a second) for the helper's
    // standard error to end too, so that its last words are gathered.
    virtual void settleStandardError() = 0;
    // Any thread. The last non-empty line of the helper's standard error, if any.
    virtual std::optional<QString> stderrText() const = 0;
    // Any thread but the GUI thread (it can block for more than half a second): asks the helper
    // to quit, terminates it when it does not, and waits for its end. Safe to call again.
    virtual void shutdown() = 0;
};

} // namespace quillo
