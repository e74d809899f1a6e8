#pragma once

#include <stop_token>
#include <utility>

namespace quillo {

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
