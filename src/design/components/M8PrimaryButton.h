#pragma once

#include "design/components/M8TextButton.h"

namespace quillo {

// The main action: black caption on an accent fill with a faint white overlay edge and the
// accent glow (radius 12, 18 while hovered). Its focus ring stands 2 apart from the fill.
// GUI thread.
class M8PrimaryButton : public M8TextButton
{
    Q_OBJECT

public:
    static constexpr double kGlowRadius = 12;
    static constexpr double kHoverGlowRadius = 18;

    explicit M8PrimaryButton(const QString &title = {}, const QString &systemImage = {},
                             M8ButtonSize size = M8ButtonSize::md, QWidget *parent = nullptr);

    QColor foreground() const override { return Qt::black; }
    // The glow's radius for an eased hover amount: 12 ... 18.
    static double glowRadius(double hover)
    {
        return kGlowRadius + (kHoverGlowRadius - kGlowRadius) * hover;
    }

protected:
    void paintShape(QPainter &painter, const QRectF &frame, double radius) override;
    int shapeReach() const override;
    // Apart from the accent fill by a band of the background.
    int focusRingGap() const override { return 2; }
};

} // namespace quillo
