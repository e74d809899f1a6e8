/*
 * Wraps text with QTextLayout and derives size hints, height for width and painting from the same
 * line-breaking helper, so what is measured matches what is drawn. The widget's methods pass its
 * text and style to the static functions, which other code can also call without a widget. The cut
 * to a line count is separate: it breaks lines by another wrap mode and returns strings instead of
 * drawing.
 */
#include "design/components/WrappedText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace quillo {

namespace {

// Lays `text` out in lines of `width`; returns the size used.
QSizeF layOut(QTextLayout &layout, double width, double lineSpacing)
{
    // WordWrap breaks between words only, so a word longer than `width` sticks out and the
    // returned width can exceed the one asked for.
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    double widest = 0;
    bool first = true;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (!first)
            y += lineSpacing;
        first = false;
        line.setPosition(QPointF(0, y));
        y += line.height();
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    return {widest, y};
}

} // namespace

WrappedText::WrappedText(const QString &text, Style style, QWidget *parent)
    : M8Control(parent), m_text(text), m_style(std::move(style))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void WrappedText::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    // The size hints depend on the text, so the parent layout has to ask again; the text is also
    // the accessible fallback name.
    updateGeometry();
    update();
    accessibleNameChanged();
}

QSizeF WrappedText::measure(const QString &text, const QFont &font, double width,
                            double lineSpacing)
{
    QTextLayout layout(text, font);
    return layOut(layout, width, lineSpacing);
}

double WrappedText::draw(QPainter &painter, const QString &text, const QFont &font,
                         const QPointF &topLeft, double width, double lineSpacing)
{
    QTextLayout layout(text, font);
    layOut(layout, width, lineSpacing);
    layout.draw(&painter, topLeft);
    return layout.lineCount() > 0 ? layout.lineAt(0).ascent() : 0.0;
}

double WrappedText::firstAscent(const QString &text, const QFont &font)
{
    // Empty text is measured as one space, so the result is still an ascent of `font`.
    QTextLayout layout(text.isEmpty() ? QStringLiteral(" ") : text, font);
    layOut(layout, kUnboundedWidth, 0);
    return layout.lineCount() > 0 ? layout.lineAt(0).ascent() : 0.0;
}

int WrappedText::heightForWidth(int width) const
{
    // The same cap as in paintControl(), so the height fits the lines painted: with maxWidth 300,
    // a widget 500 wide still wraps at 300.
    const double usable = std::min(double(width), m_style.maxWidth);
    return int(std::ceil(measure(m_text, m_style.font(), usable, m_style.lineSpacing).height()));
}

QSize WrappedText::boundsSizeHint() const
{
    const QFont font = m_style.font();
    const double natural = measure(m_text, font, kUnboundedWidth, 0).width();
    // Rounded up, since a width a fraction too small would wrap the last word: 120.3 becomes 121.
    const int width = int(std::ceil(std::min(natural, m_style.maxWidth)));
    return {width, heightForWidth(width)};
}

QSize WrappedText::boundsMinimumSizeHint() const
{
    // Width 0 breaks after every word, so the widest line is the longest word, the narrowest width
    // at which no word sticks out.
    const double widestWord = measure(m_text, m_style.font(), 0, 0).width();
    const int width = int(std::ceil(std::min(widestWord, m_style.maxWidth)));
    return {width, heightForWidth(width)};
}

void WrappedText::paintControl(QPainter &painter)
{
    const QRectF box = bounds();
    painter.setPen(m_style.colour());
    draw(painter, m_text, m_style.font(), box.topLeft(), std::min(box.width(), m_style.maxWidth),
         m_style.lineSpacing);
}

QStringList WrappedText::linesCutInTheMiddle(const QString &text, const QFont &font, double width,
                                             int maxLines)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    qsizetype restStart = -1;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1.0, width));
        // Stops at the last allowed line if text would remain after it. With maxLines 2 and text
        // for three lines, line one is appended, and line two sets restStart to its own start, so
        // the elided string covers lines two and three. Text that ends on the last line is
        // appended whole.
        if (lines.size() == maxLines - 1 && line.textStart() + line.textLength() < text.size()) {
            restStart = line.textStart();
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    if (restStart >= 0)
        lines.append(
            QFontMetricsF(font).elidedText(text.mid(restStart).trimmed(), Qt::ElideMiddle, width));
    return lines;
}

} // namespace quillo
