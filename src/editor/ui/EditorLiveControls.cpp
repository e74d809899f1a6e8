/*
 * Keeps the caption and value of the make-up control in step with the recipe and the playback.
 * Both setMakeup and the playback's dynamicsChanged signal end in present, which passes the
 * current state through shown. Nothing is presented on construction; the first call comes from one
 * of those two.
 */
#include "editor/ui/EditorLiveControls.h"

#include "editor/SampleEditorPlayback.h"
#include "editor/ui/EditorReadouts.h"

#include <cmath>

namespace quillo {

std::optional<float> SampleMakeupFollower::quantised(std::optional<float> value)
{
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    // 3.26 and 3.31 both become 3.3, which is what lets follow drop movements too small to see.
    return std::round(*value * 10.0f) / 10.0f;
}

SampleMakeupFollower::Shown SampleMakeupFollower::shown(std::optional<double> makeupDB,
                                                        std::optional<float> live, double fallback)
{
    if (makeupDB)
        return {*makeupDB, EditorReadouts::formatNumber("%+.1f", *makeupDB)};
    if (!live)
        return {fallback, QStringLiteral("AUTO")};
    return {double(*live), EditorReadouts::formatNumber("AUTO %+.1f", double(*live))};
}

SampleMakeupFollower::SampleMakeupFollower(SampleEditorPlayback &playback,
                                           std::function<void(const Shown &)> show, QObject *parent)
    : QObject(parent), m_playback(&playback), m_show(std::move(show))
{
    connect(&playback, &SampleEditorPlayback::dynamicsChanged, this, &SampleMakeupFollower::follow);
}

void SampleMakeupFollower::setMakeup(std::optional<double> makeupDB, double fallback)
{
    m_makeupDB = makeupDB;
    m_fallback = fallback;
    present();
}

void SampleMakeupFollower::follow()
{
    // The QPointer turns null when the playback is destroyed; the last live value then stays.
    if (!m_playback)
        return;
    const std::optional<float> live = quantised(m_playback->compressorMakeupDB());
    if (live == m_live)
        return;
    // Kept up to date under a manual make-up too, so that a change to AUTO shows the latest value
    // at once.
    m_live = live;
    present();
}

void SampleMakeupFollower::present()
{
    if (m_show)
        m_show(shown(m_makeupDB, m_live, m_fallback));
}

} // namespace quillo
