#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quillo {

// Feeds the fields of a record into one 64-bit FNV-1a hash, consistent with the records'
// equality: a double by its bit pattern with -0 as +0, a bool as one byte, an optional as 1 and
// its value or 0 alone, a list and a text as their count and then their elements. The values
// serve in-memory sets only and are never stored. Any thread.
class RecordHasher
{
public:
    void addBytes(const void *data, std::size_t count)
    {
        const auto *bytes = static_cast<const unsigned char *>(data);
        for (std::size_t i = 0; i < count; ++i) {
            m_state ^= bytes[i];
            m_state *= 0x100000001b3ULL;
        }
    }

    void add(std::uint64_t value) { addBytes(&value, sizeof value); }
    void add(std::int64_t value) { add(static_cast<std::uint64_t>(value)); }
    void add(std::uint32_t value) { add(static_cast<std::uint64_t>(value)); }
    void add(bool value)
    {
        const unsigned char byte = value ? 1 : 0;
        addBytes(&byte, 1);
    }
    void add(double value)
    {
        if (value == 0.0)
            value = 0.0;
        add(std::bit_cast<std::uint64_t>(value));
    }
    void add(std::string_view text)
    {
        add(static_cast<std::uint64_t>(text.size()));
        addBytes(text.data(), text.size());
    }
    void add(const std::vector<std::uint8_t> &bytes)
    {
        add(static_cast<std::uint64_t>(bytes.size()));
        addBytes(bytes.data(), bytes.size());
    }
    template <typename T> void add(const std::optional<T> &value)
    {
        add(value.has_value());
        if (value)
            add(*value);
    }

    std::uint64_t value() const { return m_state; }

private:
    std::uint64_t m_state = 0xcbf29ce484222325ULL;
};

} // namespace quillo
