#pragma once

#include <QWidget>

#include <optional>

class QHBoxLayout;

namespace quillo {

class LineText;
class M8Announcement;
class M8GhostButton;
class M8IconButton;
class M8Knob;
class M8KnobCluster;
class M8LEDToggle;
class M8Segmented;
class SampleEditorSheet;
class SampleEditorSliceControls;
class SampleEditorSliceList;
class SampleEditorViewModel;

// The SLICE page: the marker bar (marker tool, CLEAR, Snap to zero, the slice list switch and
// the count), the Markers cluster (Even with APPLY, Threshold) beside the selected slice's
// cluster; and the slice list, a panel of its own below the page panel. Keeps the sheet's
// marker settings (the even count and the onset threshold) for the sheet's life. Built once per
// sheet; follows the model's signals and writes through the model. GUI thread.
class SampleEditorSlicePage : public QWidget
{
public:
    // The list switch and the panel show from this many markers on.
    static constexpr int kListMinimumSlices = 3;

    explicit SampleEditorSlicePage(SampleEditorSheet &sheet, QWidget *parent = nullptr);

    // "12 / 128": the markers and the limit.
    static QString sliceCountText(int count);
    // What APPLY or a Threshold step tells once its markers are in: "8 slices", "No slices".
    static QString sliceCountSentence(int count);

    int evenCount() const;
    // The Even knob's change: the count truncated toward zero.
    void setEvenCount(double value);
    void resetEvenCount();
    // APPLY: that many equal slices.
    void applyEvenSlices();
    double thresholdDB() const;
    // The Threshold knob's change: stores it and re-slices at the onsets reaching it.
    void setThreshold(double db);
    void resetThreshold();
    void clearSlices();
    void toggleSliceList();
    // MIDI learn went on or off: Threshold is enabled while learning even without onsets.
    void learningChanged() { refresh(); }

    M8Segmented *markerTool() const { return m_tool; }
    M8GhostButton *clearButton() const { return m_clear; }
    M8LEDToggle *snapSwitch() const { return m_snap; }
    M8IconButton *listSwitch() const { return m_listSwitch; }
    LineText *countText() const { return m_count; }
    // Told as it shows.
    M8Announcement *countTold() const { return m_countTold; }
    M8Knob *evenKnob() const { return m_even; }
    M8GhostButton *applyButton() const { return m_apply; }
    M8Knob *thresholdKnob() const { return m_threshold; }
    // The selected slice's cluster, or the "No slice selected" one.
    M8KnobCluster *sliceCluster() const { return m_sliceCluster; }
    // The selected slice's controls; nullptr while no slice is selected.
    SampleEditorSliceControls *selectedSliceControls() const { return m_selectedControls; }
    SampleEditorSliceList *sliceList() const { return m_list; }

private:
    QWidget *buildMarkerBar();
    QWidget *buildMarkersCluster();
    void refresh();
    void refreshSliceCluster();
    void refreshSnapHelp();
    // The slice count told once the set of markers just asked for is in.
    void tellCountWhenLanded();
    // The count a Threshold change starts from, kept until it is told: the same count is not.
    void noteCountBeforeThreshold();
    void tellCount();

    SampleEditorSheet &m_sheet;
    SampleEditorViewModel &m_vm;

    M8Segmented *m_tool = nullptr;
    M8GhostButton *m_clear = nullptr;
    M8LEDToggle *m_snap = nullptr;
    M8IconButton *m_listSwitch = nullptr;
    LineText *m_count = nullptr;
    M8Announcement *m_countTold = nullptr;
    bool m_tellOnLanding = false;
    std::optional<std::size_t> m_countBeforeThreshold;
    bool m_thresholdGesture = false;
    M8Knob *m_even = nullptr;
    M8GhostButton *m_apply = nullptr;
    M8Knob *m_threshold = nullptr;
    QHBoxLayout *m_clusterRow = nullptr;
    M8KnobCluster *m_sliceCluster = nullptr;
    SampleEditorSliceControls *m_selectedControls = nullptr;
    std::optional<int> m_shownSlice;
    SampleEditorSliceList *m_list = nullptr;
};

} // namespace quillo
