/*
 * Lends the trim and slice snaps one lazily opened reader, and numbers requests so that late
 * results can be told from current ones.
 */
#include "editor/SampleEditorSnap.h"

#include <chrono>

namespace quillo {

SampleEditorSnap::SampleEditorSnap(QString sourcePath, Clock &clock, QObject *parent)
    : QObject(parent), m_sourcePath(std::move(sourcePath)), m_clock(clock)
{}

const std::shared_ptr<ZeroCrossingSnap::Reader> &SampleEditorSnap::reader()
{
    if (!m_reader)
        m_reader = std::make_shared<ZeroCrossingSnap::Reader>(m_sourcePath);
    return m_reader;
}

void SampleEditorSnap::showSnapHint(double displaySeconds)
{
    // A second hint at the same place still differs by its token, so the first one's timer cannot
    // clear it early.
    const Hint hint{displaySeconds, m_snapHint ? m_snapHint->token + 1 : 1};
    m_snapHint = hint;
    Q_EMIT snapHintChanged();
    m_clock.callAfter(
        std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(kHintSeconds)),
        this, [this, hint] {
            if (m_snapHint != hint)
                return;
            m_snapHint.reset();
            Q_EMIT snapHintChanged();
        });
}

void SampleEditorSnap::dropTrimSnaps()
{
    m_reader.reset();
    // Workers share the reader and may still finish; the raised generations make their results
    // stale.
    ++m_generation[kLowerLane];
    ++m_generation[kUpperLane];
}

} // namespace quillo
