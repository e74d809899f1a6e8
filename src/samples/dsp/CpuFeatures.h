#pragma once

namespace quillo {

// What the processor can run, asked once. Hot code picks its build by these at construction
// rather than through the loader's resolvers (GCC's target overloads), which run before the
// sanitizers' runtimes start and so crash under them.
inline bool cpuHasAvx2() noexcept
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

} // namespace quillo
