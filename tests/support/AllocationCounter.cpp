/*
 * Every replaced operator new fetches the definition it stands in front of once, adds one to a
 * tally of the calling thread, then passes its arguments on unchanged. The tally is never reset: a
 * counter remembers where it stood, so several counters can overlap.
 */
#include "support/AllocationCounter.h"

#include <cstdlib>
#include <dlfcn.h>
#include <new>

namespace {

// Thread-local, so the increments need no lock or atomic.
thread_local std::int64_t t_newCalls = 0;

// The next definition of `symbol` after this program: the sanitizer's or the C++ library's.
template <typename Function> Function next(const char *symbol)
{
    void *address = dlsym(RTLD_NEXT, symbol);
    // Without the original there is no way to allocate, so the program ends here.
    if (address == nullptr)
        std::abort();
    return reinterpret_cast<Function>(address);
}

using Plain = void *(*)(std::size_t);
using PlainNothrow = void *(*)(std::size_t, const std::nothrow_t &) noexcept;
using Aligned = void *(*)(std::size_t, std::align_val_t);
using AlignedNothrow = void *(*)(std::size_t, std::align_val_t, const std::nothrow_t &) noexcept;

} // namespace

namespace quillo::test {

// Takes the tally of the thread that makes the counter.
AllocationCounter::AllocationCounter() noexcept : m_start(t_newCalls)
{}

std::int64_t AllocationCounter::count() const noexcept
{
    // Call this on the thread that made the counter, as it reads the caller's tally: 7 at the
    // start and 10 now gives 3.
    return t_newCalls - m_start;
}

} // namespace quillo::test

void *operator new(std::size_t size)
{
    // dlsym needs the mangled name. Its "m" is unsigned long, which must be what std::size_t is on
    // the platform, or the lookup aborts.
    static const Plain original = next<Plain>("_Znwm");
    // Raised before the call, so an allocation that throws counts too.
    ++t_newCalls;
    return original(size);
}

void *operator new[](std::size_t size)
{
    static const Plain original = next<Plain>("_Znam");
    ++t_newCalls;
    return original(size);
}

void *operator new(std::size_t size, const std::nothrow_t &tag) noexcept
{
    static const PlainNothrow original = next<PlainNothrow>("_ZnwmRKSt9nothrow_t");
    ++t_newCalls;
    // A null result goes back to the caller as it is.
    return original(size, tag);
}

void *operator new[](std::size_t size, const std::nothrow_t &tag) noexcept
{
    static const PlainNothrow original = next<PlainNothrow>("_ZnamRKSt9nothrow_t");
    ++t_newCalls;
    return original(size, tag);
}

void *operator new(std::size_t size, std::align_val_t alignment)
{
    static const Aligned original = next<Aligned>("_ZnwmSt11align_val_t");
    ++t_newCalls;
    return original(size, alignment);
}

void *operator new[](std::size_t size, std::align_val_t alignment)
{
    static const Aligned original = next<Aligned>("_ZnamSt11align_val_t");
    ++t_newCalls;
    return original(size, alignment);
}

void *operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t &tag) noexcept
{
    static const AlignedNothrow original =
        next<AlignedNothrow>("_ZnwmSt11align_val_tRKSt9nothrow_t");
    ++t_newCalls;
    return original(size, alignment, tag);
}

void *operator new[](std::size_t size, std::align_val_t alignment,
                     const std::nothrow_t &tag) noexcept
{
    static const AlignedNothrow original =
        next<AlignedNothrow>("_ZnamSt11align_val_tRKSt9nothrow_t");
    ++t_newCalls;
    return original(size, alignment, tag);
}
