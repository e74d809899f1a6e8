/*
 * Turns a stream of load readings into a throttled percentage with a peak, and paints it as a
 * small readout. The meter emits changed only when a published number differs or the load goes
 * away. The readout then refreshes its tooltip, accessible text and size, and reads the percentage
 * from the meter again when it paints.
 */
#include "editor/ui/EditorLoadMeter.h"

#include "design/Theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quillo {

void EditorLoadMeter::update(std::optional<double> load, double now)
{
    if (load && !std::isfinite(*load))
        load.reset();
    // Losing the load clears the percentage but leaves the published peak readable. An empty
    // m_percent also marks the next reading as the first of a new run, which restarts the peak and
    // is published without waiting.
    if (!load) {
        if (m_percent) {
            m_percent.reset();
            Q_EMIT changed();
        }
        return;
    }
    // The cap of 9.99 keeps the result at 999 or less and the conversion to int within range.
    const int pct = *load <= 0 ? 0 : static_cast<int>(std::lround(std::min(*load, 9.99) * 100));
    if (m_percent) {
        // The peak takes in readings that the interval then drops. With 40 % at 0 s, 95 % at 0.05
        // s and 50 % at 0.1 s, the last call publishes 50 with a peak of 95.
        m_peak = std::max(m_peak, pct);
        if (now - m_lastPublished < kInterval)
            return;
    } else {
        m_peak = pct;
    }
    // The interval restarts even if the numbers turn out unchanged and no signal follows.
    m_lastPublished = now;
    bool published = false;
    if (m_percent != pct) {
        m_percent = pct;
        published = true;
    }
    if (m_peakPercent != m_peak) {
        m_peakPercent = m_peak;
        published = true;
    }
    if (published)
        Q_EMIT changed();
}

QString EditorLoadMeter::valueText(std::optional<int> percent)
{
    return percent ? QString::number(*percent) + QLatin1Char('%') : QStringLiteral("\u2013");
}

EditorLoadReadout::EditorLoadReadout(EditorLoadMeter &meter, QWidget *parent)
    : QWidget(parent), m_meter(&meter)
{
    connect(&meter, &EditorLoadMeter::changed, this, &EditorLoadReadout::refresh);
    // A theme may bring another font, so the size hint is asked for again as well as the paint.
    connect(&Theme::current(), &Theme::changed, this, [this] {
        updateGeometry();
        update();
    });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    refresh();
}

QFont EditorLoadReadout::readoutFont() const
{
    QFont font = m8Typography().monoFont(9, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    return font;
}

QColor EditorLoadReadout::valueColour() const
{
    const M8Theme::Palette &palette = m8Palette();
    const std::optional<int> percent = m_meter ? m_meter->percent() : std::nullopt;
    // The higher limit is tested first: 90 and up is err, 70 to 89 is warn.
    if (percent && *percent >= 90)
        return palette.err;
    if (percent && *percent >= 70)
        return palette.warn;
    return palette.ink2;
}

QSize EditorLoadReadout::sizeHint() const
{
    const QFontMetricsF metrics(readoutFont());
    // Room for "100%" is held at all times, so the header does not shift as the digits change;
    // only a longer text such as "120%" widens it.
    const double value = std::max(metrics.horizontalAdvance(QStringLiteral("100%")),
                                  metrics.horizontalAdvance(m_meter ? valueText() : QString()));
    return QSize(
        static_cast<int>(std::ceil(metrics.horizontalAdvance(QStringLiteral("CPU")) + 4 + value)),
        static_cast<int>(std::ceil(metrics.height())));
}

void EditorLoadReadout::refresh()
{
    if (!m_meter)
        return;
    QString help = kHelp;
    if (const std::optional<int> peak = m_meter->peakPercent())
        help +=
            QStringLiteral("\nPeak since play: ") + QString::number(*peak) + QStringLiteral(" %");
    setToolTip(help);
    setAccessibleName(QStringLiteral("CPU"));
    const std::optional<int> percent = m_meter->percent();
    setAccessibleDescription(percent ? QString::number(*percent) + QStringLiteral(" percent")
                                     : QStringLiteral("none"));
    // The new text may be wider than the reserved width, so the layout has to ask for the size
    // hint again.
    updateGeometry();
    update();
}

void EditorLoadReadout::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(readoutFont());
    const QFontMetricsF metrics(painter.font());
    const M8Theme::Palette &palette = m8Palette();
    painter.setPen(palette.ink3);
    painter.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("CPU"));
    painter.setPen(valueColour());
    painter.drawText(QRectF(rect()), Qt::AlignRight | Qt::AlignVCenter, valueText());
}

} // namespace quillo
