#pragma once

#include <QSpacerItem>
#include <QWidget>

#include <functional>

namespace quillo {

class LineText;
class WrappedText;

// A label and a value side by side, `spacing` apart, their first lines on one baseline; the
// value takes the rest of the width. The offsets follow the theme's fonts. GUI thread.
class BaselineRow : public QWidget
{
public:
    // The distance from a text's top to its first baseline, in the font it paints in now.
    using Ascent = std::function<double()>;

    BaselineRow(QWidget *label, Ascent labelAscent, QWidget *value, Ascent valueAscent, int spacing,
                QWidget *parent = nullptr);

    // The ascent of a one-line text (drawn from its top) and of a wrapping text's first line.
    static Ascent ascentOf(const LineText *text);
    static Ascent ascentOf(const WrappedText *text);

private:
    void alignBaselines();

    Ascent m_labelAscent;
    Ascent m_valueAscent;
    QSpacerItem *m_labelGap = nullptr;
    QSpacerItem *m_valueGap = nullptr;
};

} // namespace quillo
