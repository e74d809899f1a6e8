#pragma once

#include "editor/SampleEditorResettableControl.h"
#include "samples/dsp/SampleProcessing.h"
#include "samples/dsp/TapeLoFi.h"

#include <QObject>

#include <functional>
#include <optional>

namespace quillo {

class SampleEditorEditPath;
class SampleEditorLoader;
class SampleEditorRecipe;

// The sample editor's levels and dynamics: input and output gain, normalizing, the limiter, the
// compressor and the tape, each switched off and on again with the settings it had. Edits go
// through the editor's edit path. Owned by the editor's view model. GUI thread.
class SampleEditorDynamics : public QObject
{
    Q_OBJECT

public:
    SampleEditorDynamics(SampleEditorEditPath &edits, const SampleEditorRecipe &recipe,
                         const SampleEditorLoader &loader, QObject *parent = nullptr);

    // The settings a switched-off compressor or tape had; a switch back on takes them.
    const std::optional<CompressorSettings> &lastCompressor() const { return m_lastCompressor; }
    const std::optional<TapeSettings> &lastTape() const { return m_lastTape; }

    void setGainDB(double db);
    void setInputGainDB(double db);
    void setNormalize(bool on);
    void setLimit(bool on);
    void setLimiterCeilingDB(double db, double lowest, double highest);
    void setLimiterReleaseMS(double ms, double lowest, double highest);
    void setLimiterAutoRelease();
    void setLimiterStyle(LimiterStyle style);
    // Change the compressor or tape; nothing while it is off.
    void editCompressor(const std::function<void(CompressorSettings &)> &change);
    void editTape(const std::function<void(TapeSettings &)> &change);
    void setCompressorThresholdDB(double db);
    void setCompressorRatio(double ratio);
    void setCompressorAttackMS(double ms);
    void setCompressorReleaseMS(double ms);
    void setCompressorKneeDB(double db);
    void setCompressorMakeupDB(std::optional<double> db);
    void setCompressorHoldMS(std::optional<double> ms);
    void setCompressorSidechainHPFHz(std::optional<double> hz);
    void setCompressorMix(double mix);
    void setCompressorBusRelease(CompressorBusRelease release);
    void setCompressorStyle(CompressorStyle style);
    void setTapeDriveDB(double db);
    void setTapeTone(double tone);
    void setTapeMix(double mix);
    void setTapeSpeed(TapeSpeed speed);
    void setTapeBiasDB(double db);
    void setTapeMode(TapeMode mode);
    void setTapeWowFlutter(double amount);
    void setTapeHiss(double amount);
    void setTapeDropouts(double amount);
    void setCompressorEnabled(bool on);
    void setTapeEnabled(bool on);
    TapeLoopStatus tapeLoopStatus() const;

    // Resets `control` when it is one of the levels' or dynamics'; whether it was.
    bool reset(SampleEditorResettableControl control);

private:
    SampleEditorEditPath &m_edits;
    const SampleEditorRecipe &m_recipe;
    const SampleEditorLoader &m_loader;
    std::optional<CompressorSettings> m_lastCompressor;
    std::optional<TapeSettings> m_lastTape;
};

} // namespace quillo
