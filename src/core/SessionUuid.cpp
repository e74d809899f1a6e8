#include "core/SessionUuid.h"

#include <atomic>
#include <cstdint>

namespace quillo {

QUuid sessionUuid()
{
    static const QUuid base = QUuid::createUuid();
    static std::atomic<std::uint64_t> counter{0};
    // The last eight bytes count up from the base's, below the two variant bits.
    constexpr std::uint64_t kVariantBits = std::uint64_t(3) << 62;
    std::uint64_t low = 0;
    for (int i = 0; i < 8; ++i)
        low = (low << 8) | base.data4[i];
    const std::uint64_t n = counter.fetch_add(1, std::memory_order_relaxed);
    low = (low & kVariantBits) | ((low + n) & ~kVariantBits);
    QUuid id = base;
    for (int i = 7; i >= 0; --i, low >>= 8)
        id.data4[i] = static_cast<uchar>(low);
    return id;
}

} // namespace quillo
