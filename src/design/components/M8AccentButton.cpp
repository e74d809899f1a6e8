/*
 * Lays out, measures and paints a button from its title, optional symbol and the current theme. A
 * single static layout serves both the size hint and the painting, so the two agree. Title, symbol
 * and theme changes all pass through contentChanged(), which refreshes whatever depends on the
 * width.
 */
#include "design/components/M8AccentButton.h"

#include "design/GlowCache.h"
#include "design/M8AccentTextModifier.h"
#include "design/Theme.h"
#include "design/components/KeyboardFocus.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quillo {

namespace {

constexpr double kTitleBase = 10;
constexpr double kTitleTracking = 1.2;

} // namespace

// For a title 50 wide with a symbol: the symbol sits at x 12, y 7.5, the title starts at 12 + 13 +
// 6 = 31 and ends at 81, and the button is 93 wide. Without one the title starts at 12 and the
// width is 74.
M8AccentButton::Layout M8AccentButton::layout(double titleWidth, bool hasSymbol)
{
    double x = kPadding;
    QRectF symbol;
    if (hasSymbol) {
        symbol = QRectF(x, (kHeight - kSymbolSize) / 2, kSymbolSize, kSymbolSize);
        x += kSymbolSize + kSpacing;
    }
    const QRectF title(x, 0, titleWidth, kHeight);
    return {QSizeF(title.right() + kPadding, kHeight), symbol, title};
}

QColor M8AccentButton::fillColor(const QColor &accent)
{
    // The alpha is replaced, not scaled: an accent that is itself translucent still gives 0.1.
    QColor colour = accent;
    colour.setAlphaF(0.1f);
    return colour;
}

QColor M8AccentButton::borderColor(const QColor &accent)
{
    QColor colour = accent;
    colour.setAlphaF(0.6f);
    return colour;
}

M8AccentButton::M8AccentButton(const QString &title, const QString &systemImage, QWidget *parent)
    : M8PressableButton(parent), m_title(title), m_systemImage(systemImage)
{
    // Set before contentChanged(), which reads the style's reach.
    setPressableStyle(M8PressableStyle::button());
    setDimsWhenDisabled(true);
    contentChanged();
}

void M8AccentButton::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    contentChanged();
}

void M8AccentButton::setSystemImage(const QString &systemImage)
{
    if (systemImage == m_systemImage)
        return;
    m_systemImage = systemImage;
    contentChanged();
}

M8Theme::FontChoice M8AccentButton::titleFontChoice(const M8Theme::Typography &typography)
{
    return typography.monoFontChoice(kTitleBase, QFont::Bold);
}

QFont M8AccentButton::titleFont() const
{
    QFont font = M8Theme::font(titleFontChoice(theme().m8Typography()));
    // Tracking is part of the font, so the measured width includes it just as the drawn text does.
    font.setLetterSpacing(QFont::AbsoluteSpacing, kTitleTracking);
    return font;
}

QSize M8AccentButton::boundsSizeHint() const
{
    const QSizeF size = currentLayout().size;
    return {static_cast<int>(std::ceil(size.width())), static_cast<int>(size.height())};
}

void M8AccentButton::paintLabel(QPainter &painter)
{
    const QColor accent = theme().m8Accent();
    const QRectF frame = bounds();
    QPainterPath shape;
    shape.addRoundedRect(frame, kRadius, kRadius);
    painter.fillPath(shape, fillColor(accent));
    painter.setPen(QPen(borderColor(accent), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    // A 1-wide pen straddles its path, so the path is inset by half: the stroke then covers 0 to 1
    // inside the frame, and the radius shrinks by the same half to stay parallel to the fill's
    // corner.
    painter.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), kRadius - 0.5, kRadius - 0.5);

    const Layout parts = currentLayout();
    // The layout starts at 0, 0; its parts are moved to where the bounds begin.
    const QPointF origin = frame.topLeft();
    if (!m_systemImage.isEmpty())
        M8AccentTextModifier::drawGlyph(painter, m_systemImage, parts.symbol.translated(origin),
                                        kSymbolSize, QFont::Bold, glowCache());
    painter.setFont(titleFont());
    M8AccentTextModifier::drawText(painter, parts.title.translated(origin),
                                   Qt::AlignLeft | Qt::AlignVCenter, displayedTitle(), glowCache());

    if (KeyboardFocus::showsRing(*this))
        drawFocusRing(painter, frame, kRadius);
}

void M8AccentButton::themeChanged()
{
    // The title font comes from the theme's typography, so a theme change can alter the width as
    // well as the colours.
    contentChanged();
    M8PressableButton::themeChanged();
}

M8AccentButton::Layout M8AccentButton::currentLayout() const
{
    // Measures the upper-cased title, since that is what gets drawn and it is usually wider than
    // the one set.
    const double titleWidth = QFontMetricsF(titleFont()).horizontalAdvance(displayedTitle());
    return layout(titleWidth, !m_systemImage.isEmpty());
}

void M8AccentButton::contentChanged()
{
    const QSizeF size = currentLayout().size;
    // Room for whichever reaches further, the focus ring or the press style at this size. The
    // reach is computed from the size, so a new title needs it computed again.
    setOverhang(std::max(kFocusRingReach, pressableStyle().reach(size.width(), size.height())));
    // Assistive technology gets the title as it was set, not upper-cased.
    setAccessibleName(m_title);
    updateGeometry();
    update();
}

} // namespace quillo
