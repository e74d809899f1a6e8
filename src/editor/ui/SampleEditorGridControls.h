#pragma once

#include "design/components/LineText.h"
#include "editor/SampleEditorViewModel.h"

#include <QWidget>

namespace quillo {

class M8Dropdown;
class M8LEDToggle;
class M8Slider;
class SampleEditorSheet;
class SampleEditorViewSettings;

// The grid row of the TRIM page: the Grid switch, whose LED shows whether a grid shows now and
// whose click stores the opposite state; the density dropdown; the CONTRAST caption, slider and
// readout. Every setting lives in the user defaults through the sheet, which tells the waveform
// of each change. Dimmed as a whole while MIDI learn is on. GUI thread.
class SampleEditorGridControls : public QWidget
{
public:
    static constexpr double kDefaultContrast = 0.4;
    static inline const QString kNoGridHint =
        QStringLiteral("No grid: switch GRID on, turn on M8 LOOP, or trim to a loop the editor "
                       "can read (LOOP?)");
    static inline const QString kDensityHelp =
        QStringLiteral("Grid density; AUTO follows the zoom");
    static inline const QString kContrastHelp =
        QStringLiteral("How strongly the grid lines show; Alt-click resets");

    explicit SampleEditorGridControls(SampleEditorSheet &sheet, QWidget *parent = nullptr);

    // A control's caption (CONTRAST, SIG): bold monospaced at half the base size, tracked 1,
    // ink2.
    static LineText::Style captionStyle();

    // The stored switch setting as a switch: 1 on, 2 off, anything else automatic.
    static SampleEditorViewModel::GridSwitch gridSwitch(int setting);
    // The density's label: "AUTO", "BAR", "BEAT", "1/2" … "1/64"; the value truncated.
    static QString densityLabel(double value);
    // The stored density, AUTO (0) for a value outside 0 … 8.
    static int densitySetting(const SampleEditorViewSettings &settings);
    // Whether a grid shows now under the stored switch.
    static bool gridShows(const SampleEditorSheet &sheet);

    // The switch's click: off when a grid shows, on when none does.
    void toggleGrid();
    // Alt-click on the switch: back to following the tempo.
    void resetGrid();

    M8LEDToggle *gridSwitchToggle() const { return m_switch; }
    M8Dropdown *densityDropdown() const { return m_density; }
    M8Slider *contrastSlider() const { return m_contrast; }
    LineText *contrastReadout() const { return m_readout; }

private:
    void refresh();

    SampleEditorSheet &m_sheet;
    M8LEDToggle *m_switch = nullptr;
    M8Dropdown *m_density = nullptr;
    M8Slider *m_contrast = nullptr;
    LineText *m_readout = nullptr;
};

} // namespace quillo
