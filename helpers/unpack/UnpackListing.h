#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quillo::unpack {

// What quillo-unpack accepts at most: entries of one archive, bytes its headers declare in
// total, bytes of the listing it prints (the app reads no more), bytes of a disk image.
inline constexpr std::size_t kMaxEntries = 10'000;
inline constexpr std::uint64_t kMaxTotalBytes = std::uint64_t{1} << 30;
inline constexpr std::size_t kMaxListingBytes = 33'554'432;
inline constexpr std::size_t kMaxDiskBytes = 1'802'240;

inline constexpr const char *kTooLargeText = "THIS ARCHIVE IS TOO LARGE TO OPEN";
inline constexpr const char *kDamagedText = "THIS ARCHIVE IS DAMAGED";
inline constexpr const char *kNotDmsText = "NOT A DMS ARCHIVE";
inline constexpr const char *kCannotReadText = "COULD NOT READ THE ARCHIVE";
inline constexpr const char *kCannotWriteText = "COULD NOT WRITE THE UNPACKED FILES";

// The one failure of the program; its text is the last line of standard error.
class Failure : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Counts entries and their declared sizes; throws the too-large failure past either cap.
class Budget
{
public:
    void add(std::uint64_t declaredBytes);
    std::size_t entries() const { return m_entries; }

private:
    std::size_t m_entries = 0;
    std::uint64_t m_bytes = 0;
};

enum class EntryKind { File, Dir, Link, Unsupported };

// The JSON listing: {"entries":[{"kind":…,"path":<hex bytes>,"file":<n>},…]}.
class Listing
{
public:
    // `fileNumber` only for a file. Throws the too-large failure once the listing would pass
    // kMaxListingBytes.
    void add(EntryKind kind, std::string_view pathBytes, std::optional<unsigned> fileNumber);
    std::string json() const;

private:
    std::string m_items;
};

// Two lower-case hexadecimal digits per byte.
std::string hexBytes(std::string_view bytes);

} // namespace quillo::unpack
