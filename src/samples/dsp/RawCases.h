#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace quillo {

// One case of an enumeration that is stored by a fixed raw string (the Qt-free form of
// core/RawValue.h for the records the kernels read).
template <typename Enum> struct RawCase {
    Enum value;
    std::string_view raw;
};

// The raw string of `value`; empty when the table lacks it.
template <typename Enum, std::size_t N>
constexpr std::string_view rawOf(const std::array<RawCase<Enum>, N> &table, Enum value)
{
    for (const RawCase<Enum> &entry : table) {
        if (entry.value == value)
            return entry.raw;
    }
    return {};
}

// The case whose raw string is exactly `raw`; nothing for any other text.
template <typename Enum, std::size_t N>
constexpr std::optional<Enum> caseOf(const std::array<RawCase<Enum>, N> &table,
                                     std::string_view raw)
{
    for (const RawCase<Enum> &entry : table) {
        if (entry.raw == raw)
            return entry.value;
    }
    return std::nullopt;
}

} // namespace quillo
