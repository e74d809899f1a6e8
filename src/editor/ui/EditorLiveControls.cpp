#include "editor/ui/EditorLiveControls.h"

#include "editor/SampleEditorEffectMeters.h"
#include "editor/SampleEditorPlayback.h"
#include "editor/ui/EditorReadouts.h"

#include <cmath>

namespace quillo {

EffectSlotLevel::EffectSlotLevel(SampleEditorEffectMeters &meters, int slot, const Side &side,
                                 QWidget *parent)
    : M8LevelDot(side, parent), m_meters(&meters), m_slot(slot)
{
    for (auto signal :
         {&SampleEditorEffectMeters::levelsChanged, &SampleEditorEffectMeters::clipsChanged,
          &SampleEditorEffectMeters::availableChanged})
        connect(&meters, signal, this, &EffectSlotLevel::refresh);
    connect(this, &M8LevelDot::clicked, this, [this] {
        if (m_meters)
            m_meters->clearClip(m_slot);
    });
    refresh();
}

void EffectSlotLevel::setSlot(int slot)
{
    m_slot = slot;
    refresh();
}

void EffectSlotLevel::refresh()
{
    if (!m_meters)
        return;
    const bool input = side().kind == Side::Kind::input;
    const auto &levels = m_meters->levels();
    std::optional<float> peak;
    if (m_slot >= 0 && m_slot < int(levels.size()) && levels[std::size_t(m_slot)]) {
        const SampleEditorEffectMeters::Levels &slotLevels = *levels[std::size_t(m_slot)];
        peak = input ? slotLevels.inputPeakDB : slotLevels.outputPeakDB;
    }
    setPeakDB(peak);
    const std::set<int> &clipped = input ? m_meters->inputClipped() : m_meters->outputClipped();
    setLatched(clipped.count(m_slot) > 0);
    setAvailable(m_meters->available());
}

std::optional<float> SampleMakeupFollower::quantised(std::optional<float> value)
{
    if (!value || !std::isfinite(*value))
        return std::nullopt;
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
    if (!m_playback)
        return;
    const std::optional<float> live = quantised(m_playback->compressorMakeupDB());
    if (live == m_live)
        return;
    m_live = live;
    present();
}

void SampleMakeupFollower::present()
{
    if (m_show)
        m_show(shown(m_makeupDB, m_live, m_fallback));
}

} // namespace quillo
