/*
 * Builds the fonts from the current theme and hands them to `WrappedText` as functions, so the
 * banner texts carry a way to get their font and colour, not fixed values.
 */
#include "firmware/ui/FirmwareTextStyles.h"

#include "design/Theme.h"
#include "design/components/WrappedText.h"

namespace quillo::FirmwareTextStyles {

namespace {

QFont mono(double base, QFont::Weight weight, double tracking = 0)
{
    QFont font = Theme::current().m8Typography().monoFont(base, weight);
    // Zero, the default, leaves the font's own letter spacing; `value` and `small` rely on it.
    if (tracking > 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

} // namespace

QFont heading()
{
    return mono(10, QFont::Bold, 1.2);
}

QFont value()
{
    return mono(11, QFont::Normal);
}

QFont small()
{
    return mono(9, QFont::Normal);
}

WrappedText *text(const QString &text, QFont (*font)(), std::function<QColor()> colour,
                  QWidget *parent)
{
    return new WrappedText(text, {font, std::move(colour)}, parent);
}

WrappedText *title(const QString &text, QWidget *parent)
{
    // The parameter `text` hides the function of that name, so the call has to be qualified.
    return FirmwareTextStyles::text(
        text.toUpper(), heading, [] { return Theme::current().m8AccentText(); }, parent);
}

WrappedText *line(const QString &text, QWidget *parent)
{
    return FirmwareTextStyles::text(
        text.toUpper(), heading, [] { return Theme::current().m8Palette().ink1; }, parent);
}

} // namespace quillo::FirmwareTextStyles
