#pragma once

#include <exception>
#include <stop_token>
#include <utility>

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

// A token that fires as soon as either of two others does; lives on the stack of the work that
// waits on it.
class EitherStop
{
public:
    EitherStop(std::stop_token first, std::stop_token second)
        : m_first(std::move(first), Forward{&m_source}),
          m_second(std::move(second), Forward{&m_source})
    {}
    EitherStop(const EitherStop &) = delete;
    EitherStop &operator=(const EitherStop &) = delete;

    std::stop_token token() const { return m_source.get_token(); }

private:
    struct Forward {
        std::stop_source *source;
        void operator()() const { source->request_stop(); }
    };
    std::stop_source m_source;
    std::stop_callback<Forward> m_first;
    std::stop_callback<Forward> m_second;
};

} // namespace quillo
