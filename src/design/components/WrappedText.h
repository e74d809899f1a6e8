#pragma once

#include "design/M8Accessible.h"
#include "design/M8Control.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <functional>
#include <limits>

namespace quillo {

// Text that wraps onto as many lines as it needs, at most `maxWidth` wide, with extra space
// between lines; font and colour come from the theme each time it paints. Its height follows
// its width. GUI thread.
class WrappedText : public M8Control, public M8Accessible
{
    Q_OBJECT

public:
    struct Style {
        std::function<QFont()> font;
        std::function<QColor()> colour;
        double lineSpacing = 0.0;
        double maxWidth = std::numeric_limits<double>::infinity();
    };

    WrappedText(const QString &text, Style style, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    const Style &style() const { return m_style; }

    // The size of `text` wrapped to `width` (0: every word on its own line): the widest line
    // and the lines' heights with `lineSpacing` between them.
    static QSizeF measure(const QString &text, const QFont &font, double width, double lineSpacing);
    // A width for measure() that wraps no line.
    static constexpr int kUnboundedWidth = std::numeric_limits<int>::max() / 4;
    // Draws `text` wrapped to `width` with its top left corner at `topLeft`, in the painter's pen.
    // Returns the first line's ascent (0 for no lines).
    static double draw(QPainter &painter, const QString &text, const QFont &font,
                       const QPointF &topLeft, double width, double lineSpacing);
    // The ascent of the first line of `text` in `font`.
    static double firstAscent(const QString &text, const QFont &font);
    // `text` wrapped at word boundaries (or anywhere in a long word) to `width`, at most
    // `maxLines` lines; the rest of a longer text is cut in the middle on the last line.
    static QStringList linesCutInTheMiddle(const QString &text, const QFont &font, double width,
                                           int maxLines);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
    QString accessibleFallbackName() const override { return m_text; }

protected:
    QSize boundsSizeHint() const override;
    QSize boundsMinimumSizeHint() const override;
    void paintControl(QPainter &painter) override;

private:
    QString m_text;
    Style m_style;
};

} // namespace quillo
