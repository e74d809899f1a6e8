#include "UnpackListing.h"

namespace quillo::unpack {

void Budget::add(std::uint64_t declaredBytes)
{
    // m_bytes never passes kMaxTotalBytes, so the difference cannot wrap.
    if (++m_entries > kMaxEntries || declaredBytes > kMaxTotalBytes - m_bytes)
        throw Failure(kTooLargeText);
    m_bytes += declaredBytes;
}

std::string hexBytes(std::string_view bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        hex.push_back(digits[byte >> 4]);
        hex.push_back(digits[byte & 0x0F]);
    }
    return hex;
}

void Listing::add(EntryKind kind, std::string_view pathBytes, std::optional<unsigned> fileNumber)
{
    static constexpr std::string_view kinds[] = {"file", "dir", "link", "unsupported"};
    const std::string_view kindText = kinds[static_cast<int>(kind)];
    // An upper bound of the item and the frame around the items, checked before the text is
    // built, so a hostile path never makes a large string.
    const std::size_t itemBytes = kindText.size() + pathBytes.size() * 2 + 64;
    if (pathBytes.size() > kMaxListingBytes || m_items.size() + itemBytes > kMaxListingBytes)
        throw Failure(kTooLargeText);
    if (!m_items.empty())
        m_items += ',';
    m_items += "{\"kind\":\"";
    m_items += kindText;
    m_items += "\",\"path\":\"";
    m_items += hexBytes(pathBytes);
    m_items += '"';
    if (fileNumber) {
        m_items += ",\"file\":";
        m_items += std::to_string(*fileNumber);
    }
    m_items += '}';
}

std::string Listing::json() const
{
    return "{\"entries\":[" + m_items + "]}\n";
}

} // namespace quillo::unpack
