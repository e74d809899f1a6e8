/*
 * Draws a chip preview's title and reports how tall it must be. Measuring and painting both break
 * the text through lines() with the same font, so the height a layout grants matches the lines
 * drawn. The text is broken again at each call, so no cached lines can go stale.
 */
#include "browse/ui/ChipPreviewTitle.h"

#include "design/GlowCache.h"
#include "design/M8AccentTextModifier.h"
#include "design/Theme.h"
#include "design/components/WrappedText.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace quillo {

ChipPreviewTitle::ChipPreviewTitle(const QString &text, QWidget *parent)
    : M8Control(parent), m_text(text)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The glow reaches past the text, so the control asks for that much room around its bounds.
    setOverhang(static_cast<int>(GlowCache::reach(M8AccentTextModifier::kGlowRadius)));
}

void ChipPreviewTitle::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    // Another text may need another number of lines, so the layout has to ask for the height
    // again.
    updateGeometry();
    update();
    accessibleNameChanged();
}

QFont ChipPreviewTitle::titleFont()
{
    return Theme::current().m8Typography().monoFont(kBaseSize, QFont::ExtraBold);
}

QStringList ChipPreviewTitle::lines(const QString &text, const QFont &font, double width)
{
    return WrappedText::linesCutInTheMiddle(text, font, width, kMaxLines);
}

int ChipPreviewTitle::heightForWidth(int width) const
{
    // An empty title still takes one line, so the panel does not collapse. Two lines of 15.6 make
    // 31.2, rounded up to 32 so the last is not clipped.
    const qsizetype count = std::max<qsizetype>(1, lines(m_text, titleFont(), width).size());
    return static_cast<int>(std::ceil(count * QFontMetricsF(titleFont()).height()));
}

QSize ChipPreviewTitle::boundsSizeHint() const
{
    const QFontMetricsF metrics(titleFont());
    return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(m_text))),
                 static_cast<int>(std::ceil(metrics.height())));
}

QSize ChipPreviewTitle::boundsMinimumSizeHint() const
{
    // Zero width lets a layout squeeze the title below its one-line width, where it wraps or is
    // cut.
    return QSize(0, boundsSizeHint().height());
}

void ChipPreviewTitle::paintControl(QPainter &painter)
{
    const QFont font = titleFont();
    painter.setFont(font);
    const double lineHeight = QFontMetricsF(font).height();
    double top = 0;
    for (const QString &line : shownLines()) {
        M8AccentTextModifier::drawText(painter, QRectF(0, top, bounds().width(), lineHeight),
                                       Qt::AlignLeft | Qt::AlignTop, line, glowCache());
        top += lineHeight;
    }
}

} // namespace quillo
