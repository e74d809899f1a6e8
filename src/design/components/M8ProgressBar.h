#pragma once

#include "design/AnimatedValue.h"
#include "design/M8Accessible.h"
#include "design/M8Control.h"

#include <QRectF>

namespace quillo {

// A thin continuous progress bar, 10 high and as wide as it is laid out: an lcdDim track with an
// accent fill from the left edge for `percent` (0...1, clamped) of the width, glowing (radius
// 6). A new percent moves the fill there linearly over 0.1 s. GUI thread.
class M8ProgressBar : public M8Control, public M8Accessible
{
public:
    static constexpr double kHeight = 10;
    static constexpr double kRadius = 2;
    static constexpr double kGlowRadius = 6;
    static constexpr int kMoveMs = 100;

    // The fill for the fraction `fraction` (already clamped) in a bar `track`.
    static QRectF fillRect(const QRectF &track, double fraction);

    explicit M8ProgressBar(double percent = 0, QWidget *parent = nullptr);

    double percent() const { return m_percent; }
    void setPercent(double percent);

    // The fraction drawn now, moving toward the clamped percent.
    double shownFraction() const { return m_fraction.value(); }
    AnimatedValue &fractionAnimation() { return m_fraction; }

    // A progress bar valued in whole percent ("42 %"); named "Progress" unless given a name.
    QAccessible::Role accessibleRole() const override { return QAccessible::ProgressBar; }
    QString accessibleFallbackName() const override;
    QString accessibleValueText() const override;
    std::optional<M8AccessibleRange> accessibleRange() const override;

protected:
    QSize boundsSizeHint() const override;
    QSize boundsMinimumSizeHint() const override;
    void paintControl(QPainter &painter) override;

private:
    double m_percent;
    AnimatedValue m_fraction;
};

} // namespace quillo
