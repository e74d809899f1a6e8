#pragma once

#include "design/M8Control.h"

namespace quillo {

// A control made of other widgets: its layout fills the bounds, and the overhang around them
// leaves room for what the children paint outside their own bounds (focus rings, glows,
// shadows), which a plain parent widget would cut off. Layouts place it by its bounds like any
// control. GUI thread.
class OverhangContainer : public M8Control
{
    Q_OBJECT

public:
    // Enough for the children's rings, shadows and glows.
    static constexpr int kOverhang = 16;

    explicit OverhangContainer(QWidget *parent = nullptr);

    // Installs `layout` with its margins grown by the overhang; `margins` are the layout's own,
    // inside the bounds.
    void setBoundsLayout(QLayout *layout, const QMargins &margins = {});

protected:
    QSize boundsSizeHint() const override;
    QSize boundsMinimumSizeHint() const override;
    void paintControl(QPainter &painter) override;
};

} // namespace quillo
