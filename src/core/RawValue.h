#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>

namespace quillo {

// One case of an enumeration that is stored or shown by a fixed raw string.
template <typename Enum> struct RawValueEntry {
    Enum value;
    const char *raw; // Latin-1
};

// The raw string of `value` in `table`; empty when the table lacks it.
template <typename Enum, std::size_t N>
QString rawValueIn(const std::array<RawValueEntry<Enum>, N> &table, Enum value)
{
    for (const RawValueEntry<Enum> &entry : table) {
        if (entry.value == value)
            return QString::fromLatin1(entry.raw);
    }
    return {};
}

// The case whose raw string is exactly `raw`; nothing for any other text.
template <typename Enum, std::size_t N>
std::optional<Enum> fromRawValueIn(const std::array<RawValueEntry<Enum>, N> &table, QStringView raw)
{
    for (const RawValueEntry<Enum> &entry : table) {
        if (raw == QLatin1String(entry.raw))
            return entry.value;
    }
    return std::nullopt;
}

// The cases of a table, in its order.
template <typename Enum, std::size_t N>
constexpr std::array<Enum, N> casesOf(const std::array<RawValueEntry<Enum>, N> &table)
{
    std::array<Enum, N> cases{};
    for (std::size_t i = 0; i < N; ++i)
        cases[i] = table[i].value;
    return cases;
}

} // namespace quillo
