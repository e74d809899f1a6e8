/*
 * Paints a caption over a formatted value and swaps the value for a line edit while a number is
 * typed. startEntry() opens the edit; submit() and cancel() both close it through endEntry(), and
 * m_typing tells painting and event handling whether an entry is open. Typed text goes through
 * parse() and leaves as valueTyped(), while m_value changes only when the owner calls setValue().
 * Setters that change a shown text also refresh the accessible name, the size hint and the
 * picture.
 */
#include "design/components/M8FaderReadout.h"

#include "design/Theme.h"
#include "design/components/Range.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>

#include <cmath>

namespace quillo {

namespace {

Qt::Alignment horizontal(Qt::Alignment alignment)
{
    return alignment & Qt::AlignHorizontal_Mask;
}

// One line of text in `rect`: shrunk down to kMinimumScale of its size when it does not fit, then
// cut at the end.
void drawLine(QPainter &painter, const QRectF &rect, Qt::Alignment alignment, const QString &text,
              QFont font)
{
    const double natural = QFontMetricsF(font).horizontalAdvance(text);
    if (natural > rect.width() && natural > 0) {
        // A text 100 wide in a 90 wide rectangle is scaled by 0.9. In a 60 wide one it would need
        // 0.6, so it stops at 0.8 and the elision below cuts the rest.
        const double scale = std::max(rect.width() / natural, M8FaderReadout::kMinimumScale);
        font.setPointSizeF(font.pointSizeF() * scale);
    }
    painter.setFont(font);
    // Measured again with the font that is really painted, since the shrunk one has other widths.
    const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, rect.width());
    painter.drawText(rect, int(horizontal(alignment) | Qt::AlignVCenter), shown);
}

} // namespace

std::optional<double> M8FaderReadout::parse(const QString &text, double lower, double upper,
                                            double grid)
{
    // Static, so the pattern is built once. Digits before the point are optional, but at least one
    // digit must end the match: ".5" matches whole, and "3." matches as "3".
    static const QRegularExpression number(QStringLiteral("[-+]?[0-9]*\\.?[0-9]+"));
    QString normalised = text;
    // The typographic minus is not the "-" of the pattern; left as it is, its sign would be
    // skipped and a negative number read as positive. With both replacements "−12,5 dB" gives
    // -12.5.
    normalised.replace(QChar(0x2212), QLatin1Char('-'));
    normalised.replace(QLatin1Char(','), QLatin1Char('.'));
    const QRegularExpressionMatch match = number.match(normalised);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    double value = match.captured().toDouble(&ok);
    if (!ok || std::isnan(value))
        return std::nullopt;
    // Snapped before it is clamped, so that both ends of the range can be typed.
    if (grid > 0)
        value = grid * std::round(value / grid); // halves away from zero
    // With a grid of 0.5, 3.3 has become 3.5 and -0.25 has become -0.5 by now. An end that lies
    // off the grid can still be returned: with an upper end of 6.2, a typed 7 stays 7 on the grid
    // and is then cut to 6.2.
    return clamped(value, lower, upper);
}

M8Theme::FontChoice M8FaderReadout::fontChoice(const M8Theme::Typography &typography)
{
    return typography.monoFontChoice(9, QFont::Bold);
}

M8FaderReadout::M8FaderReadout(QWidget *parent) : M8Control(parent), m_field(new QLineEdit(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_field->hide();
    m_field->setFrame(false);
    // Escape and the loss of focus are delivered to the field, not to this widget, so they are
    // caught on their way there.
    m_field->installEventFilter(this);
    styleField();
    connect(m_field, &QLineEdit::returnPressed, this, &M8FaderReadout::submit);
    updateAccessibleName();
}

M8FaderReadout::~M8FaderReadout() = default;

void M8FaderReadout::setCaption(const QString &caption)
{
    m_caption = caption;
    updateAccessibleName();
    // The size hint is measured from the caption and the value text, so a layout has to ask for it
    // again.
    updateGeometry();
    update();
}

void M8FaderReadout::setValue(double value)
{
    if (value == m_value)
        return;
    m_value = value;
    updateAccessibleName();
    updateGeometry();
    update();
}

// The range is read when an entry is submitted. A value already held is neither clamped nor
// repainted.
void M8FaderReadout::setRange(double lower, double upper)
{
    m_lower = lower;
    m_upper = upper;
}

void M8FaderReadout::setGrid(double grid)
{
    m_grid = grid;
}

void M8FaderReadout::setFormat(Format format)
{
    m_format = std::move(format);
    updateAccessibleName();
    updateGeometry();
    update();
}

QString M8FaderReadout::formattedValue() const
{
    // Calling an empty std::function throws, hence the fallback.
    return m_format ? m_format(m_value) : QString::number(m_value);
}

void M8FaderReadout::setAlignment(Qt::Alignment alignment)
{
    // Only the horizontal part is kept; painting and the field each add the vertical centring
    // themselves.
    m_alignment = horizontal(alignment);
    m_field->setAlignment((m_alignment & Qt::AlignTrailing ? Qt::AlignRight : Qt::AlignLeft) |
                          Qt::AlignVCenter);
    update();
}

void M8FaderReadout::setCaptionTint(std::optional<QColor> tint)
{
    m_captionTint = std::move(tint);
    update();
}

void M8FaderReadout::setHelp(const QString &help)
{
    setToolTip(help);
}

void M8FaderReadout::setLearning(bool learning)
{
    if (learning == m_learning)
        return;
    m_learning = learning;
    // The open text is dropped, not applied; without an open entry cancel() does nothing.
    if (learning)
        cancel();
}

void M8FaderReadout::startEntry()
{
    if (!isEnabled() || m_learning || m_typing)
        return;
    // Set before the field appears, so that a focus-out or a repaint from here on finds the entry
    // open.
    m_typing = true;
    m_field->setText(formattedValue());
    // Placed anew because the line height depends on the theme's font, which can change without a
    // resize.
    m_field->setGeometry(valueLineRect().toAlignedRect());
    m_field->show();
    m_field->setFocus(Qt::MouseFocusReason);
    update();
}

QRectF M8FaderReadout::valueLineRect() const
{
    const QRectF area = bounds();
    const double line = lineHeight();
    // The two lines form one block centred in the bounds: 40 high with lines of 12 leaves 8 above,
    // so the caption starts at 8 and the value at 20. If the height is too small for both, the
    // block sticks out equally above and below.
    const double top = area.top() + (area.height() - 2 * line) / 2;
    return {area.left(), top + line, area.width(), line};
}

QSize M8FaderReadout::boundsSizeHint() const
{
    const QFontMetricsF metrics(textFont());
    const double width =
        std::max(metrics.horizontalAdvance(m_caption), metrics.horizontalAdvance(formattedValue()));
    // Room for the wider of the two texts plus the field's padding on both sides, rounded up so
    // that a fraction of a pixel does not force shrinking.
    return {int(std::ceil(width)) + 2 * int(kFieldPadding), int(std::ceil(2 * lineHeight()))};
}

void M8FaderReadout::paintControl(QPainter &painter)
{
    const M8Theme::Palette &palette = theme().m8Palette();
    const QRectF valueLine = valueLineRect();
    const QRectF captionLine = valueLine.translated(0, -valueLine.height());
    const QFont font = textFont();

    painter.setPen(m_captionTint.value_or(palette.ink2));
    drawLine(painter, captionLine, m_alignment, m_caption, font);
    // During an entry the value is not painted, as it would show through the transparent field.
    if (!m_typing) {
        painter.setPen(palette.ink0);
        drawLine(painter, valueLine, m_alignment, formattedValue(), font);
        return;
    }
    // The field's ground and accent border; the field itself is transparent.
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.bg3);
    painter.drawRoundedRect(valueLine, kFieldRadius, kFieldRadius);
    painter.setPen(QPen(theme().m8Accent(), 1.0));
    painter.setBrush(Qt::NoBrush);
    // A 1 wide pen is centred on its path, so moving the path in by half a pixel keeps the whole
    // border inside the value line. The radius shrinks by the same half.
    painter.drawRoundedRect(valueLine.adjusted(0.5, 0.5, -0.5, -0.5), kFieldRadius - 0.5,
                            kFieldRadius - 0.5);
}

void M8FaderReadout::mouseDoubleClickEvent(QMouseEvent *event)
{
    // An ignored event travels on to the parent widget.
    if (event->button() != Qt::LeftButton || !inBounds(event->position())) {
        event->ignore();
        return;
    }
    startEntry();
}

void M8FaderReadout::resizeEvent(QResizeEvent *event)
{
    M8Control::resizeEvent(event);
    m_field->setGeometry(valueLineRect().toAlignedRect());
}

void M8FaderReadout::themeChanged()
{
    styleField();
    M8Control::themeChanged();
}

bool M8FaderReadout::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field) {
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            cancel();
            // Consumed, so that Escape ends only the entry and does not also reach the field or a
            // parent.
            return true;
        }
        // Not consumed: the field still has to handle its own loss of focus. The reason is not
        // looked at, so switching to another window drops the entry too.
        if (event->type() == QEvent::FocusOut)
            cancel();
    }
    return M8Control::eventFilter(watched, event);
}

QFont M8FaderReadout::textFont() const
{
    QFont font = M8Theme::font(fontChoice(theme().m8Typography()));
    // Set here, in the one place the font is made, so that measuring, painting and the field agree
    // on the widths.
    font.setLetterSpacing(QFont::AbsoluteSpacing, kTracking);
    return font;
}

double M8FaderReadout::lineHeight() const
{
    return std::ceil(QFontMetricsF(textFont()).height());
}

void M8FaderReadout::submit()
{
    if (!m_typing)
        return;
    const QString typed = m_field->text();
    // Ended before the signal, so that a slot finds the readout out of its entry and can set the
    // value at once. Unreadable text ends the entry as well, and the old value shows again.
    endEntry();
    const std::optional<double> value = parse(typed, m_lower, m_upper, m_grid);
    if (value && *value != m_value)
        Q_EMIT valueTyped(*value);
}

void M8FaderReadout::cancel()
{
    if (m_typing)
        endEntry();
}

void M8FaderReadout::endEntry()
{
    m_typing = false;
    // Hiding the focused field moves the focus away; the focus-out finds the entry ended.
    m_field->hide();
    update();
}

void M8FaderReadout::styleField()
{
    const M8Theme::Palette &palette = theme().m8Palette();
    // Starts from the field's own palette, so that roles not set below keep their colours.
    QPalette colours = m_field->palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, palette.ink0);
    colours.setColor(QPalette::Highlight, theme().m8Accent());
    colours.setColor(QPalette::HighlightedText, palette.bg0);
    m_field->setPalette(colours);
    m_field->setFont(textFont());
    m_field->setTextMargins(int(kFieldPadding), 0, int(kFieldPadding), 0);
}

void M8FaderReadout::updateAccessibleName()
{
    // The value is part of the name, such as "Gain, -6 dB", so whatever changes the caption, the
    // value or the format has to call this.
    setAccessibleName(m_caption + QStringLiteral(", ") + formattedValue());
}

} // namespace quillo
