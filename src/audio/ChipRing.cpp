/*
 * Copies frames into circular slots between two short locked steps: the first takes the indices,
 * the last commits the frames by raising `write`. The reader leaves the new slots alone until
 * then, so the copying itself needs no lock. A flush that comes during the copy makes the writer
 * give up its block.
 */
#include "audio/ChipRing.h"

#include <algorithm>
#include <mutex>

namespace quillo {

ChipRing::ChipRing(int capacity, int channels)
    : m_capacity(capacity), m_channels(channels), m_left(size_t(capacity), 0.0f),
      m_right(size_t(capacity), 0.0f), m_positions(size_t(capacity), 0.0)
{}

int ChipRing::write(const ChipStreamBlock &block)
{
    Indices at;
    {
        const std::lock_guard lock(m_lock);
        at = m_indices;
    }
    if (block.epoch != at.epoch)
        return 0;
    const qint64 n = std::min<qint64>(block.frames, m_capacity - (at.write - at.read));
    for (qint64 i = 0; i < n; ++i) {
        const auto slot = size_t((at.write + i) % m_capacity);
        const float left = block.samples[size_t(i * block.channels)];
        m_left[slot] = left;
        m_right[slot] = block.channels == 2 ? block.samples[size_t(2 * i + 1)] : left;
        m_positions[slot] = block.position + double(i) / kRate;
    }
    const std::lock_guard lock(m_lock);
    // An epoch match alone would miss a flush that keeps the epoch yet lowers `write`, so the
    // flush count is compared too.
    if (m_indices.epoch != at.epoch || m_indices.flushes != at.flushes)
        return 0;
    m_indices.write += n;
    return int(n);
}

ChipRing::Indices ChipRing::flush(quint32 epoch)
{
    const std::lock_guard lock(m_lock);
    m_indices.epoch = epoch;
    m_indices.flushes += 1;
    // With 4096 frames buffered 220 stay, with 50 all 50 stay, and with none the fade length below
    // is still 1.
    const qint64 keep = std::min(m_indices.write - m_indices.read, kFadeKeep);
    m_indices.write = m_indices.read + keep;
    m_indices.end.reset();
    m_indices.fadeFrom = m_indices.read;
    m_indices.fadeLength = std::max<qint64>(keep, 1);
    return m_indices;
}

ChipRing::Indices ChipRing::indices() const
{
    const std::lock_guard lock(m_lock);
    return m_indices;
}

} // namespace quillo
