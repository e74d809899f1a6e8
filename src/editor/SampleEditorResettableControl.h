#pragma once

namespace quillo {

// A control of the sample editor the user can reset to its default; `index` names the slice or
// effect slot of the first ten kinds.
struct SampleEditorResettableControl {
    enum class Kind {
        sliceGain,
        sliceFadeIn,
        sliceFadeOut,
        sliceFadeInCurve,
        sliceFadeOutCurve,
        sliceReverse,
        sliceNormalize,
        slice,
        fxIn,
        fxOut,
        gain,
        inputGain,
        limiterCeiling,
        limiterRelease,
        compressorThreshold,
        compressorRatio,
        compressorAttack,
        compressorRelease,
        compressorKnee,
        compressorMakeup,
        compressorStyle,
        compressorBusRelease,
        compressorHold,
        compressorSidechainHPF,
        compressorMix,
        tapeDrive,
        tapeBias,
        tapeTone,
        tapeMix,
        tapeSpeed,
        tapeMode,
        tapeWowFlutter,
        tapeHiss,
        tapeDropouts,
        limiterStyle,
        trimStart,
        trimEnd,
        fadeIn,
        fadeOut,
        normalize,
        reverse,
        zoom,
        loop,
        limit,
        fadeInCurve,
        fadeOutCurve
    };
    Kind kind = Kind::gain;
    int index = 0;
    friend bool operator==(const SampleEditorResettableControl &,
                           const SampleEditorResettableControl &) = default;
};

} // namespace quillo
