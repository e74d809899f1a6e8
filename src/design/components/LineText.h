#pragma once

#include "design/M8Accessible.h"
#include "design/M8Control.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <functional>

namespace quillo {

// One line of text in a font and colour read from the theme each time it paints, cut with an
// ellipsis where its width runs short (at the end, in the middle or, with ElideNone, not at all).
// Assistive technology reads the whole text, and hears of each change. GUI thread.
class LineText : public M8Control, public M8Accessible
{
    Q_OBJECT

public:
    struct Style {
        std::function<QFont()> font;
        std::function<QColor()> colour;
        Qt::TextElideMode elide = Qt::ElideNone;
        // The text changes with the clock (an elapsed time, a percentage): assistive technology
        // reads it when asked and is not told of every new value.
        bool ticks = false;
        // Where the text sits across a width wider than it (Qt::AlignLeft, AlignHCenter or
        // AlignRight).
        Qt::Alignment alignment = Qt::AlignLeft;
    };

    LineText(const QString &text, Style style, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    const Style &style() const { return m_style; }
    void setTicks(bool ticks) { m_style.ticks = ticks; }
    // A line that Tab reaches (an outcome's heading, where the focus lands) shows the focus ring
    // around it. Off by default.
    void setTabStop(bool stop);
    // The text as it fits the current width.
    QString displayedText() const;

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
