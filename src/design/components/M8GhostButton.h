#pragma once

#include "design/components/M8TextButton.h"

namespace quillo {

// The secondary action: ink0 caption on bg2 (bg3 while hovered) with a border0 edge. GUI thread.
class M8GhostButton : public M8TextButton
{
    Q_OBJECT

public:
    explicit M8GhostButton(const QString &title = {}, const QString &systemImage = {},
                           M8ButtonSize size = M8ButtonSize::md, QWidget *parent = nullptr);

    QColor foreground() const override;

protected:
    void paintShape(QPainter &painter, const QRectF &frame, double radius) override;
};

} // namespace quillo
