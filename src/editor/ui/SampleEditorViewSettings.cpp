/*
 * Maps each setting to one key in QSettings. Nothing is cached, so a getter sees the latest stored
 * value. The setters write what they are given, without a range check or a signal, so callers have
 * to refresh their own views.
 */
#include "editor/ui/SampleEditorViewSettings.h"

#include "core/AppSettings.h"

#include <QSettings>

namespace quillo {

// A stored 0 and an absent key read the same.
double SampleEditorViewSettings::controlsHeightPreference() const
{
    return AppSettings::storedDouble(m_defaults, kControlsHeight).value_or(0);
}

void SampleEditorViewSettings::setControlsHeightPreference(double height)
{
    m_defaults.setValue(kControlsHeight, height);
}

// The fallback equals SampleEditorPreviewControls::kDefaultClickVolume but is a literal of its
// own, so change both together.
double SampleEditorViewSettings::clickVolume() const
{
    return AppSettings::storedDouble(m_defaults, kClickVolume).value_or(0.5);
}

void SampleEditorViewSettings::setClickVolume(double volume)
{
    m_defaults.setValue(kClickVolume, volume);
}

bool SampleEditorViewSettings::snapToZero() const
{
    return AppSettings::storedBool(m_defaults, kSnapToZero).value_or(false);
}

void SampleEditorViewSettings::setSnapToZero(bool on)
{
    m_defaults.setValue(kSnapToZero, on);
}

bool SampleEditorViewSettings::showSliceList() const
{
    return AppSettings::storedBool(m_defaults, kSliceList).value_or(false);
}

void SampleEditorViewSettings::setShowSliceList(bool on)
{
    m_defaults.setValue(kSliceList, on);
}

bool SampleEditorViewSettings::sliceListAudition() const
{
    return AppSettings::storedBool(m_defaults, kSliceListAudition).value_or(false);
}

void SampleEditorViewSettings::setSliceListAudition(bool on)
{
    m_defaults.setValue(kSliceListAudition, on);
}

// A raw number; the waveform row passes it through EditorColumns::gridLevel() before use.
int SampleEditorViewSettings::loopGridSetting() const
{
    return AppSettings::storedInt(m_defaults, kLoopGrid).value_or(0);
}

void SampleEditorViewSettings::setLoopGridSetting(int value)
{
    m_defaults.setValue(kLoopGrid, value);
}

int SampleEditorViewSettings::gridSwitchSetting() const
{
    return AppSettings::storedInt(m_defaults, kGridSwitch).value_or(0);
}

void SampleEditorViewSettings::setGridSwitchSetting(int value)
{
    m_defaults.setValue(kGridSwitch, value);
}

// Stored under kGridIntensity despite the method's name. Renaming the key would lose the values
// users have saved.
double SampleEditorViewSettings::gridContrast() const
{
    return AppSettings::storedDouble(m_defaults, kGridIntensity).value_or(0.4);
}

void SampleEditorViewSettings::setGridContrast(double value)
{
    m_defaults.setValue(kGridIntensity, value);
}

// The value for an absent key comes from AppSettings here, not from a fallback in this class.
bool SampleEditorViewSettings::ditherOnExport() const
{
    return AppSettings::storedDitherOnExport(m_defaults);
}

void SampleEditorViewSettings::setDitherOnExport(bool on)
{
    m_defaults.setValue(kDitherOnExport, on);
}

} // namespace quillo
