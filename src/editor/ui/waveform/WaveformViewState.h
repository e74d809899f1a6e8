#pragma once

#include "editor/EditorViewportMath.h"
#include "editor/FadeZoneKey.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/SampleEditorSheetTypes.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace quillo {

// What the sheet hands the waveform view: its slice tool, staging, focus bindings, the grid
// choices and the threshold line (SLICE page only).
struct WaveformViewInputs {
    SampleSliceMode sliceMode = SampleSliceMode::off;
    std::function<bool(int slice)> stageSlice = [](int) { return false; };
    bool canStage = false;
    std::function<bool()> listHasFocus = [] { return false; };
    std::function<void(bool)> setListHasFocus = [](bool) {};
    std::function<std::optional<EditorKeyFocus>()> keyFocus = [] {
        return std::optional<EditorKeyFocus>();
    };
    // None: the density follows the zoom.
    std::optional<EditorViewportMath::GridLevel> gridSetting;
    SampleEditorViewModel::GridSwitch gridSwitch = SampleEditorViewModel::GridSwitch::automatic;
    std::optional<double> thresholdDB;
    // Opacity of the tempo grid's lines ("m8EditorGridIntensity").
    double gridContrast = 0.4;
    double removeTolerance = 6;
    double magnetTolerance = 8;
};

// The waveform view's own state: gestures in progress, hover and the readout. The input side
// writes it, the drawing reads it.
struct WaveformViewState {
    struct Pinch {
        double zoom = 1;    // the model's zoom when the pinch began
        double seconds = 0; // the display time under the pinch's start point
        double fraction = 0;
    };
    struct AnchorRequest {
        double seconds = 0;  // a display time
        double fraction = 0; // where across the visible width it is to appear
        std::uint64_t token = 0;
        friend bool operator==(const AnchorRequest &, const AnchorRequest &) = default;
    };
    struct Readout {
        QString text;
        double x = 0; // drawn 8 pt right of x and 26 pt below y
        double y = 0;
        friend bool operator==(const Readout &, const Readout &) = default;
    };
    struct FadeDrag {
        bool bendsCurve = false;
        double startCurve = 0;
    };
    struct LaneDrag {
        EditorViewportMath::LaneHit target;
        double grabDelta = 0;
    };

    std::optional<Pinch> pinch;
    std::optional<AnchorRequest> anchorRequest;
    std::optional<Readout> readout;
    std::optional<FadeDrag> fadeDrag;
    std::optional<FadeZoneKey> draggedFade;
    std::optional<LaneDrag> laneDrag;
    std::optional<EditorViewportMath::LaneHit> hoveredLaneTag;
    // The time under the pointer relative to the trim start; writing it does not repaint.
    std::optional<double> hoverSeconds;
    SampleEditorViewModel::ContextTarget hoverTarget;
};

} // namespace quillo
