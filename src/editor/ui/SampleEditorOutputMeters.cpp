/*
 * Shows the live output levels and how much the compressor and the limiter take off, in one row of
 * the OUTPUT page. Playback signals drive it in two ways: each reduction readout refreshes its own
 * text, and the row calls feed to pass new readings to the level meter. Recipe changes come in
 * through the public refresh, which marks the stages in use and then feeds the meter too.
 * meterInputs holds the rules that turn a recipe and a playback into what the meter draws.
 */
#include "editor/ui/SampleEditorOutputMeters.h"

#include "design/Theme.h"
#include "design/components/LineText.h"
#include "editor/SampleEditorPlayback.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/EditorMeterViews.h"
#include "editor/ui/OutputPageRules.h"

#include <QFontMetricsF>
#include <QHBoxLayout>

#include <cmath>

namespace quillo {

namespace {

M8Theme::FontChoice reductionReadoutFontChoice()
{
    return m8Typography().monoFontChoice(9, QFont::Bold);
}

QFont reductionReadoutFont()
{
    // The spacing is part of the font, so the field width measured from it below includes one
    // extra pixel for each of the five characters of the widest value.
    QFont font = M8Theme::font(reductionReadoutFontChoice());
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    return font;
}

} // namespace

OutputReductionReadout::OutputReductionReadout(SampleEditorPlayback &playback, Stage stage,
                                               QWidget *parent)
    : QWidget(parent), m_playback(playback), m_stage(stage)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto *label =
        new LineText(stage == Stage::compressor ? QStringLiteral("COMP") : QStringLiteral("LIMIT"),
                     {reductionReadoutFont, [] { return m8Palette().ink3; }}, this);
    row->addWidget(label, 0, Qt::AlignVCenter);
    // The ink is a function that looks at m_active when it is called, so the readout needs no new
    // style when its stage goes on or off.
    m_value = new LineText(
        QString(),
        {reductionReadoutFont, [this] { return m_active ? m8Palette().ink0 : m8Palette().ink2; }},
        this);
    // A field as wide as the widest value keeps the row one width; the value sits at its right.
    auto *field = new QWidget(this);
    auto *fieldRow = new QHBoxLayout(field);
    fieldRow->setContentsMargins(0, 0, 0, 0);
    fieldRow->addStretch(1);
    fieldRow->addWidget(m_value);
    m_value->setParent(field);
    const QFontMetricsF metrics(reductionReadoutFont());
    field->setFixedWidth(
        static_cast<int>(std::ceil(metrics.horizontalAdvance(QStringLiteral("\u221288.8")))));
    row->addWidget(field, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setToolTip(stage == Stage::compressor ? kCompressorHelp : kLimiterHelp);
    connect(&playback, &SampleEditorPlayback::dynamicsChanged, this,
            &OutputReductionReadout::refresh);
    // The text depends on whether playback runs as well as on the reduction, so a start or stop
    // must renew it even when no new reduction is published.
    connect(&playback, &SampleEditorPlayback::isPlayingChanged, this,
            &OutputReductionReadout::refresh);
    refresh();
}

QString OutputReductionReadout::text() const
{
    return m_value->text();
}

void OutputReductionReadout::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    refresh();
    // The ink changes with m_active too, and refresh deals only with the text, so the repaint is
    // asked for here.
    m_value->update();
}

void OutputReductionReadout::refresh()
{
    // Each stage has its own optional reading. An empty one is passed on as it is, and
    // reductionText picks the wording from it together with the active and playing states.
    const std::optional<float> value = m_stage == Stage::compressor
                                           ? m_playback.compressorGainReductionDB()
                                           : m_playback.gainReductionDB();
    m_value->setText(OutputPageRules::reductionText(m_active, value, m_playback.isPlaying()));
}

SampleEditorOutputMeters::SampleEditorOutputMeters(SampleEditorViewModel &vm, QWidget *parent)
    : QWidget(parent), m_vm(vm)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_meter = new EditorOutputMeter(M8LevelMeter::Axis::horizontal, this);
    m_meter->setReservedLanes(2);
    m_meter->setFixedWidth(kMeterWidth);
    SampleEditorPlayback &playback = vm.playback();
    m_meter->setOnClearClip([&playback] { playback.setClipCount(0); });
    row->addWidget(m_meter, 0, Qt::AlignTop);
    m_compressor =
        new OutputReductionReadout(playback, OutputReductionReadout::Stage::compressor, this);
    m_limiter = new OutputReductionReadout(playback, OutputReductionReadout::Stage::limiter, this);
    row->addWidget(m_compressor, 0, Qt::AlignTop);
    row->addWidget(m_limiter, 0, Qt::AlignTop);
    row->addStretch(1);
    setFixedHeight(rowHeight());
    connect(&Theme::current(), &Theme::changed, this, [this] { setFixedHeight(rowHeight()); });

    // One loop can connect these only because the signals share a single member pointer type. A
    // signal with other arguments would need its own connect.
    for (const auto signal :
         {&SampleEditorPlayback::meterChanged, &SampleEditorPlayback::isPlayingChanged,
          &SampleEditorPlayback::dynamicsChanged, &SampleEditorPlayback::clipCountChanged})
        connect(&playback, signal, this, [this] { feed(true); });
    refresh(vm.processing());
}

int SampleEditorOutputMeters::rowHeight()
{
    // Rounded up so that the line is not cut: for a font size of 9, 1.2 * 9 + 18 = 28.8 gives a
    // height of 29.
    return static_cast<int>(std::ceil(1.2 * reductionReadoutFontChoice().size + 18));
}

M8LevelMeter::Inputs SampleEditorOutputMeters::meterInputs(const SampleProcessing &recipe,
                                                           const SampleEditorPlayback &playback)
{
    M8LevelMeter::Inputs inputs;
    inputs.axis = M8LevelMeter::Axis::horizontal;
    const bool playing = playback.isPlaying();
    // While stopped, the channels keep their default and the last levels held by the playback are
    // not shown.
    if (playing) {
        const SampleEditorMeter &meter = playback.meter();
        inputs.channels = {{meter.peakL, meter.rmsL}, {meter.peakR, meter.rmsR}};
    }
    inputs.ceilingDB = OutputPageRules::meterCeilingDB(recipe);
    // An empty lane differs from a missing one: the stage is in use but has nothing to show,
    // because playback is stopped or no reading exists.
    const auto lane = [playing](const std::optional<float> &reduction) {
        return playing && reduction ? std::optional<double>(*reduction) : std::nullopt;
    };
    // The compressor's lane comes first, then the limiter's, which depends on the ceiling being
    // set. With both in use, playing, a compressor reading of 3 and no limiter reading, the lanes
    // are {3, empty}; once stopped they are {empty, empty}. With neither in use, reductionsDB
    // stays unset.
    std::vector<std::optional<double>> lanes;
    if (recipe.compressor)
        lanes.push_back(lane(playback.compressorGainReductionDB()));
    if (inputs.ceilingDB)
        lanes.push_back(lane(playback.gainReductionDB()));
    if (!lanes.empty())
        inputs.reductionsDB = std::move(lanes);
    inputs.reservedLanes = 2;
    inputs.clipped = playback.clipCount() > 0;
    return inputs;
}

// The recipe passed must be the model's current one. The readouts follow the argument, but feed
// reads the recipe from the model again, and the two would disagree otherwise.
void SampleEditorOutputMeters::refresh(const SampleProcessing &recipe)
{
    m_compressor->setActive(recipe.compressor.has_value());
    m_limiter->setActive(recipe.limit);
    feed(false);
}

void SampleEditorOutputMeters::feed(bool reading)
{
    // A recipe change repaints the meter only when what it draws changed; every reading reaches
    // the ballistics.
    const M8LevelMeter::Inputs inputs = meterInputs(m_vm.processing(), m_vm.playback());
    // Each field is compared before its own setter runs. The axis and the reserved lanes are not
    // passed on here, as the constructor has already fixed them.
    const M8LevelMeter::Inputs &shown = m_meter->inputs();
    if (reading || inputs.channels != shown.channels)
        m_meter->setChannels(inputs.channels);
    m_meter->setCeilingDB(inputs.ceilingDB);
    if (inputs.reductionsDB != shown.reductionsDB)
        m_meter->setReductionsDB(inputs.reductionsDB);
    if (inputs.clipped != shown.clipped)
        m_meter->setClipped(inputs.clipped);
}

} // namespace quillo
