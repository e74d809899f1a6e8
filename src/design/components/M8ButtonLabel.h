#pragma once

#include "design/M8Control.h"
#include "design/M8Theme.h"
#include "design/components/M8ButtonSize.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include <limits>
#include <optional>

namespace quillo {

// The caption block of the text buttons: an optional symbol, then the upper-cased title in the
// size's bold label font tracked 1.2, padded to the sides, exactly the size's height, as wide as
// its content; a caption that does not fit loses characters in its middle. No fill and no
// border. As a widget it draws in its foreground colour (ink0 unless set). GUI thread.
class M8ButtonLabel : public M8Control
{
public:
    static constexpr double kSpacing = 6;
    static constexpr double kTracking = 1.2;

    // Where the parts go, the label's left edge at 0 and its top at 0. `captionWidth` is the
    // caption's natural width, `iconSize` 0 without a symbol; `availableWidth` caps the label's
    // width by shortening the caption.
    struct Layout {
        QSizeF size;
        QRectF icon; // empty without a symbol
        QRectF caption;
    };
    static Layout layout(M8ButtonSize size, double captionWidth, double iconSize,
                         double availableWidth = std::numeric_limits<double>::infinity());

    // The label font for a size: the size's role, bold, in the typography's design.
    static M8Theme::FontChoice fontChoice(M8ButtonSize size, const M8Theme::Typography &typography);
    // fontChoice() of the current theme, tracked 1.2.
    static QFont font(M8ButtonSize size);
    // The natural size of a label with these contents in the current theme.
    static QSizeF naturalSize(const QString &title, const QString &systemImage, M8ButtonSize size);
    // Draws a label into `rect` (its height is the size's; its width may be less than natural,
    // and a wider rect has the label in its middle).
    static void paint(QPainter &painter, const QRectF &rect, const QString &title,
                      const QString &systemImage, M8ButtonSize size, const QColor &colour);
    // The caption as drawn in `width`: upper-cased, elided in the middle when too wide.
    static QString shownCaption(const QString &title, const QFont &font, double width);

    explicit M8ButtonLabel(const QString &title = {}, const QString &systemImage = {},
                           M8ButtonSize size = M8ButtonSize::md, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    QString systemImage() const { return m_systemImage; }
    void setSystemImage(const QString &systemImage);
    M8ButtonSize buttonSize() const { return m_size; }
    void setButtonSize(M8ButtonSize size);
    // None: palette ink0.
    void setForeground(const std::optional<QColor> &colour);

protected:
    QSize boundsSizeHint() const override;
    QSize boundsMinimumSizeHint() const override;
    void paintControl(QPainter &painter) override;

private:
    void contentChanged();

    QString m_title;
    QString m_systemImage;
    M8ButtonSize m_size;
    std::optional<QColor> m_foreground;
};

} // namespace quillo
