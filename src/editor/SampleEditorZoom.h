#pragma once

#include "editor/EditorViewportMath.h"

#include <QObject>

#include <optional>

namespace quillo {

class SampleEditorLoader;
class SampleEditorPlayback;
class SampleEditorRecipe;
class SampleEditorSelection;
class SampleEditorSlices;
class SampleEditorTrim;
class SampleEditorViewport;

// The sample editor's zoom steps: by rungs around an anchor, onto a point or a slice and back
// (the way back kept by the viewport's zoom memory), and what the waveform draws at a width.
// Times are display seconds; widths are points. Owned by the editor's view model. GUI thread.
class SampleEditorZoom : public QObject
{
    Q_OBJECT

public:
    // A slice's zoom and the display time to centre.
    struct ZoomTarget {
        double zoom = 1;
        double centreSeconds = 0;
        friend bool operator==(const ZoomTarget &, const ZoomTarget &) = default;
    };
    // Where a zoom step keeps its anchor: `seconds` at `fraction` of the view.
    struct ZoomAnchor {
        double seconds = 0;
        double fraction = 0.5;
    };

    SampleEditorZoom(SampleEditorViewport &viewport, SampleEditorSelection &selection,
                     const SampleEditorRecipe &recipe, const SampleEditorLoader &loader,
                     const SampleEditorTrim &trim, const SampleEditorSlices &slices,
                     const SampleEditorPlayback &playback, QObject *parent = nullptr);

    // One power-of-two rung in (direction ≥ 1) or out (< 0), keeping the zoom anchor centred.
    void stepZoom(int direction, double width);
    // Zooms to a 0.1 s window around `focus` (else the view centre), or back to the zoom before
    // it; false without a file of positive duration or with width ≤ 0.
    bool toggleZoomToFocus(double width, std::optional<double> focus);
    // Zooms onto the selected slice (else the trim) or back; the display time the caller then
    // centres, none when nothing changed. `currentCentre` is remembered for the way back.
    std::optional<double> toggleSliceZoom(double currentCentre);
    // Shows the slice page and selects slice `index`; a remembered slice zoom moves onto it.
    void selectSliceKeepingZoom(int index);
    // The selected slice's middle, else the play cursor, else the view centre; fraction 0.5.
    ZoomAnchor zoomAnchor(double width) const;
    // The zoom at which slice `index` fills 90 % of the view, and its middle.
    std::optional<ZoomTarget> sliceZoomTarget(int index) const;
    // What the waveform draws at `width`: bins over the content, whether detail tiles are
    // needed, and the display-to-source frame mapping of the recipe.
    int geometryBins(double width) const;
    bool needsDetailTiles(double width) const;
    EditorViewportMath::FrameMapping frameMapping() const;

private:
    SampleEditorViewport &m_viewport;
    SampleEditorSelection &m_selection;
    const SampleEditorRecipe &m_recipe;
    const SampleEditorLoader &m_loader;
    const SampleEditorTrim &m_trim;
    const SampleEditorSlices &m_slices;
    const SampleEditorPlayback &m_playback;
};

} // namespace quillo
