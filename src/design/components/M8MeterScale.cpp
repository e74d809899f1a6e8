/*
 * Lays out a decibel scale as plain lines and anchored labels, then paints them into a cached
 * pixmap. layout() and fittedCaptions() work from their arguments alone, while render() adds the
 * theme's colours and fonts. Configuration and theme changes mark the picture stale through
 * invalidate(), and the next paint event redraws it. A changed size or pixel ratio is noticed in
 * the paint event itself.
 */
#include "design/components/M8MeterScale.h"

#include "design/Theme.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace quillo {

namespace {

using namespace MeterGeometry;

constexpr double kLabelBase = 9;

QFont labelFont()
{
    return Theme::current().m8Typography().monoFont(kLabelBase, QFont::Bold);
}

// The rectangle in which `label` drawn with its alignment lands on its anchor.
QRectF labelBox(const M8MeterScale::Label &label)
{
    // Builds a large square whose aligned edge or centre line passes through the anchor. A
    // right-aligned label anchored at x = 20 gets a box from −380 to 20, so its text ends at 20
    // whatever its width.
    constexpr double kRoom = 400;
    double left = label.anchor.x() - kRoom / 2;
    if (label.alignment & Qt::AlignRight)
        left = label.anchor.x() - kRoom;
    else if (label.alignment & Qt::AlignLeft)
        left = label.anchor.x();
    double top = label.anchor.y() - kRoom / 2;
    if (label.alignment & Qt::AlignBottom)
        top = label.anchor.y() - kRoom;
    else if (label.alignment & Qt::AlignTop)
        top = label.anchor.y();
    return {left, top, kRoom, kRoom};
}

} // namespace

M8MeterScale::Layout M8MeterScale::layout(const Config &config, QSizeF size)
{
    Layout out;
    if (config.axis == Axis::vertical) {
        const double height = size.height();
        const double bottom = verticalBottom(height);
        const double span = verticalSpan(height);
        // With a loudness lane the ticks run on to 61; the reference line below still ends at 51.
        const double tickEnd = config.showsSum ? 61 : 51;
        for (const int tick : kTicksDB) {
            const double y = verticalY(tick, height);
            out.ticks.append(QLineF(24, y, tickEnd, y));
            out.levelLabels.append({tick == 0 ? QStringLiteral("0") : QString::number(tick),
                                    QPointF(20, y), Qt::AlignRight | Qt::AlignVCenter});
        }
        const double referenceY = bottom - 0.875 * span;
        out.reference = QLineF(24, referenceY, 51, referenceY);
        const Qt::Alignment below = Qt::AlignHCenter | Qt::AlignTop;
        out.laneLabels.append({QStringLiteral("L"), QPointF(30, bottom + 3), below});
        out.laneLabels.append({QStringLiteral("R"), QPointF(45, bottom + 3), below});
        if (config.showsSum)
            out.laneLabels.append({QStringLiteral("LU"), QPointF(58, bottom + 3), below});
        return out;
    }

    const double length = horizontalLength(size.width());
    // Two lanes give ticks of 3 × 2 + 11 = 17, none gives 10. The labels start 1 below the tick
    // ends and so move down with them.
    const double tickLength = config.lanes > 0 ? 3.0 * config.lanes + 11 : 10;
    for (const int tick : kTicksDB) {
        // The tick keeps its exact x, while its label's centre is held 10 inside both ends: on a
        // length of 240 it stays between 10 and 230.
        const double x = length * fraction(tick);
        out.ticks.append(QLineF(x, 0, x, tickLength));
        // The lower bound first: on a scale narrower than 20 the upper one wins.
        const double centre = std::min(std::max(x, 10.0), length - 10);
        QString text = tick == 0 ? QStringLiteral("0") : QString::number(tick);
        // Swaps the hyphen for a true minus sign; the vertical labels keep the hyphen.
        text.replace(QLatin1Char('-'), QChar(0x2212));
        out.levelLabels.append(
            {text, QPointF(centre, tickLength + 1), Qt::AlignHCenter | Qt::AlignTop});
    }
    out.reference = QLineF(0.875 * length, 0, 0.875 * length, 10);
    if (config.ceilingDB) {
        const double x = length * fraction(*config.ceilingDB);
        out.ceiling = QLineF(x, 0, x, 10);
    }
    return out;
}

// Tries the font's own size, then one pixel less each time, and returns the first size at which
// every label fits. `labels` must run from left to right, because each is compared only with the
// right edge of the last one kept.
M8MeterScale::Captions M8MeterScale::fittedCaptions(const QList<Label> &labels, const QFont &font)
{
    // The labels kept with `candidate`: each one that keeps its distance from the last kept.
    const auto fitting = [&labels](const QFont &candidate) {
        const QFontMetricsF metrics(candidate);
        QList<Label> kept;
        double keptRight = 0;
        for (const Label &label : labels) {
            const double half = metrics.horizontalAdvance(label.text) / 2;
            // With R 8 wide at 45 and LU 14 wide at 58, R ends at 49 and LU would start at 51,
            // short of the required 53, so LU does not fit at this size.
            if (!kept.isEmpty() && label.anchor.x() - half < keptRight + kCaptionGap)
                continue;
            kept.append(label);
            keptRight = label.anchor.x() + half;
        }
        return kept;
    };
    QFont candidate = font;
    for (int pixels = QFontInfo(font).pixelSize(); pixels >= kMinCaptionPixels; --pixels) {
        // The first round leaves the font untouched, so a font that already fits is returned just
        // as it was passed in.
        if (pixels != QFontInfo(font).pixelSize())
            candidate.setPixelSize(pixels);
        QList<Label> kept = fitting(candidate);
        if (kept.size() == labels.size())
            return {candidate, kept};
    }
    // Reached with the smallest size tried, or with the given font if that was below the minimum
    // from the start and the loop never ran.
    return {candidate, fitting(candidate)};
}

M8MeterScale::M8MeterScale(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    connect(&Theme::current(), &Theme::changed, this, [this] { invalidate(); });
}

void M8MeterScale::setConfig(const Config &config)
{
    if (config == m_config)
        return;
    m_config = config;
    invalidate();
}

QSize M8MeterScale::sizeHint() const
{
    return m_config.axis == Axis::vertical ? QSize(64, 160) : QSize(240, 32);
}

void M8MeterScale::paintEvent(QPaintEvent *)
{
    const qreal ratio = devicePixelRatioF();
    // Must round as render() does; a differing result would make the picture look outdated at
    // every paint.
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (!m_pictureValid || m_picture.size() != pixels || m_picture.devicePixelRatio() != ratio)
        render();
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_picture);
}

void M8MeterScale::invalidate()
{
    m_pictureValid = false;
    update();
}

void M8MeterScale::render()
{
    ++m_renders;
    const qreal ratio = devicePixelRatioF();
    m_picture = QPixmap((QSizeF(size()) * ratio).toSize());
    // Set before the painter opens, so that drawing uses widget coordinates and stays sharp on
    // dense screens.
    m_picture.setDevicePixelRatio(ratio);
    // A new pixmap's content is undefined until filled; transparency lets what lies beneath show
    // between the marks.
    m_picture.fill(Qt::transparent);
    m_pictureValid = true;

    const Theme &theme = Theme::current();
    const M8Theme::Palette &palette = theme.m8Palette();
    const Layout parts = layout(m_config, size());

    QPainter painter(&m_picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    QPainterPath ticks;
    for (const QLineF &tick : parts.ticks) {
        ticks.moveTo(tick.p1());
        ticks.lineTo(tick.p2());
    }
    painter.strokePath(ticks, QPen(palette.ink3, 0.5));

    QColor reference = theme.m8Accent();
    reference.setAlphaF(0.6f);
    painter.setPen(QPen(reference, 1));
    painter.drawLine(parts.reference);
    if (parts.ceiling) {
        painter.setPen(QPen(palette.warn, 1));
        painter.drawLine(*parts.ceiling);
    }

    painter.setFont(labelFont());
    painter.setPen(palette.ink1);
    for (const Label &label : parts.levelLabels)
        painter.drawText(labelBox(label), int(label.alignment), label.text);
    // Only the lane labels are fitted. Level labels keep the full font, and a horizontal scale has
    // no lane labels to draw here.
    const Captions captions = fittedCaptions(parts.laneLabels, labelFont());
    painter.setFont(captions.font);
    painter.setPen(palette.ink2);
    for (const Label &label : captions.labels)
        painter.drawText(labelBox(label), int(label.alignment), label.text);
}

} // namespace quillo
