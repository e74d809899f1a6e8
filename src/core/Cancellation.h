#pragma once

#include <exception>
#include <stop_token>

namespace quillo {

// Thrown by blocking operations when their stop token has fired. Caught at the
// view-model boundary, where it becomes a cancelled outcome rather than an error.
class Cancelled : public std::exception
{
public:
    const char *what() const noexcept override { return "The operation was cancelled."; }
};

inline void throwIfStopped(const std::stop_token &stop)
{
    if (stop.stop_requested())
        throw Cancelled();
}

} // namespace quillo
