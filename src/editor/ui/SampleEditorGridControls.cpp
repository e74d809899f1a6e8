/*
 * Builds the grid row and keeps its widgets in step with the stored grid settings and the model. A
 * user action writes a setting through the sheet and then emits gridSettingsChanged; the row
 * listens to that same signal, so refresh() reads the stored value back into the widgets. Whether
 * a grid shows is asked of the model each time and never kept here, which is why model signals
 * lead to refresh() too. The static helpers turn stored numbers into switch states, labels and
 * valid menu entries.
 */
#include "editor/ui/SampleEditorGridControls.h"

#include "design/Theme.h"
#include "design/components/LineText.h"
#include "design/components/M8Dropdown.h"
#include "design/components/M8LEDToggle.h"
#include "design/components/M8Slider.h"
#include "editor/ui/EditorReadouts.h"
#include "editor/ui/EditorResetPress.h"
#include "editor/ui/SampleEditorMIDILearn.h"
#include "editor/ui/SampleEditorSheet.h"

#include <QHBoxLayout>

#include <cmath>

namespace quillo {

namespace {

// Used both as the slider's step and as the rounding unit for what gets stored, so the two can't
// drift apart.
constexpr double kContrastStep = 0.05;

} // namespace

// The style holds functions instead of a finished font and colour, so both are looked up from the
// theme when they are called, not when the style is made.
LineText::Style SampleEditorGridControls::captionStyle()
{
    return {[] {
                QFont font = m8Typography().monoFont(9, QFont::Bold);
                font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
                return font;
            },
            [] { return m8Palette().ink2; }};
}

// The order matters at the end: refresh() dereferences the switch, density, contrast and readout
// widgets, so it and the signals that lead to it come after all four exist.
SampleEditorGridControls::SampleEditorGridControls(SampleEditorSheet &sheet, QWidget *parent)
    : QWidget(parent), m_sheet(sheet)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);

    m_switch = new M8LEDToggle(QStringLiteral("Grid"), this);
    m_switch->setPlateHeight(32);
    m_switch->setHelp(QStringLiteral(
        "Bars and beats over the waveform — at M8 LOOP's tempo, the detected one (LOOP?), or the "
        "one BARS and SIG make of the trim; Alt-click leaves it to the tempo again"));
    m_switch->setAccessibleDescription(QStringLiteral("Bars and beats over the waveform."));
    connect(m_switch, &M8LEDToggle::toggled, this, [this] { toggleGrid(); });
    new EditorResetPress(m_switch, [this] { resetGrid(); });
    row->addWidget(m_switch);

    // Entries carry the stored setting itself as their value, 0 to 8, the same range
    // densitySetting() lets through, so the current selection always matches an entry.
    M8MenuOptions options;
    for (int value = 0; value <= 8; ++value)
        options.append({value, densityLabel(value)});
    m_density = new M8Dropdown(options, densitySetting(sheet.viewSettings()),
                               QStringLiteral("Grid density"), this);
    m_density->setFixedWidth(88);
    connect(m_density, &M8Dropdown::selectionPicked, this, [this](const QVariant &value) {
        m_sheet.viewSettings().setLoopGridSetting(value.toInt());
        Q_EMIT m_sheet.gridSettingsChanged();
    });
    row->addWidget(m_density);

    auto *caption = new LineText(QStringLiteral("CONTRAST"), captionStyle(), this);
    row->addSpacing(8);
    row->addWidget(caption);

    m_contrast = new M8Slider(this);
    m_contrast->setRange(0, 1);
    m_contrast->setStep(kContrastStep);
    m_contrast->setAccessibilityLabel(QStringLiteral("Grid contrast, percent"));
    m_contrast->setShownScale(100);
    m_contrast->setFormat(EditorReadouts::percentLabel);
    m_contrast->setFixedWidth(96);
    connect(m_contrast, &M8Slider::valueProposed, this, [this](double value) {
        // Snaps to a whole number of steps before storing: 0.43 / 0.05 is 8.6, rounds to 9 and is
        // stored as 0.45, while 0.42 gives 8 steps and 0.40.
        m_sheet.viewSettings().setGridContrast(std::round(value / kContrastStep) * kContrastStep);
        Q_EMIT m_sheet.gridSettingsChanged();
    });
    connect(m_contrast, &M8Slider::resetRequested, this, [this] {
        m_sheet.viewSettings().setGridContrast(kDefaultContrast);
        Q_EMIT m_sheet.gridSettingsChanged();
    });
    row->addWidget(m_contrast);

    m_readout =
        new LineText(QString(),
                     {[] { return m8Typography().monoFont(9, QFont::Normal); },
                      [] { return m8Palette().ink2; }, Qt::ElideNone, false, Qt::AlignRight},
                     this);
    m_readout->setFixedWidth(34);
    row->addWidget(m_readout);

    sheet.midiLearn().dimWhileLearning(this);
    SampleEditorViewModel &vm = sheet.model();
    // A grid can appear or vanish without a click in this row, for instance when the trim, the
    // time signature or the loop evidence changes, so each of these sources runs the full refresh.
    connect(&sheet, &SampleEditorSheet::gridSettingsChanged, this,
            &SampleEditorGridControls::refresh);
    connect(&vm, &SampleEditorViewModel::processingChanged, this,
            &SampleEditorGridControls::refresh);
    connect(&vm, &SampleEditorViewModel::timeSignatureChanged, this,
            &SampleEditorGridControls::refresh);
    connect(&vm.loopGrid(), &SampleEditorLoopGrid::loopBarsChanged, this,
            &SampleEditorGridControls::refresh);
    connect(&vm.loopGrid(), &SampleEditorLoopGrid::loopEvidenceChanged, this,
            &SampleEditorGridControls::refresh);
    connect(&vm.loader(), &SampleEditorLoader::metadataChanged, this,
            &SampleEditorGridControls::refresh);
    refresh();
}

// Stored 0 takes the default branch, as does an unknown number, so a damaged setting falls back to
// automatic.
SampleEditorViewModel::GridSwitch SampleEditorGridControls::gridSwitch(int setting)
{
    switch (setting) {
    case 1:
        return SampleEditorViewModel::GridSwitch::on;
    case 2:
        return SampleEditorViewModel::GridSwitch::off;
    default:
        return SampleEditorViewModel::GridSwitch::automatic;
    }
}

// The value is cut, not rounded: 2.9 reads BEAT. From 3 on the divisor is a power of two, so 3
// gives 1 << 1, "1/2", and 8 gives 1 << 6, "1/64". Infinity and NaN become 0 before the cast to
// int, and whatever lies outside 1 to 8 reads AUTO.
QString SampleEditorGridControls::densityLabel(double value)
{
    const double n = std::isfinite(value) ? std::trunc(value) : 0;
    if (n == 1)
        return QStringLiteral("BAR");
    if (n == 2)
        return QStringLiteral("BEAT");
    if (n >= 3 && n <= 8)
        return QStringLiteral("1/%1").arg(1 << (static_cast<int>(n) - 2));
    return QStringLiteral("AUTO");
}

// Guards the dropdown against a stored number it has no entry for; the stored setting itself is
// left as it is.
int SampleEditorGridControls::densitySetting(const SampleEditorViewSettings &settings)
{
    const int stored = settings.loopGridSetting();
    return stored >= 0 && stored <= 8 ? stored : 0;
}

bool SampleEditorGridControls::gridShows(const SampleEditorSheet &sheet)
{
    // The model answers with a tempo only if there is a grid to draw under the given switch, so
    // having a value is the whole test; the tempo itself is not used here.
    return sheet.model().gridBPM(gridSwitch(sheet.viewSettings().gridSwitchSetting())).has_value();
}

// Decides from what shows, not from the stored switch. With automatic stored and a grid showing, a
// click stores 2 (off); with none showing it stores 1 (on). If the model has no tempo even with
// the switch on, the LED stays dark and the next click stores 1 again.
void SampleEditorGridControls::toggleGrid()
{
    m_sheet.viewSettings().setGridSwitchSetting(gridShows(m_sheet) ? 2 : 1);
    Q_EMIT m_sheet.gridSettingsChanged();
    refresh(); // the LED shows the grid, not the click
}

// 0 is the automatic setting, so the LED may end up on or off, depending on what the model finds.
void SampleEditorGridControls::resetGrid()
{
    m_sheet.viewSettings().setGridSwitchSetting(0);
    Q_EMIT m_sheet.gridSettingsChanged();
    refresh();
}

// Only reads settings and never stores any, so it can run after any signal and in any order.
// Without a grid the density and contrast controls stay usable, but their tooltips explain how to
// get one.
void SampleEditorGridControls::refresh()
{
    const SampleEditorViewSettings &settings = m_sheet.viewSettings();
    const bool shows = gridShows(m_sheet);
    m_switch->setOn(shows, true);
    m_density->setSelection(densitySetting(settings));
    m_density->setToolTip(shows ? kDensityHelp : kNoGridHint);
    m_contrast->setValue(settings.gridContrast());
    m_contrast->setToolTip(shows ? kContrastHelp : kNoGridHint);
    m_readout->setText(EditorReadouts::percentLabel(settings.gridContrast()));
}

} // namespace quillo
