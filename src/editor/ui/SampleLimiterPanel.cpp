/*
 * Draws the limiter panel and connects its controls to the owner's actions. Data runs two ways:
 * the ceiling, release and style arrive through setShown(), while user changes leave through the
 * Actions callbacks, with onBegin and onEnd around a ceiling or release gesture. The live meters
 * bypass the owner, listening to the playback's signals and repainting only when what they show
 * has changed. The playback is held weakly, so the meters fall back to empty readings once it is
 * gone.
 */
#include "editor/ui/SampleLimiterPanel.h"

#include "design/Decoration.h"
#include "design/Theme.h"
#include "design/components/M8Fader.h"
#include "design/components/M8FaderReadout.h"
#include "design/components/M8Knob.h"
#include "design/components/M8Segmented.h"
#include "editor/SampleEditorPlayback.h"
#include "editor/ui/SampleEditorLevelColumn.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quillo {

namespace {

// Shared by the scale's labels and the fader's ticks, so the two always name the same levels. Keep
// them whole numbers, since the label casts to int and -4.5 would read as 4 with a minus sign.
constexpr double kLimiterTicks[] = {0, -3, -6, -9, -12};

QFont limiterPanelFont(double base)
{
    return m8Typography().monoFont(base, QFont::Bold);
}

// The ceiling's dB labels beside its fader, on the panel's one scale.
class LimiterScale : public QWidget
{
public:
    explicit LimiterScale(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The fader says its value.
        markAsDecoration(*this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setFont(limiterPanelFont(9));
        painter.setPen(m8Palette().ink1);
        const double h = height();
        for (const double level : kLimiterTicks) {
            // Keeps the label's centre 6 pixels from either end so the text for the outermost
            // levels is not cut off: at a height of 156 the centre stays between 6 and 150. Unlike
            // std::clamp, nested min and max stay defined when the height is below 12 and the
            // bounds cross.
            const double y =
                std::min(std::max(h * EditorColumns::limiterScaleFraction(level), 6.0), h - 6);
            // QString::number writes an ASCII hyphen, which is swapped for a true minus sign.
            const QString label =
                level == 0 ? QStringLiteral("0")
                           : QString::number(int(level)).replace(QLatin1Char('-'), QChar(0x2212));
            painter.drawText(QRectF(0, y - 8, width() - 2, 16), Qt::AlignRight | Qt::AlignVCenter,
                             label);
        }
    }
};

// "OUT" and "GR", each centred under its bar (66 is the scale, the fader and two gaps).
class LimiterLegend : public QWidget
{
public:
    explicit LimiterLegend(QWidget *parent) : QWidget(parent)
    {
        // The width is the 66 pixels before the bars plus the bars' own 40.
        setFixedSize(106, int(std::ceil(QFontMetricsF(limiterPanelFont(9)).height())));
        // The bars above it are named for what they show.
        markAsDecoration(*this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setFont(limiterPanelFont(9));
        painter.setPen(m8Palette().ink2);
        const auto centred = [&](double centre, const QString &text) {
            painter.drawText(QRectF(centre - 20, 0, 40, height()), Qt::AlignCenter, text);
        };
        // The bars widget starts at 66 and its output bar is 16 wide, so the centre is 74. The
        // reduction bar starts 24 in, past that bar and an 8 pixel gap, which puts its centre at
        // 98. These offsets must follow any change to the bars' geometry or the row's spacing.
        centred(66 + 8, QStringLiteral("OUT"));
        centred(66 + 16 + 8 + 8, QStringLiteral("GR"));
    }
};

// A caption such as "LIMITER" or "GR".
QLabel *limiterCaption(const QString &text, const QColor &colour, QWidget *parent)
{
    auto *label = new SampleEditorSectionCaption(text, parent);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, colour);
    label->setPalette(colours);
    return label;
}

// The pixels a bar's move can change: the rows between its old and new ends, a pixel beyond
// each, as a fill rounds its edges to pixels.
QRegion barChange(const std::optional<QRectF> &was, const std::optional<QRectF> &now)
{
    if (was == now)
        return {};
    // The XOR keeps the pixels covered by just one of the two rectangles. If a bar's top rises
    // from y 100 to 90 with its other edges unchanged, rows 90 to 99 remain, and the widening
    // below makes them 89 to 100. A missing bar counts as an empty rectangle, so one that appears
    // or vanishes marks its whole area.
    const QRegion moved = QRegion(was ? was->toAlignedRect() : QRect())
                              .xored(QRegion(now ? now->toAlignedRect() : QRect()));
    QRegion change;
    for (const QRect &band : moved)
        change += band.adjusted(0, -1, 0, 1);
    return change;
}

// The rows the ceiling line at `y` can touch.
QRect ceilingLineRows(double y)
{
    // Spans the output bar's 16 pixels only, as the line is drawn across that bar alone. Rounding
    // outward covers a fractional position: y 50 gives 48.5 to 51.5, hence rows 48 to 51.
    return QRectF(0, y - 1.5, 16, 3).toAlignedRect();
}

} // namespace

// --- Bars ---

SampleLimiterBars::SampleLimiterBars(SampleEditorPlayback &playback, QWidget *parent)
    : QWidget(parent), m_playback(&playback)
{
    // Two bars of 16 with a gap of 8, the same numbers paintEvent() and the legend use.
    setFixedWidth(40);
    // Paints its own ground (the panel's bg1), so a tick does not repaint the panel beneath.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A braced list needs one element type, so a signal added here must have the same signature as
    // the others.
    for (auto signal :
         {&SampleEditorPlayback::levelsChanged, &SampleEditorPlayback::dynamicsChanged,
          &SampleEditorPlayback::isPlayingChanged})
        connect(&playback, signal, this, &SampleLimiterBars::refresh);
    // The name stays fixed; the changing reading goes into the accessible description in
    // refresh().
    setAccessibleName(QStringLiteral("Limiter output and gain reduction"));
    setToolTip(QStringLiteral("Limiter output and gain reduction"));
}

void SampleLimiterBars::setCeilingDB(double db)
{
    // The owner may hand over the same value repeatedly; an unchanged ceiling costs no repaint.
    if (db == m_ceilingDB)
        return;
    m_ceilingDB = db;
    refresh();
}

void SampleLimiterBars::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The bar positions depend on the height, so the remembered ones are replaced here. Otherwise
    // the next refresh() would compare the new geometry with rows measured at the old height.
    m_shown = bars();
    update();
}

void SampleLimiterBars::refresh()
{
    const EditorColumns::LimiterBars shown = bars();
    const QString text = reductionText();
    // Runs at the meter rate, so the description is set only when the wording differs.
    if (text != m_reductionText) {
        m_reductionText = text;
        setAccessibleDescription(text);
    }
    // Only the rows that moved: the bars repaint at the meter rate.
    QRegion change =
        barChange(m_shown.out, shown.out) + barChange(m_shown.reduction, shown.reduction);
    // Both places are needed: the old rows to erase the line, the new ones to draw it.
    if (shown.ceilingY != m_shown.ceilingY)
        change += QRegion(ceilingLineRows(m_shown.ceilingY)) + ceilingLineRows(shown.ceilingY);
    // Replaced only after the comparisons above, which need the previous positions.
    m_shown = shown;
    if (!change.isEmpty())
        update(change);
}

EditorColumns::LimiterBars SampleLimiterBars::bars() const
{
    if (!m_playback)
        return {};
    return EditorColumns::limiterBars(QSizeF(size()), m_playback->isPlaying(), m_playback->peakDB(),
                                      m_playback->gainReductionDB(), m_ceilingDB);
}

QString SampleLimiterBars::reductionText() const
{
    return m_playback ? EditorColumns::limiterReductionText(m_playback->gainReductionDB(),
                                                            m_playback->isPlaying())
                      : QString();
}

void SampleLimiterBars::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const M8Theme::Palette &palette = m8Palette();
    // With WA_OpaquePaintEvent Qt does not clear the background, so this fill has to cover the
    // whole widget before anything else is drawn.
    painter.fillRect(rect(), palette.bg1);
    QColor track = palette.lcdDim;
    // Scales the palette's own alpha instead of overwriting it: 0.5 becomes 0.2.
    track.setAlphaF(track.alphaF() * 0.4);
    const double h = height();
    painter.fillRect(QRectF(0, 0, 16, h), track);
    painter.fillRect(QRectF(24, 0, 16, h), track);
    const EditorColumns::LimiterBars shown = bars();
    if (shown.out)
        painter.fillRect(*shown.out, Theme::current().m8Accent());
    if (shown.reduction)
        painter.fillRect(*shown.reduction, palette.warn);
    // Drawn last so that the output bar cannot hide the ceiling.
    painter.setPen(QPen(palette.warn, 1));
    painter.drawLine(QLineF(0, shown.ceilingY, 16, shown.ceilingY));
}

SampleLimiterReduction::SampleLimiterReduction(SampleEditorPlayback &playback, QWidget *parent)
    : QWidget(parent), m_playback(&playback)
{
    // The text depends on the gain reduction and on whether playback runs, so levelsChanged is not
    // needed here.
    connect(&playback, &SampleEditorPlayback::dynamicsChanged, this,
            &SampleLimiterReduction::refresh);
    connect(&playback, &SampleEditorPlayback::isPlayingChanged, this,
            &SampleLimiterReduction::refresh);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Sets the accessible name and the first text at once, without waiting for a signal.
    refresh();
}

void SampleLimiterReduction::refresh()
{
    const QString shown = text();
    // Changes too small to alter the formatted text cause neither a repaint nor a new accessible
    // name.
    if (shown == m_shown)
        return;
    m_shown = shown;
    setAccessibleName(QStringLiteral("Gain reduction ") + shown);
    update();
}

QString SampleLimiterReduction::text() const
{
    return m_playback ? EditorColumns::limiterReductionText(m_playback->gainReductionDB(),
                                                            m_playback->isPlaying())
                      : QString();
}

QSize SampleLimiterReduction::sizeHint() const
{
    // Measured on a fixed sample with two digits before the point, not on the current text. With
    // the fixed size policy, the panel keeps its width while the reading changes.
    const QFontMetricsF metrics(limiterPanelFont(10));
    return {int(std::ceil(metrics.horizontalAdvance(QStringLiteral("\u221288.8 dB")))),
            int(std::ceil(metrics.height()))};
}

void SampleLimiterReduction::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m8Palette().bg1);
    painter.setFont(limiterPanelFont(10));
    painter.setPen(m8Palette().ink0);
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
}

// --- Panel ---

SampleLimiterPanel::SampleLimiterPanel(SampleEditorPlayback &playback, QWidget *limitToggle,
                                       Actions actions, QWidget *parent)
    : QFrame(parent), m_actions(std::move(actions))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Limiter"));
    auto *panel = new QVBoxLayout(this);
    panel->setContentsMargins(12, 12, 12, 12);
    panel->setSpacing(8);
    // Ties the panel's size to its layout's size hint, so it cannot be resized by hand and follows
    // its contents.
    panel->setSizeConstraint(QLayout::SetFixedSize);

    auto *header = new QHBoxLayout();
    header->setSpacing(12);
    header->addWidget(limiterCaption(QStringLiteral("LIMITER"), m8Palette().ink3, this));
    header->addStretch(1);
    // The panel becomes the toggle's parent and so deletes it with itself. The pointer is used
    // unchecked and must not be null.
    limitToggle->setParent(this);
    header->addWidget(limitToggle);
    panel->addLayout(header);

    auto *body = new QHBoxLayout();
    body->setSpacing(12);
    auto *ceiling = new QVBoxLayout();
    ceiling->setSpacing(4);
    m_readout = new M8FaderReadout(this);
    m_readout->setCaption(QStringLiteral("CEILING"));
    // The range, the 0.1 step and the text format match the fader's below. Change them together,
    // or the readout and the fader would disagree about the same ceiling.
    m_readout->setRange(EditorColumns::kCeilingLowest, EditorColumns::kCeilingHighest);
    m_readout->setGrid(0.1);
    m_readout->setFormat(&EditorColumns::ceilingText);
    m_readout->setAlignment(Qt::AlignLeading);
    m_readout->setHelp(kCeilingReadoutHelp);
    // A typed value arrives as one signal with no begin or end, so typeCeiling() supplies them.
    connect(m_readout, &M8FaderReadout::valueTyped, this, &SampleLimiterPanel::typeCeiling);
    ceiling->addWidget(m_readout);

    auto *meterRow = new QHBoxLayout();
    meterRow->setSpacing(4);
    auto *scale = new LimiterScale(this);
    // The scale, the fader and the bars share one height; with different heights, a dB level would
    // no longer sit at the same y in all three.
    scale->setFixedSize(26, int(kMeterHeight));
    meterRow->addWidget(scale);
    m_fader = new M8Fader(this);
    m_fader->setFixedSize(32, int(kMeterHeight));
    m_fader->setLabel(QStringLiteral("Limiter ceiling"));
    m_fader->setRange(EditorColumns::kCeilingLowest, EditorColumns::kCeilingHighest);
    m_fader->setStep(0.1);
    m_fader->setCoarseStep(1);
    m_fader->setOrigin(std::nullopt);
    m_fader->setTicks(QList<double>(std::begin(kLimiterTicks), std::end(kLimiterTicks)));
    m_fader->setFormat(&EditorColumns::ceilingText);
    m_fader->setPosition(&EditorColumns::limiterFaderPosition);
    m_fader->setReading(&EditorColumns::limiterFaderReading);
    m_fader->setHelp(kCeilingHelp);
    m_fader->setMidiID(QStringLiteral("output.limitCeiling"));
    // The callbacks are called without a check here and in the connections below. Every member of
    // Actions must be set, because calling an empty std::function throws.
    connect(m_fader, &M8Fader::editBegan, this, [this] { m_actions.onBegin(); });
    connect(m_fader, &M8Fader::valueProposed, this,
            [this](double db) { m_actions.setCeiling(db); });
    connect(m_fader, &M8Fader::editEnded, this, [this] { m_actions.onEnd(); });
    // A reset is passed on by itself; the panel adds no onBegin or onEnd around it.
    connect(m_fader, &M8Fader::resetRequested, this, [this] { m_actions.resetCeiling(); });
    meterRow->addWidget(m_fader);
    m_bars = new SampleLimiterBars(playback, this);
    m_bars->setFixedHeight(int(kMeterHeight));
    meterRow->addWidget(m_bars);
    ceiling->addLayout(meterRow);

    ceiling->addWidget(new LimiterLegend(this));
    body->addLayout(ceiling);

    auto *settings = new QVBoxLayout();
    settings->setSpacing(12);
    m_style = new M8Segmented(this);
    // The enum's integer value is the option's id. The activated handler casts it back and
    // setShown() selects by it, so a new style needs an entry here to be selectable.
    m_style->setOptions({{int(LimiterStyle::clean), QStringLiteral("CLEAN"), {}, false},
                         {int(LimiterStyle::punch), QStringLiteral("PUNCH"), {}, false},
                         {int(LimiterStyle::loud), QStringLiteral("LOUD"), {}, false}});
    m_style->setCompact(true);
    m_style->setToolTip(kStyleHelp);
    m_style->setAccessibleName(QStringLiteral("Limiter style"));
    // Picking a style is a single step, sent without onBegin and onEnd.
    connect(m_style, &M8Segmented::activated, this, [this](const QVariant &value) {
        m_actions.setStyle(static_cast<LimiterStyle>(value.toInt()));
    });
    settings->addWidget(m_style, 0, Qt::AlignLeft);
    m_release = new M8Knob(this);
    m_release->setLabel(QStringLiteral("Release"));
    // The top of the range is the AUTO setting, not a time, so setRelease can receive kReleaseAuto
    // and the owner has to treat it as such.
    m_release->setRange(EditorColumns::kReleaseLowest, EditorColumns::kReleaseAuto);
    m_release->setStep(1);
    m_release->setQuantum(1);
    m_release->setDragSpan(std::nullopt);
    m_release->setBipolar(false);
    m_release->setStyle(M8Knob::Style::regular);
    m_release->setValueWidth(64);
    m_release->setFormat(&EditorColumns::releaseText);
    m_release->setHelp(kReleaseHelp);
    m_release->setMidiID(QStringLiteral("output.limitRelease"));
    connect(m_release, &M8Knob::editBegan, this, [this] { m_actions.onBegin(); });
    connect(m_release, &M8Knob::valueProposed, this,
            [this](double ms) { m_actions.setRelease(ms); });
    connect(m_release, &M8Knob::editEnded, this, [this] { m_actions.onEnd(); });
    connect(m_release, &M8Knob::resetRequested, this, [this] { m_actions.resetRelease(); });
    settings->addWidget(m_release, 0, Qt::AlignLeft);
    // A widget of its own around caption and reading, so that one tooltip serves both.
    auto *reduction = new QWidget(this);
    reduction->setToolTip(QStringLiteral("What the limiter takes off, live; — on the rendered "
                                         "preview, which has no live limiter"));
    auto *reductionColumn = new QVBoxLayout(reduction);
    reductionColumn->setContentsMargins(0, 0, 0, 0);
    reductionColumn->setSpacing(1);
    reductionColumn->addWidget(limiterCaption(QStringLiteral("GR"), m8Palette().ink2, reduction));
    m_reduction = new SampleLimiterReduction(playback, reduction);
    reductionColumn->addWidget(m_reduction);
    settings->addWidget(reduction, 0, Qt::AlignLeft);
    // Takes up the spare height, keeping the controls at the top beside the taller meter column.
    settings->addStretch(1);
    body->addLayout(settings);
    panel->addLayout(body);
}

void SampleLimiterPanel::setShown(const EditorColumns::LimiterShown &shown)
{
    // The ceiling goes to three widgets and must be the same in each. The line on the bars moves
    // only through this call, so the owner has to call it after accepting a change.
    m_readout->setValue(shown.ceilingDB);
    m_fader->setValue(shown.ceilingDB);
    m_bars->setCeilingDB(shown.ceilingDB);
    m_release->setValue(shown.releaseMS);
    m_style->setSelection(int(shown.style));
}

void SampleLimiterPanel::typeCeiling(double db)
{
    // Typing -1.5 gives onBegin(), setCeiling(-1.5), onEnd(), the same order as a fader drag. The
    // value is passed on as received, with no range check here.
    m_actions.onBegin();
    m_actions.setCeiling(db);
    m_actions.onEnd();
}

void SampleLimiterPanel::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void SampleLimiterPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const M8Theme::Palette &palette = m8Palette();
    // A 1 pixel pen is centred on its path, so the half-pixel inset makes it cover whole pixels:
    // at a width of 100 the edges lie at 0.5 and 99.5. Without it, half of the border would fall
    // outside the widget.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(frame, 6, 6);
    // The bars and the reduction text fill their own background with this same colour; a different
    // one here would make them show as rectangles.
    painter.fillPath(shape, palette.bg1);
    painter.setPen(QPen(palette.border0, 1));
    painter.drawPath(shape);
}

} // namespace quillo
