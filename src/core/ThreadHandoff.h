#pragma once

// Marks a hand-over between threads that goes through Qt's thread pools.
// Qt's locks are futexes ThreadSanitizer cannot see, so without these marks everything handed
// over looks raced; in other builds they are nothing.

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void *addr);
extern "C" void __tsan_release(void *addr);
#endif

namespace quillo {

// Before handing over: what this thread wrote so far is seen by the thread that takes `tag`.
inline void handOver([[maybe_unused]] const void *tag) noexcept
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void *>(tag));
#endif
}

// First thing after taking over: sees what was written before the matching handOver.
inline void takeOver([[maybe_unused]] const void *tag) noexcept
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void *>(tag));
#endif
}

} // namespace quillo
