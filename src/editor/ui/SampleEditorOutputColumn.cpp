/*
 * Lays out the output column in three rows and ties its fader, typed value and LIMIT button to the
 * editor's model. A gain, dragged or typed, goes through storeOutputGain into the recipe and is
 * wrapped in a view gesture. The widgets are not set from the input directly: processingChanged
 * calls refresh, which copies the recipe back into the readout, fader, meter options and button.
 * The meter and the readouts beside it take their levels straight from the playback.
 */
#include "editor/ui/SampleEditorOutputColumn.h"

#include "audio/SampleEditorTransport.h"
#include "design/components/M8Fader.h"
#include "design/components/M8FaderReadout.h"
#include "design/components/M8LEDButton.h"
#include "editor/SampleEditorPlayback.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/EditorColumnsMath.h"
#include "editor/ui/EditorMeterViews.h"
#include "editor/ui/EditorReadouts.h"
#include "editor/ui/SampleEditorMIDILearn.h"
#include "editor/ui/SampleEditorSheet.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace quillo {

namespace {

using Kind = SampleEditorViewModel::ResettableControl::Kind;

// Both the fader and the typed value end here, so this clamp is what keeps the recipe's gain
// within the limit on either side of 0, whatever range the widgets enforce.
void storeOutputGain(SampleEditorViewModel &vm, double db)
{
    vm.mutateProcessing([db](SampleProcessing &p) {
        p.gainDB = std::clamp(db, -EditorColumns::kGainLimitDB, EditorColumns::kGainLimitDB);
    });
}

SampleLevelMeter::Options outputMeterOptions(const SampleProcessing &p)
{
    // Built afresh from the recipe for the constructor and for every refresh. The lane count stays
    // 2 whether or not a compressor is set, while the compressing flag follows the recipe.
    SampleLevelMeter::Options options;
    options.ceilingDB = EditorColumns::meterCeilingDB(p);
    options.compressing = p.compressor.has_value();
    options.axis = SampleLevelMeter::Axis::vertical;
    options.reservedLanes = 2;
    return options;
}

} // namespace

// One tick every 6 dB, symmetric about 0: four above, four below and the zero itself, which is
// also the fader's origin.
const QList<double> SampleEditorOutputColumn::kTicks{24, 18, 12, 6, 0, -6, -12, -18, -24};

SampleEditorOutputColumn::SampleEditorOutputColumn(SampleEditorSheet &sheet, QWidget *parent)
    : QWidget(parent), m_sheet(sheet), m_vm(sheet.model())
{
    // The rows share one split: a left part of 70 and a gap of 4 leave 160 - 70 - 4 = 86 for the
    // peak, the meter and the loudness. Change one left width and the three rows no longer line
    // up.
    setFixedWidth(160);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 28);
    column->setSpacing(0);

    // OUT, then the true peak and RMS.
    // 26 high, taller when the readouts' two lines need it.
    auto *readoutRow = new QWidget(this);
    readoutRow->setMinimumHeight(26);
    auto *readouts = new QHBoxLayout(readoutRow);
    readouts->setContentsMargins(0, 0, 0, 0);
    readouts->setSpacing(4);
    m_readout = new M8FaderReadout(readoutRow);
    m_readout->setFixedWidth(70);
    m_readout->setCaption(QStringLiteral("OUT"));
    m_readout->setRange(-EditorColumns::kGainLimitDB, EditorColumns::kGainLimitDB);
    m_readout->setGrid(0.1);
    m_readout->setFormat(&EditorReadouts::signedDecibelText);
    m_readout->setAlignment(Qt::AlignTrailing);
    m_readout->setHelp(kReadoutHelp);
    connect(m_readout, &M8FaderReadout::valueTyped, this,
            &SampleEditorOutputColumn::setOutputGainTyped);
    readouts->addWidget(m_readout);
    m_peak = new SamplePeakReadout(
        m_vm.playback(), [this] { resetTruePeak(); }, readoutRow);
    readouts->addWidget(m_peak, 1);
    column->addWidget(readoutRow);

    // The fader with its scale beside the meter.
    auto *faderRow = new QHBoxLayout();
    faderRow->setContentsMargins(0, 0, 0, 0);
    faderRow->setSpacing(4);
    auto *faderFrame = new QWidget(this);
    faderFrame->setFixedWidth(70);
    auto *scaleAndFader = new QHBoxLayout(faderFrame);
    scaleAndFader->setContentsMargins(4, 8, 0, 22);
    scaleAndFader->setSpacing(4);
    auto *scale = new WaveformGainScale(faderFrame);
    scale->setFixedWidth(34);
    scaleAndFader->addWidget(scale);
    m_fader = new M8Fader(faderFrame);
    m_fader->setFixedWidth(32);
    m_fader->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    m_fader->setLabel(QStringLiteral("Output gain"));
    m_fader->setRange(-EditorColumns::kGainLimitDB, EditorColumns::kGainLimitDB);
    m_fader->setStep(0.1);
    m_fader->setCoarseStep(1.0);
    m_fader->setOrigin(0.0);
    m_fader->setTicks(kTicks);
    m_fader->setFormat(&EditorReadouts::signedDecibelText);
    m_fader->setPosition(&EditorColumns::gainFaderPosition);
    m_fader->setReading(&EditorColumns::faderGain);
    m_fader->setHelp(kFaderHelp);
    m_fader->setMidiID(QStringLiteral("output.gain"));
    // A drag sends many proposals between its begin and its end. The gesture opened here spans
    // them all, so each proposal only has to store its value.
    connect(m_fader, &M8Fader::editBegan, this, [this] { m_vm.beginViewGesture(); });
    connect(m_fader, &M8Fader::valueProposed, this,
            [this](double db) { storeOutputGain(m_vm, db); });
    connect(m_fader, &M8Fader::editEnded, this, [this] { m_vm.endViewGesture(); });
    connect(m_fader, &M8Fader::resetRequested, this, [this] { m_vm.reset({Kind::gain, 0}); });
    scaleAndFader->addWidget(m_fader);
    faderRow->addWidget(faderFrame);
    m_meter = new SampleLevelMeter(m_vm.playback(), outputMeterOptions(m_vm.processing()), this);
    m_meter->setClearClip([this] { clearOutputClip(); });
    faderRow->addWidget(m_meter, 1);
    column->addLayout(faderRow, 1);

    // LIMIT, then the loudness.
    auto *limitRow = new QHBoxLayout();
    limitRow->setContentsMargins(0, 0, 0, 0);
    limitRow->setSpacing(4);
    auto *limitFrame = new QWidget(this);
    limitFrame->setFixedWidth(70);
    auto *limitLayout = new QHBoxLayout(limitFrame);
    limitLayout->setContentsMargins(0, 0, 0, 0);
    m_limit = new M8LEDButton(QStringLiteral("Limit"), limitFrame);
    m_limit->setHelp(kLimitHelp);
    // The click opens or closes the limiter's panel and leaves the recipe's limit flag alone. The
    // button therefore shows two separate states: lit for the flag, open for the panel.
    connect(m_limit, &M8LEDButton::clicked, this, [this] { m_sheet.toggleLimiterPanelAnimated(); });
    limitLayout->addWidget(m_limit, 0, Qt::AlignRight | Qt::AlignTop);
    limitRow->addWidget(limitFrame, 0, Qt::AlignTop);
    m_loudness = new SampleLoudnessReadout(m_vm.playback(), this);
    limitRow->addWidget(m_loudness, 1, Qt::AlignTop);
    column->addLayout(limitRow);

    sheet.midiLearn().dimWhileLearning(m_peak);
    sheet.midiLearn().dimWhileLearning(m_meter);
    sheet.midiLearn().dimWhileLearning(m_loudness);
    connect(&m_vm, &SampleEditorViewModel::processingChanged, this,
            &SampleEditorOutputColumn::refresh);
    // The panel can open or close without any recipe change, so processingChanged alone would
    // leave the button's open state stale.
    connect(&sheet, &SampleEditorSheet::showLimiterChanged, this,
            &SampleEditorOutputColumn::refresh);
    // Neither signal has fired yet, so the first values are filled in by hand.
    refresh();
}

void SampleEditorOutputColumn::refresh()
{
    const SampleProcessing &p = m_vm.processing();
    m_readout->setValue(p.gainDB);
    m_fader->setValue(p.gainDB);
    m_meter->setOptions(outputMeterOptions(p));
    m_limit->setLit(p.limit);
    m_limit->setOpen(m_sheet.showLimiter(), m_sheet.limiterChangeEases());
}

void SampleEditorOutputColumn::setOutputGainTyped(double db)
{
    // A typed value arrives as a single signal, without the begin and end that the fader sends, so
    // the gesture is opened and closed around the one write.
    m_vm.beginViewGesture();
    storeOutputGain(m_vm, db);
    m_vm.endViewGesture();
}

void SampleEditorOutputColumn::resetTruePeak()
{
    // The model may have no transport, in which case there is no peak to reset and the call does
    // nothing.
    if (SampleEditorTransport *transport = m_vm.transport())
        transport->resetTruePeak();
}

void SampleEditorOutputColumn::clearOutputClip()
{
    // The count belongs to the playback, not to this column, so any other meter that reads it from
    // the same playback loses its clip mark as well.
    m_vm.playback().setClipCount(0);
}

} // namespace quillo
