#pragma once

#include <cstdint>

namespace quillo::test {

// Counts the calls of the global operator new (every form) made by the calling thread since the
// counter was made. Linking this file replaces operator new in the test program by one that
// counts and then calls the operator new it replaced (the sanitizer's or the C++ library's), so
// operator delete stays matched. Other threads are not counted.
class AllocationCounter
{
public:
    AllocationCounter() noexcept;

    std::int64_t count() const noexcept;

private:
    std::int64_t m_start;
};

} // namespace quillo::test
