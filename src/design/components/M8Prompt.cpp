/*
 * Lays out a marker and one content widget by hand, without a QLayout, so that their first
 * baselines meet. place() is the one source of geometry: the size hints, heightForWidth(),
 * painting and layoutContent() all go through it and so agree. Fonts have to be applied before
 * measuring, and the content is placed again after a resize, a theme change or a layout request
 * from a child.
 */
#include "design/components/M8Prompt.h"

#include "design/GlowCache.h"
#include "design/M8AccentTextModifier.h"
#include "design/Theme.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/WrappedText.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quillo {

M8Prompt::M8Prompt(QWidget *content, QWidget *parent) : M8Control(parent), m_content(content)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The glow and the focus ring may overlap, so the larger of the two reaches makes room for
    // both.
    setOverhang(
        std::max(int(GlowCache::reach(M8AccentTextModifier::kGlowRadius)), kFocusRingReach + 1));
    if (m_content) {
        m_content->setParent(this);
        m_content->show();
    }
    applyDefaults();
}

// Delegates with no content, then installs its own text widget. The defaults are applied again at
// the end, once that child exists.
M8Prompt::M8Prompt(const QString &text, QWidget *parent)
    : M8Prompt(static_cast<QWidget *>(nullptr), parent)
{
    WrappedText::Style style;
    // The font and the colour are functions that ask the current theme when called, so they hold
    // no copy that a theme change would leave stale.
    style.font = [] { return Theme::current().m8Typography().bodyFont(); };
    style.colour = [] { return Theme::current().m8Palette().ink1; };
    style.lineSpacing = kLineSpacing;
    m_text = new WrappedText(text, style, this);
    m_content = m_text;
    m_text->show();
    applyDefaults();
}

QString M8Prompt::accessibleFallbackName() const
{
    return m_text ? m_text->text() : QString();
}

bool M8Prompt::accessibleShowsChild(const QWidget *child) const
{
    // The prompt itself already reads this text as its name, so showing the child too would
    // present it twice. Other content stays visible; m_text is then null and matches no real
    // child.
    return child != m_text;
}

QFont M8Prompt::markerFont() const
{
    return theme().m8Typography().font(M8Theme::TextRole::title, QFont::Bold);
}

double M8Prompt::contentHeight(double width) const
{
    // m_content is a QPointer, so it is also null once the content has been destroyed elsewhere.
    if (!m_content)
        return 0;
    // Wrapping content is measured at the width cut to whole pixels: 120.7 asks for the height at
    // 120.
    if (m_content->hasHeightForWidth())
        return m_content->heightForWidth(int(width));
    return m_content->sizeHint().height();
}

// Computes positions relative to the top left of the bounds. The larger ascent sets the common
// baseline and the other item moves down to it: with a marker ascent of 16 and a content ascent of
// 12, the baseline is 16, the marker starts at 0 and the content at 4.
M8Prompt::Placement M8Prompt::place(double width) const
{
    const QFontMetricsF marker(markerFont());
    const double markerWidth = marker.horizontalAdvance(kMarker);
    // Bounds narrower than the marker and the gap leave the content a width of 0, not a negative
    // one.
    const double contentWidth = std::max(width - markerWidth - kSpacing, 0.0);
    // The content's first baseline: its font's ascent below its top (the top of its first line).
    const double contentAscent =
        m_content ? QFontMetricsF(m_content->font()).ascent() : marker.ascent();
    const double baseline = std::max(marker.ascent(), contentAscent);
    const QRectF markerRect(0, baseline - marker.ascent(), markerWidth, marker.height());
    const QPointF contentTopLeft(markerWidth + kSpacing, baseline - contentAscent);
    // Whichever item ends lower decides the height.
    const double height =
        std::max(markerRect.bottom(), contentTopLeft.y() + contentHeight(contentWidth));
    return {markerRect, contentTopLeft, contentWidth, height};
}

int M8Prompt::heightForWidth(int width) const
{
    return int(std::ceil(place(width).height));
}

QSize M8Prompt::boundsSizeHint() const
{
    const double markerWidth = QFontMetricsF(markerFont()).horizontalAdvance(kMarker);
    const double contentWidth = m_content ? m_content->sizeHint().width() : 0;
    const int width = int(std::ceil(markerWidth + kSpacing + contentWidth));
    return {width, int(std::ceil(place(width).height))};
}

QSize M8Prompt::boundsMinimumSizeHint() const
{
    const double markerWidth = QFontMetricsF(markerFont()).horizontalAdvance(kMarker);
    // A widget with nothing to suggest returns an invalid hint of width -1, which must not eat
    // into the gap.
    const double contentWidth = m_content ? std::max(m_content->minimumSizeHint().width(), 0) : 0;
    const int width = int(std::ceil(markerWidth + kSpacing + contentWidth));
    // The height belongs to this narrowest width, so wrapping text can make the minimum taller
    // than the preferred size.
    return {width, int(std::ceil(place(width).height))};
}

void M8Prompt::paintControl(QPainter &painter)
{
    const Placement placement = place(bounds().width());
    painter.setFont(markerFont());
    M8AccentTextModifier::drawText(painter, placement.marker.translated(bounds().topLeft()),
                                   Qt::AlignLeft | Qt::AlignTop, kMarker, glowCache());
    if (KeyboardFocus::showsRing(*this))
        drawFocusRing(painter, bounds(), 2.0);
}

void M8Prompt::themeChanged()
{
    // The new font comes first because layoutContent() measures with it.
    applyDefaults();
    M8Control::themeChanged();
    layoutContent();
}

void M8Prompt::resizeEvent(QResizeEvent *event)
{
    M8Control::resizeEvent(event);
    layoutContent();
}

bool M8Prompt::event(QEvent *event)
{
    // A child whose size hint changes makes Qt post this event to a parent without a layout.
    // updateGeometry() passes the news on to the enclosing layout, and the content is placed
    // afresh.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        layoutContent();
    }
    return M8Control::event(event);
}

void M8Prompt::applyDefaults()
{
    // Inherited by the content and its children unless they set their own.
    setFont(theme().m8Typography().bodyFont());
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, theme().m8Palette().ink1);
    colours.setColor(QPalette::Text, theme().m8Palette().ink1);
    setPalette(colours);
}

void M8Prompt::layoutContent()
{
    if (!m_content)
        return;
    const QRectF box = bounds();
    const Placement placement = place(box.width());
    // The aligned rectangle rounds outwards to whole pixels, so no fraction of the measured space
    // is lost.
    m_content->setGeometry(
        QRectF(box.topLeft() + placement.contentTopLeft,
               QSizeF(placement.contentWidth, contentHeight(placement.contentWidth)))
            .toAlignedRect());
}

} // namespace quillo
