#pragma once

#include "audio/ChipStreamParser.h"
#include "core/SpinLock.h"

#include <QtGlobal>

#include <cstdint>
#include <optional>
#include <vector>

namespace quillo {

// The audio of one chip stream between its reader thread (the writer) and the chip output's
// render callback (the reader): left, right and the tune time of every frame. Storage is made
// once; only `indices` is locked. The writer fills slots at or beyond `write` and commits them by
// raising `write`; the reader uses slots below `write`. A flush (a jump) drops all but a short
// faded tail of what is buffered and admits only blocks of the new epoch.
class ChipRing
{
public:
    static constexpr int kRate = 44100;
    // Buffered frames a jump keeps and fades out (5 ms).
    static constexpr qint64 kFadeKeep = 220;

    struct Indices {
        // Running frame counts; the slot of frame k is k modulo capacity.
        qint64 read = 0;
        qint64 write = 0;
        // `write` when the end block was accepted.
        std::optional<qint64> end;
        // `read` at the last flush; frames from there on fade out over `fadeLength`.
        std::optional<qint64> fadeFrom;
        qint64 fadeLength = 0;
        quint32 epoch = 0;
        qint64 flushes = 0;
    };

    ChipRing(int capacity, int channels);

    int capacity() const { return m_capacity; }
    int channels() const { return m_channels; }

    // Reader thread. Stores as much of `block` as fits, unless its epoch is not the ring's (or
    // changes meanwhile); returns the frames stored.
    int write(const ChipStreamBlock &block);
    // GUI thread. Starts `epoch`; returns the indices after the flush.
    Indices flush(quint32 epoch);

    // Any thread: a copy of the indices.
    Indices indices() const;

    // Used under the rules above by the render callback (audio thread).
    SpinLock &lock() const { return m_lock; }
    Indices &lockedIndices() { return m_indices; }
    const float *left() const { return m_left.data(); }
    const float *right() const { return m_right.data(); }
    const double *positions() const { return m_positions.data(); }

private:
    const int m_capacity;
    const int m_channels;
    std::vector<float> m_left;
    std::vector<float> m_right;
    std::vector<double> m_positions;
    mutable SpinLock m_lock;
    Indices m_indices;
};

} // namespace quillo
