/*
 * Draws the editor's gain and level scales, its peak and loudness readouts, and the output level
 * meter. The readouts and the meter listen to the playback's signals, and their refresh methods
 * compare the new state with the one shown, so a meter tick that changes nothing visible costs no
 * repaint. Painting fetches the texts from the playback again and draws them through ReadoutRow,
 * which takes laid-out texts from one shared cache. The playback is held weakly, and the readouts
 * give empty texts once it is gone. All of it belongs to the GUI thread.
 */
#include "editor/ui/EditorMeterViews.h"

#include "design/Decoration.h"
#include "design/Theme.h"
#include "design/components/KeyboardFocus.h"
#include "editor/SampleEditorPlayback.h"
#include "editor/ui/EditorReadouts.h"
#include "editor/ui/waveform/WaveformScales.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHash>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QStaticText>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace quillo {

namespace {

using EditorColumns::LevelText;
using EditorColumns::LevelTone;

// The readouts' font: bold monospaced at the 9-point role.
QFont meterReadoutFont()
{
    return m8Typography().monoFont(9, QFont::Bold);
}

QColor levelToneColour(LevelTone tone)
{
    const M8Theme::Palette &palette = m8Palette();
    switch (tone) {
    case LevelTone::none:
        return palette.ink2;
    case LevelTone::warn:
        return palette.warn;
    case LevelTone::err:
        return palette.err;
    case LevelTone::normal:
        // Normal leaves the switch for the return below, which also covers a value outside the
        // enumeration.
        break;
    }
    return palette.ink0;
}

// The tooltip of a readout row under the pointer: `help`, or none outside the rows.
void showRowHelp(QWidget &widget, const QHelpEvent &event, const QString &help)
{
    if (help.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event.globalPos(), help, &widget);
}

// Repaints `widget` (and lays it out again) whenever the theme changes.
void followTheme(QWidget *widget)
{
    // The widget is the connection's context object, so the connection ends with it and the
    // captured pointer is not used afterwards.
    QObject::connect(&Theme::current(), &Theme::changed, widget, [widget] {
        widget->updateGeometry();
        widget->update();
    });
}

// The texts the readouts drew, each laid out once: the meter's values recur as the levels
// move, and a readout repaints at the meter rate. Forgets them all when the font changes or
// when they grow past a thousand (every reading from −48 to +24 dB is some 720). GUI thread.
class ReadoutTextCache
{
public:
    struct Text {
        QStaticText text;
        double advance = 0;
    };

    // Returns a copy, not a reference into the hash, because a row collects several texts and a
    // later insertion or clearing would invalidate earlier references. QStaticText shares its
    // data, so the copy is cheap.
    Text text(const QString &text, const QFont &font)
    {
        // The text alone is the key, so entries of two fonts cannot live side by side; a new font
        // has to empty the cache first.
        if (font != m_font || m_texts.size() >= kMaxTexts) {
            m_texts.clear();
            m_font = font;
        }
        auto found = m_texts.constFind(text);
        if (found != m_texts.constEnd())
            return *found;
        Text laidOut{QStaticText(text), QFontMetricsF(font).horizontalAdvance(text)};
        // Set before prepare, as a change of format discards the layout. Plain text also spares Qt
        // from checking whether the string is rich text.
        laidOut.text.setTextFormat(Qt::PlainText);
        laidOut.text.prepare(QTransform(), font);
        m_texts.insert(text, laidOut);
        return laidOut;
    }

private:
    static constexpr qsizetype kMaxTexts = 1024;
    QFont m_font;
    QHash<QString, Text> m_texts;
};

// One cache for every readout, kept as long as the application: an editor opened again finds
// its texts laid out.
ReadoutTextCache &readoutTexts()
{
    struct Holder : QObject {
        using QObject::QObject;
        ReadoutTextCache texts;
    };
    // The application object owns the holder and deletes it on its way out, so the fonts and
    // laid-out texts do not linger until static destruction. The QPointer then reads null, and a
    // later call would build a new holder.
    static QPointer<Holder> holder;
    if (!holder)
        holder = new Holder(QCoreApplication::instance());
    return holder->texts;
}

// One readout row: a caption in ink3, then values 4 apart, each in its tone; shrinks to 70 %
// of its size when the row lacks room.
struct ReadoutRow {
    QString caption;
    std::vector<LevelText> values;

    // Draws at baselines from texts laid out before: the readouts repaint at the meter rate.
    void paint(QPainter &painter, const QRectF &rect, bool trailing) const
    {
        ReadoutTextCache &cache = readoutTexts();
        QFont font = meterReadoutFont();
        const QFontMetricsF metrics(font);
        std::vector<ReadoutTextCache::Text> texts;
        texts.reserve(values.size() + 1);
        texts.push_back(cache.text(caption, font));
        // The whole row is measured before anything is drawn, since both the scale and the start
        // of a trailing row depend on the total.
        double total = texts.back().advance;
        for (const LevelText &value : values) {
            texts.push_back(cache.text(value.text, font));
            total += 4 + texts.back().advance;
        }
        // Shrinks to 70 % at most when the row lacks room; the font is monospaced, so every
        // advance scales alike.
        double scale = 1;
        if (total > rect.width() && total > 0) {
            // A total of 100 in a width of 80 gives 0.8. In a width of 50 it stops at 0.7, and the
            // row, then 70 wide, runs over its rectangle.
            scale = std::max(0.7, rect.width() / total);
            // The font is changed only after the cache lookups. Asking the cache with a shrunk
            // font would empty it, and the next row at full size would empty it again.
            font.setPointSizeF(font.pointSizeF() * scale);
        }
        painter.setFont(font);
        // Centres the box from ascent to descent on the row. With an ascent of 10 and a descent of
        // 3 at full size, the baseline lies 3.5 below the centre.
        const double baseline =
            rect.center().y() + (metrics.ascent() - metrics.descent()) * scale / 2;
        // The laid-out texts are at full size; a shrunk row lays its texts out as it draws.
        const auto draw = [&](double x, std::size_t i, const QString &text) {
            // The exact comparison holds because scale is either the untouched 1 or a quotient
            // below 1. drawStaticText expects the top-left corner and drawText the baseline, hence
            // the ascent taken off in the first case.
            if (scale == 1)
                painter.drawStaticText(QPointF(x, baseline - metrics.ascent()), texts[i].text);
            else
                painter.drawText(QPointF(x, baseline), text);
        };
        double x = trailing ? rect.right() - total * scale : rect.left();
        painter.setPen(m8Palette().ink3);
        draw(x, 0, caption);
        x += texts[0].advance * scale;
        for (std::size_t i = 0; i < values.size(); ++i) {
            // The gap shrinks with the text, so the advances add up to total · scale and a
            // trailing row ends at the right edge.
            x += 4 * scale;
            painter.setPen(levelToneColour(values[i].tone));
            draw(x, i + 1, values[i].text);
            x += texts[i + 1].advance * scale;
        }
    }
};

double readoutLineHeight()
{
    // Rounded up to whole pixels, so the second row starts on a pixel boundary and the integer
    // update rectangles match what is painted.
    return std::ceil(QFontMetricsF(meterReadoutFont()).height());
}

} // namespace

// --- Scales ---

WaveformGainScale::WaveformGainScale(QWidget *parent) : QWidget(parent)
{
    // The thumb or fader beside it says its value.
    markAsDecoration(*this);
    // Lets clicks and drags through to what lies under the scale.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    followTheme(this);
}

void WaveformGainScale::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    WaveformScales::drawGainScale(painter, width(), height(), meterReadoutFont(), m8Palette().ink1);
}

WaveformLevelScale::WaveformLevelScale(QWidget *parent) : QWidget(parent)
{
    markAsDecoration(*this);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    followTheme(this);
}

void WaveformLevelScale::setDisplayZoomDB(double db)
{
    // The zoom shifts the labels, so a changed value needs a full repaint; an equal one returns
    // early.
    if (db == m_zoomDB)
        return;
    m_zoomDB = db;
    update();
}

void WaveformLevelScale::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    WaveformScales::drawLevelScale(painter, height(), m_zoomDB, meterReadoutFont(),
                                   m8Palette().ink1);
}

// --- Peak and loudness readouts ---

SamplePeakReadout::SamplePeakReadout(SampleEditorPlayback &playback,
                                     std::function<void()> resetTruePeak, QWidget *parent)
    : QWidget(parent), m_playback(&playback), m_resetTruePeak(std::move(resetTruePeak))
{
    // Both signals matter: the RMS texts depend on whether playback runs, so a stop has to refresh
    // them even if no further meter value arrives.
    connect(&playback, &SampleEditorPlayback::meterChanged, this, &SamplePeakReadout::refresh);
    connect(&playback, &SampleEditorPlayback::isPlayingChanged, this, &SamplePeakReadout::refresh);
    refresh();
    followTheme(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setToolTip(kTruePeakHelp + QLatin1Char('\n') + kRMSHelp);
    setAccessibleName(kResetName);
    setFocusPolicy(Qt::TabFocus);
}

QString SamplePeakReadout::accessibleValueText() const
{
    const std::array<LevelText, 2> peaks = truePeakTexts();
    const std::array<LevelText, 2> rms = rmsTexts();
    // The multi-argument arg replaces all four places in one pass, so a text put in is not itself
    // searched for markers.
    return QStringLiteral("TP %1 %2, RMS %3 %4")
        .arg(peaks[0].text, peaks[1].text, rms[0].text, rms[1].text);
}

void SamplePeakReadout::accessiblePress()
{
    if (m_resetTruePeak)
        m_resetTruePeak();
}

void SamplePeakReadout::keyPressEvent(QKeyEvent *event)
{
    if (KeyboardFocus::isPress(*event)) {
        // A held key resets once. Its repeats are still consumed here, so they do not travel on to
        // the parent widget.
        if (!event->isAutoRepeat())
            accessiblePress();
        return;
    }
    QWidget::keyPressEvent(event);
}

std::array<LevelText, 2> SamplePeakReadout::truePeakTexts() const
{
    if (!m_playback)
        return {};
    // The maxima are shown whether or not playback runs, so they can still be read after a stop.
    const SampleEditorMeter &meter = m_playback->meter();
    return {EditorColumns::levelText(meter.truePeakMaxL, true),
            EditorColumns::levelText(meter.truePeakMaxR, true)};
}

std::array<LevelText, 2> SamplePeakReadout::rmsTexts() const
{
    if (!m_playback)
        return {};
    const bool playing = m_playback->isPlaying();
    const SampleEditorMeter &meter = m_playback->meter();
    // The RMS values count only during playback; when stopped, an empty optional makes levelText
    // print the dash.
    return {EditorColumns::levelText(playing ? std::optional(meter.rmsL) : std::nullopt, false),
            EditorColumns::levelText(playing ? std::optional(meter.rmsR) : std::nullopt, false)};
}

void SamplePeakReadout::refresh()
{
    const std::array<LevelText, 2> peaks = truePeakTexts();
    const std::array<LevelText, 2> rms = rmsTexts();
    const std::array<LevelText, 4> shown{peaks[0], peaks[1], rms[0], rms[1]};
    // Compares finished texts and tones instead of raw levels, so a change from −12.31 to −12.33
    // dB, both printed as −12.3, ends here.
    if (shown == m_shown)
        return;
    // Each row is invalidated by itself, which lets paintEvent skip the row whose texts stayed the
    // same.
    if (shown[0] != m_shown[0] || shown[1] != m_shown[1])
        update(truePeakRow().toAlignedRect());
    if (shown[2] != m_shown[2] || shown[3] != m_shown[3])
        update(rmsRow());
    m_shown = shown;
    accessibleValueChanged();
}

QRect SamplePeakReadout::rmsRow() const
{
    // QRect's bottom is the last row of pixels inside it, hence the + 1: a line height of 13 has
    // its bottom at 12, and this row starts at 13. It takes all the remaining height.
    const int top = truePeakRow().toAlignedRect().bottom() + 1;
    return {0, top, width(), height() - top};
}

QRectF SamplePeakReadout::truePeakRow() const
{
    return {0, 0, double(width()), readoutLineHeight()};
}

QString SamplePeakReadout::helpAt(const QPointF &point) const
{
    const double line = readoutLineHeight();
    if (!rect().contains(point.toPoint()))
        return {};
    // The rows are told apart by line height alone. In a widget taller than two lines, the space
    // beneath them has no help.
    if (point.y() < line)
        return kTruePeakHelp;
    return point.y() < 2 * line ? kRMSHelp : QString();
}

bool SamplePeakReadout::event(QEvent *event)
{
    // Answered here so that the pointer's own row is explained, not both at once as in the
    // widget's tooltip text. Returning true keeps the default handling from showing that text.
    if (event->type() == QEvent::ToolTip) {
        const auto &help = *static_cast<QHelpEvent *>(event);
        showRowHelp(*this, help, helpAt(help.pos()));
        return true;
    }
    return QWidget::event(event);
}

QSize SamplePeakReadout::sizeHint() const
{
    const QFontMetricsF metrics(meterReadoutFont());
    const double line = readoutLineHeight();
    const double value = metrics.horizontalAdvance(QStringLiteral("\u2212888.8"));
    // The 8 is two gaps of 4, one before each value. "RMS" is the longer of the two captions, and
    // the sample value has a sign and three whole digits, so ordinary readings fit without
    // shrinking.
    return {int(std::ceil(metrics.horizontalAdvance(QStringLiteral("RMS")) + 8 + 2 * value)),
            int(2 * line)};
}

void SamplePeakReadout::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const double line = readoutLineHeight();
    // Only rows touched by the update region are laid out and drawn, which pays off at the meter
    // rate when a single row changes.
    if (event->region().intersects(truePeakRow().toAlignedRect())) {
        const std::array<LevelText, 2> peaks = truePeakTexts();
        ReadoutRow{QStringLiteral("TP"), {peaks[0], peaks[1]}}.paint(
            painter, QRectF(0, 0, width(), line), false);
    }
    if (event->region().intersects(rmsRow())) {
        const std::array<LevelText, 2> rms = rmsTexts();
        ReadoutRow{QStringLiteral("RMS"), {rms[0], rms[1]}}.paint(
            painter, QRectF(0, line, width(), line), false);
    }
    // The ring surrounds the true-peak row alone, because that is what a key press resets. The
    // half-pixel inset centres the one-pixel pen on the pixels and keeps it inside the row.
    if (KeyboardFocus::showsRing(*this)) {
        painter.setPen(QPen(Theme::current().m8Accent(), 1));
        painter.drawRect(truePeakRow().adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

void SamplePeakReadout::mousePressEvent(QMouseEvent *event)
{
    // Only a left press on the true-peak row with a reset callback is taken; any other press goes
    // to the base class.
    if (event->button() == Qt::LeftButton && truePeakRow().contains(event->position()) &&
        m_resetTruePeak) {
        m_resetTruePeak();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

SampleLoudnessReadout::SampleLoudnessReadout(SampleEditorPlayback &playback, QWidget *parent)
    : QWidget(parent), m_playback(&playback)
{
    // The playing state is not followed here, since neither text depends on it.
    connect(&playback, &SampleEditorPlayback::meterChanged, this, &SampleLoudnessReadout::refresh);
    refresh();
    followTheme(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setToolTip(kLoudnessHelp + QLatin1Char('\n') + kDynamicRangeHelp);
}

void SampleLoudnessReadout::refresh()
{
    const std::array<LevelText, 2> shown{loudnessText(), dynamicRangeText()};
    if (shown == m_shown)
        return;
    if (shown[0] != m_shown[0])
        update(loudnessRow());
    if (shown[1] != m_shown[1])
        update(dynamicRangeRow());
    m_shown = shown;
    accessibleNameChanged();
}

// The rows meet in the pixel between them.
QRect SampleLoudnessReadout::loudnessRow() const
{
    // One pixel more than the line: with a line height of 13 this row covers 0 to 13 and the
    // dynamic range row starts at 14, matching the line + 1 used for painting, help and the size
    // hint.
    return {0, 0, width(), int(readoutLineHeight()) + 1};
}

QRect SampleLoudnessReadout::dynamicRangeRow() const
{
    const int top = loudnessRow().bottom() + 1;
    return {0, top, width(), height() - top};
}

QString SampleLoudnessReadout::accessibleFallbackName() const
{
    return QStringLiteral("LUFS %1, DR %2").arg(loudnessText().text, dynamicRangeText().text);
}

LevelText SampleLoudnessReadout::loudnessText() const
{
    return m_playback ? EditorColumns::levelText(m_playback->meter().integratedLUFS, false)
                      : LevelText{};
}

LevelText SampleLoudnessReadout::dynamicRangeText() const
{
    if (!m_playback)
        return {};
    // Sets the highest true peaks held so far against the current short-term loudness, so the
    // ratio moves with the loudness even when the peaks stand still.
    const SampleEditorMeter &meter = m_playback->meter();
    return EditorColumns::dynamicRangeText(meter.truePeakMaxL, meter.truePeakMaxR,
                                           meter.shortTermLUFS);
}

QString SampleLoudnessReadout::helpAt(const QPointF &point) const
{
    const double line = readoutLineHeight();
    if (!rect().contains(point.toPoint()))
        return {};
    if (point.y() < line + 1)
        return kLoudnessHelp;
    return point.y() < 2 * line + 1 ? kDynamicRangeHelp : QString();
}

bool SampleLoudnessReadout::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto &help = *static_cast<QHelpEvent *>(event);
        showRowHelp(*this, help, helpAt(help.pos()));
        return true;
    }
    return QWidget::event(event);
}

QSize SampleLoudnessReadout::sizeHint() const
{
    const QFontMetricsF metrics(meterReadoutFont());
    const double value = metrics.horizontalAdvance(QStringLiteral("\u2212888.8"));
    return {int(std::ceil(metrics.horizontalAdvance(QStringLiteral("LUFS")) + 4 + value)),
            int(2 * readoutLineHeight() + 1)};
}

void SampleLoudnessReadout::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const double line = readoutLineHeight();
    if (event->region().intersects(loudnessRow()))
        ReadoutRow{QStringLiteral("LUFS"), {loudnessText()}}.paint(
            painter, QRectF(0, 0, width(), line), true);
    if (event->region().intersects(dynamicRangeRow()))
        ReadoutRow{QStringLiteral("DR"), {dynamicRangeText()}}.paint(
            painter, QRectF(0, line + 1, width(), line), true);
}

// --- Level meter ---

QString EditorOutputMeter::accessibleValueText() const
{
    // No channels is how inputsFor expresses a stopped playback.
    return inputs().channels.empty() ? QStringLiteral("Not playing")
                                     : M8LevelMeter::accessibleValueText();
}

SampleLevelMeter::SampleLevelMeter(SampleEditorPlayback &playback, Options options, QWidget *parent)
    : EditorOutputMeter(options.axis, parent), m_playback(&playback), m_options(options)
{
    // Each signal covers a part of what inputsFor reads: levels and loudness, the playing state,
    // the gain reductions and the clip count.
    for (auto signal :
         {&SampleEditorPlayback::meterChanged, &SampleEditorPlayback::isPlayingChanged,
          &SampleEditorPlayback::dynamicsChanged, &SampleEditorPlayback::clipCountChanged})
        connect(&playback, signal, this, &SampleLevelMeter::refresh);
    refresh();
}

// Builds the complete state from the playback and the options without touching the widget, so
// refresh can compare it field by field with what is shown.
M8LevelMeter::Inputs SampleLevelMeter::inputsFor(const SampleEditorPlayback &playback,
                                                 const Options &options)
{
    Inputs inputs;
    inputs.axis = options.axis;
    const bool playing = playback.isPlaying();
    const SampleEditorMeter &meter = playback.meter();
    if (playing)
        inputs.channels = {{meter.peakL, meter.rmsL}, {meter.peakR, meter.rmsR}};
    // A vertical meter gets a loudness entry even when stopped, only with empty values; a
    // horizontal one gets no entry at all.
    if (options.axis == Axis::vertical) {
        Loudness loudness;
        if (playing) {
            if (meter.shortTermLUFS)
                loudness.shortTermLUFS = *meter.shortTermLUFS;
            if (meter.momentaryLUFS)
                loudness.momentaryLUFS = *meter.momentaryLUFS;
        }
        inputs.loudness = loudness;
    }
    // Drops the last reduction once playback stops. The lane itself remains, only without a value.
    const auto live = [playing](std::optional<float> reduction) {
        return playing && reduction ? std::optional<double>(*reduction) : std::nullopt;
    };
    // One lane for each active stage, the compressor before the limiter. A ceiling in the options
    // is what marks the limiter as active. With both on and only the compressor reporting 3 dB,
    // the lanes are 3 and empty.
    std::vector<std::optional<double>> lanes;
    if (options.compressing)
        lanes.push_back(live(playback.compressorGainReductionDB()));
    if (options.ceilingDB)
        lanes.push_back(live(playback.gainReductionDB()));
    if (!lanes.empty())
        inputs.reductionsDB = lanes;
    inputs.ceilingDB = options.ceilingDB;
    inputs.reservedLanes = options.reservedLanes;
    // Does not depend on playing, so a clip stays marked after a stop until the count returns to
    // 0.
    inputs.clipped = playback.clipCount() > 0;
    return inputs;
}

void SampleLevelMeter::setOptions(const Options &options)
{
    if (options == m_options)
        return;
    // Stored before refresh, which reads m_options. The axis is set separately because refresh
    // does not compare it.
    m_options = options;
    setAxis(options.axis);
    refresh();
}

void SampleLevelMeter::setClearClip(std::function<void()> clearClip)
{
    // The copy has to come first, as the move on the next line leaves the parameter without a
    // usable callback. The member serves mousePressEvent, the base class gets its own.
    m_clearClip = clearClip;
    setOnClearClip(std::move(clearClip));
}

void SampleLevelMeter::refresh()
{
    if (!m_playback)
        return;
    const Inputs next = inputsFor(*m_playback, m_options);
    const Inputs &now = inputs();
    // Each setter runs only for a field that differs, so a tick that moves just the levels leaves
    // the loudness, ceiling and lanes alone.
    if (next.channels != now.channels)
        setChannels(next.channels);
    if (next.loudness != now.loudness)
        setLoudness(next.loudness);
    if (next.ceilingDB != now.ceilingDB)
        setCeilingDB(next.ceilingDB);
    if (next.reductionsDB != now.reductionsDB)
        setReductionsDB(next.reductionsDB);
    if (next.reservedLanes != now.reservedLanes)
        setReservedLanes(next.reservedLanes);
    if (next.clipped != now.clipped)
        setClipped(next.clipped);
}

void SampleLevelMeter::mousePressEvent(QMouseEvent *event)
{
    // On a vertical meter a left press anywhere clears the clip mark. A horizontal meter, or one
    // without a callback, leaves the press to the base class.
    if (event->button() == Qt::LeftButton && m_clearClip && inputs().axis == Axis::vertical) {
        m_clearClip();
        event->accept();
        return;
    }
    M8LevelMeter::mousePressEvent(event);
}

} // namespace quillo
