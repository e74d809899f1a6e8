#pragma once

#include "design/M8Control.h"

namespace quillo {

// A control made of other widgets: its layout fills the bounds. The children's rings, glows and
// shadows float above it like every control's overhang, so none is cut at its edges and nothing
// of its content is given up for them. Layouts place it by its bounds like any control. GUI
// thread.
class OverhangContainer : public M8Control
{
public:
    explicit OverhangContainer(QWidget *parent = nullptr);

    // Installs `layout` with `margins`, inside the bounds.
    void setBoundsLayout(QLayout *layout, const QMargins &margins = {});

protected:
    QSize boundsSizeHint() const override;
    QSize boundsMinimumSizeHint() const override;
    void paintControl(QPainter &painter) override;
};

} // namespace quillo
