#pragma once

#include "midi/MIDISchedule.h"

#include <vector>

namespace quillo::test {

// Delayed calls kept in a list with their due times; advance() runs those that fall due.
class ManualMIDISchedule
{
public:
    MIDISchedule schedule()
    {
        return [this](double seconds, std::function<void()> call) {
            m_calls.push_back({m_now + seconds, std::move(call)});
        };
    }
    // Moves the clock on by `seconds`, running every call due by then in due order.
    void advance(double seconds)
    {
        const double until = m_now + seconds;
        for (;;) {
            auto next = m_calls.end();
            for (auto it = m_calls.begin(); it != m_calls.end(); ++it) {
                if (it->due <= until + 1e-9 && (next == m_calls.end() || it->due < next->due))
                    next = it;
            }
            if (next == m_calls.end())
                break;
            m_now = std::max(m_now, next->due);
            auto call = std::move(next->call);
            m_calls.erase(next);
            call();
        }
        m_now = until;
    }

private:
    struct Call {
        double due;
        std::function<void()> call;
    };
    double m_now = 0;
    std::vector<Call> m_calls;
};

} // namespace quillo::test
