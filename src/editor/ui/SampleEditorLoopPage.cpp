/*
 * Lays out the loop controls and keeps them in step with the view model. The page stores no loop
 * state: a click changes the recipe or the loop region in the model, and refresh() reads
 * everything back into the switch, the badge and the detection readout. Several model signals lead
 * to that one method, so it has to work whichever value changed and however often it runs. The
 * tempo and preview controls are given the sheet and are not touched by refresh().
 */
#include "editor/ui/SampleEditorLoopPage.h"

#include "design/components/M8Badge.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8KnobCluster.h"
#include "design/components/M8LEDToggle.h"
#include "design/components/M8Rule.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/EditorReadouts.h"
#include "editor/ui/EditorResetPress.h"
#include "editor/ui/LoopDetectionReadout.h"
#include "editor/ui/SampleEditorMIDILearn.h"
#include "editor/ui/SampleEditorSheet.h"
#include "editor/ui/SampleEditorTempoControls.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quillo {

SampleEditorLoopPage::SampleEditorLoopPage(SampleEditorSheet &sheet, QWidget *parent)
    : QWidget(parent), m_sheet(sheet), m_vm(sheet.model())
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(buildLoopRow());

    auto *tempoRow = new QWidget(this);
    auto *clusters = new QHBoxLayout(tempoRow);
    clusters->setContentsMargins(0, 0, 0, 0);
    clusters->setSpacing(8);
    auto *tempo = new M8KnobCluster(QStringLiteral("Tempo"), tempoRow);
    m_tempo = new SampleEditorTempoControls(sheet, tempo);
    tempo->addWidget(m_tempo);
    clusters->addWidget(tempo, 0, Qt::AlignTop);
    auto *preview = new M8KnobCluster(QStringLiteral("Preview"), tempoRow);
    m_preview = new SampleEditorPreviewControls(sheet, preview);
    preview->addWidget(m_preview);
    clusters->addWidget(preview, 0, Qt::AlignTop);
    // Takes up the spare width, so the two clusters stay together at the left.
    clusters->addStretch(1);
    column->addWidget(tempoRow);

    connect(&m_vm, &SampleEditorViewModel::processingChanged, this, &SampleEditorLoopPage::refresh);
    connect(&m_vm, &SampleEditorViewModel::timeSignatureChanged, this,
            &SampleEditorLoopPage::refresh);
    SampleEditorLoopGrid &grid = m_vm.loopGrid();
    // The loop deduces one type for the whole list, so a signal added here must belong to the same
    // class and have the same signature.
    for (const auto signal :
         {&SampleEditorLoopGrid::loopBarsChanged, &SampleEditorLoopGrid::loopEvidenceChanged,
          &SampleEditorLoopGrid::fileLoopIsPingPongChanged})
        connect(&grid, signal, this, &SampleEditorLoopPage::refresh);
    connect(&m_vm.loader(), &SampleEditorLoader::metadataChanged, this,
            &SampleEditorLoopPage::refresh);
    // Fills the controls for the first time; the connections above only report later changes.
    refresh();
}

QWidget *SampleEditorLoopPage::buildLoopRow()
{
    auto *bar = new QWidget(this);
    bar->setFixedHeight(32);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    m_m8Loop = new M8LEDToggle(QStringLiteral("M8 LOOP"), bar);
    m_m8Loop->setPlateHeight(32);
    m_m8Loop->setMidiID(QStringLiteral("loop.m8Loop"));
    m_m8Loop->setToolTip(kM8LoopHelp);
    m_m8Loop->setHelp(kM8LoopHelp);
    connect(m_m8Loop, &M8LEDToggle::toggled, this, &SampleEditorLoopPage::toggleM8Loop);
    new EditorResetPress(m_m8Loop, [this] {
        // During MIDI learn the press may be picking the switch as a target, so the loop is left
        // as it is.
        if (!m_sheet.midiLearn().learning())
            m_vm.reset({SampleEditorViewModel::ResettableControl::Kind::loop, 0});
    });
    row->addWidget(m_m8Loop);

    // The badge and its Clear button share one container, so refresh() hides or shows both with a
    // single call.
    m_sampleLoop = new QWidget(bar);
    auto *readout = new QHBoxLayout(m_sampleLoop);
    readout->setContentsMargins(0, 0, 0, 0);
    readout->setSpacing(8);
    m_sampleLoopBadge = new M8Badge(QString(), M8Tone::neutral, true, m_sampleLoop);
    m_sampleLoopBadge->setToolTip(kSampleLoopHelp);
    readout->addWidget(m_sampleLoopBadge);
    m_clearLoop =
        new M8GhostButton(QStringLiteral("Clear"), QString(), M8ButtonSize::sm, m_sampleLoop);
    m_clearLoop->setToolTip(QStringLiteral("Remove the loop — the sample plays once"));
    connect(m_clearLoop, &M8GhostButton::clicked, this, &SampleEditorLoopPage::clearSampleLoop);
    readout->addWidget(m_clearLoop);
    row->addWidget(m_sampleLoop);

    row->addWidget(new M8Rule(Qt::Vertical, bar));
    m_detection = new LoopDetectionReadout(bar);
    // The stretch factor gives the detection readout the width the other items leave.
    row->addWidget(m_detection, 1);
    return bar;
}

QString SampleEditorLoopPage::sampleLoopText(const SampleLoopRegion &region, bool pingPong)
{
    // Times are in seconds with three decimals: a region from 0.1234 to 2 reads "Loop 0.123–2.000
    // s".
    QString text = QStringLiteral("Loop ") + EditorReadouts::formatNumber("%.3f", region.start) +
                   QChar(0x2013) + EditorReadouts::formatNumber("%.3f", region.end) +
                   QStringLiteral(" s");
    if (pingPong)
        text += QStringLiteral(" · ping-pong plays forward");
    return text;
}

void SampleEditorLoopPage::toggleM8Loop(bool on)
{
    m_vm.mutateProcessing([on](SampleProcessing &recipe) { recipe.loopWholeSample = on; });
    // One way only: switching M8 LOOP off leaves preview looping as it was.
    if (on)
        m_vm.setLoopPlayback(true);
    // Sets the switch from the recipe again, so it shows what the model holds and not merely what
    // was clicked.
    refresh();
}

void SampleEditorLoopPage::clearSampleLoop()
{
    // No refresh here: the readout disappears when a model signal runs refresh() and the region is
    // gone.
    m_vm.clearLoopRegion();
}

void SampleEditorLoopPage::learningChanged()
{
    m_preview->refresh();
}

void SampleEditorLoopPage::refresh()
{
    const SampleProcessing &recipe = m_vm.processing();
    m_m8Loop->setOn(recipe.loopWholeSample, true);
    // The region is optional and may be read only when present. Without one the badge keeps its
    // old text, which goes unseen because the container is hidden just below.
    if (recipe.loopRegion)
        m_sampleLoopBadge->setText(sampleLoopText(*recipe.loopRegion, m_vm.fileLoopIsPingPong()));
    m_sampleLoop->setVisible(recipe.loopRegion.has_value());
    m_detection->setReadout(m_vm.loopSuggestion(), m_vm.loopBars(), m_vm.loopSeamReadout());
}

} // namespace quillo
