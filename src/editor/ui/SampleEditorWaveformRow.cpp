/*
 * Lays out the columns around the waveform and gathers the waveform's inputs from the sheet, its
 * model and the view settings. Changes on the sheet or of the page lead to
 * refreshWaveformInputs(), which builds a whole new set of inputs and never patches the old one.
 */
#include "editor/ui/SampleEditorWaveformRow.h"

#include "design/components/M8LEDButton.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/EditorColumnsMath.h"
#include "editor/ui/SampleEditorInputColumn.h"
#include "editor/ui/SampleEditorLevelColumn.h"
#include "editor/ui/SampleEditorLimiterPopover.h"
#include "editor/ui/SampleEditorMIDILearn.h"
#include "editor/ui/SampleEditorOutputColumn.h"
#include "editor/ui/SampleEditorSheet.h"
#include "editor/ui/waveform/SampleEditorWaveform.h"

#include <QHBoxLayout>

namespace quillo {

SampleEditorWaveformRow::SampleEditorWaveformRow(SampleEditorSheet &sheet, QWidget *parent)
    : QWidget(parent), m_sheet(sheet)
{
    setMinimumHeight(kMinimumHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 0);
    row->setSpacing(8);
    m_input = new SampleEditorInputColumn(sheet, this);
    row->addWidget(m_input);
    m_waveform = new SampleEditorWaveform(sheet.model(), this);
    m_waveform->setClock(sheet.clock());
    m_waveform->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The waveform alone has a stretch factor, so it takes the spare width.
    row->addWidget(m_waveform, 1);
    m_level = new SampleEditorLevelColumn(sheet, this);
    row->addWidget(m_level);
    m_output = new SampleEditorOutputColumn(sheet, this);
    row->addWidget(m_output);
    // Needs the limit button, so the output column has to be built first.
    m_popover = new SampleEditorLimiterPopover(sheet, m_output->limitButton());
    sheet.midiLearn().dimWhileLearning(m_waveform);

    // The slice tool, the SLICE page's threshold and the stored grid choices reach the waveform.
    for (auto changed :
         {&SampleEditorSheet::sliceModeChanged, &SampleEditorSheet::thresholdDBChanged,
          &SampleEditorSheet::gridSettingsChanged})
        connect(&sheet, changed, this, &SampleEditorWaveformRow::refreshWaveformInputs);
    // The page matters because the threshold is passed on the SLICE page only.
    connect(&sheet.model().selection(), &SampleEditorSelection::pageChanged, this,
            &SampleEditorWaveformRow::refreshWaveformInputs);
    refreshWaveformInputs();
}

// Mixes two kinds of input: plain values such as canStage are fixed until the next refresh, while
// the callbacks ask the sheet each time they run.
WaveformViewInputs SampleEditorWaveformRow::waveformInputs() const
{
    // The lambdas capture the sheet through this reference and not the row, so the sheet has to
    // outlive any use of the inputs.
    SampleEditorSheet &sheet = m_sheet;
    const SampleEditorViewSettings &settings = sheet.viewSettings();
    WaveformViewInputs inputs;
    inputs.sliceMode = sheet.sliceMode();
    inputs.stageSlice = [&sheet](int slice) { return sheet.stageSliceFromWaveform(slice); };
    inputs.canStage = sheet.canStage();
    inputs.listHasFocus = [&sheet] { return sheet.listHasFocus(); };
    inputs.setListHasFocus = [&sheet](bool focus) { sheet.setListHasFocus(focus); };
    inputs.keyFocus = [&sheet] { return sheet.keyFocus(); };
    inputs.gridSetting = EditorColumns::gridLevel(settings.loopGridSetting());
    inputs.gridSwitch = EditorColumns::gridSwitch(settings.gridSwitchSetting());
    // On other pages thresholdDB keeps the default that WaveformViewInputs gives it.
    if (sheet.model().selection().page() == SampleEditorSelection::EditorPage::slice)
        inputs.thresholdDB = sheet.thresholdDB();
    inputs.gridContrast = settings.gridContrast();
    inputs.removeTolerance = 6;
    inputs.magnetTolerance = 8;
    return inputs;
}

void SampleEditorWaveformRow::refreshWaveformInputs()
{
    m_waveform->setInputs(waveformInputs());
}

} // namespace quillo
