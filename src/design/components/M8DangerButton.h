#pragma once

#include "design/components/M8TextButton.h"

namespace quillo {

// A destructive action: caption and edge in the error colour on no fill (bg3 while hovered).
// GUI thread.
class M8DangerButton : public M8TextButton
{
public:
    explicit M8DangerButton(const QString &title = {}, const QString &systemImage = {},
                            M8ButtonSize size = M8ButtonSize::md, QWidget *parent = nullptr);

    QColor foreground() const override;

protected:
    void paintShape(QPainter &painter, const QRectF &frame, double radius) override;
};

} // namespace quillo
