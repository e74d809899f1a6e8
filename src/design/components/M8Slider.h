#pragma once

#include "design/M8Control.h"
#include "design/components/M8Adjustable.h"

#include <QRectF>
#include <QString>

#include <functional>

namespace quillo {

// The plain horizontal slider: a hairline track, an accent hairline up to the value and a small
// square thumb. It does not own its value: the owner sets it and receives the user's choices
// through valueProposed(). Dragging (or pressing) anywhere proposes the value under the pointer,
// clamped to the range and not snapped; assistive technology steps it by `step`. With
// resetRequested() connected, a drag with Alt held or with the middle button asks for the default
// instead, on every movement. Each new value the owner sets is told to assistive technology.
//
// Takes all the width it is given; 32 high. Tab reaches it; the arrow keys then step it as
// assistive technology does, and the other keys of M8AdjustKey move it. GUI thread.
class M8Slider : public M8Control, public M8Adjustable
{
    Q_OBJECT

public:
    using Format = std::function<QString(double)>;

    static constexpr double kHeight = 32.0;
    // The thumb's centre keeps this far from either end.
    static constexpr double kInset = 4.0;
    static constexpr double kThumbSize = 8.0;
    // The steps of Page Up, Page Down and Shift with an arrow.
    static constexpr int kCoarseSteps = 10;

    // Geometry of a slider of `width` (bounds coordinates).
    struct Layout {
        double trackWidth; // the thumb centre's travel
        double fraction;   // 0...1, where the value lies on that travel
        double thumbX;     // the thumb's centre
        QRectF track;
        QRectF fill;
        QRectF thumb;
    };
    // A value outside the range sits at the nearer end; a range of one value puts everything
    // above it at the right end.
    static Layout layout(double width, double value, double lower, double upper);
    // The value a pointer at `x` chooses: clamped to the range.
    static double valueAt(double x, double width, double lower, double upper);
    // `value` moved by `delta` and clamped to the range (not put on a grid).
    static double adjusted(double value, double delta, double lower, double upper);

    explicit M8Slider(QWidget *parent = nullptr);

    double value() const { return m_value; }
    void setValue(double value);
    double lower() const { return m_lower; }
    double upper() const { return m_upper; }
    // lower ≤ upper.
    void setRange(double lower, double upper);
    // One accessibility increment; without one (0) the increment is a tenth of the range.
    double step() const { return m_step; }
    void setStep(double step);
    // The name announced for the slider.
    void setAccessibilityLabel(const QString &label) { setAccessibleName(label); }
    // Turns the value into the text announced for it; plain decimal by default.
    void setFormat(Format format);
    // The number shown for one unit of value (100 where a fraction shows as a percent): what a
    // reader reads; 1 by default.
    void setShownScale(double scale) { m_shownScale = scale; }
    QString formattedValue() const;

    // What the accessibility increment and decrement do: propose value ± step, clamped.
    void increment();
    void decrement();

    QString accessibleValueText() const override { return formattedValue(); }
    void accessibleAdjust(int direction) override { direction > 0 ? increment() : decrement(); }
    std::optional<M8AccessibleRange> accessibleRange() const override
    {
        return M8AccessibleRange{m_value, m_lower, m_upper, m_step, 0, m_shownScale};
    }
    void accessibleSetValue(double value) override;

Q_SIGNALS:
    void valueProposed(double value);
    void resetRequested();

protected:
    QSize boundsSizeHint() const override;
    QSize boundsMinimumSizeHint() const override;
    void paintControl(QPainter &painter) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void report(const QMouseEvent &event);
    bool resettable() const;
    double accessibilityStep() const;

    double m_value = 0.0;
    double m_lower = 0.0;
    double m_upper = 1.0;
    double m_step = 0.0;
    double m_shownScale = 1.0;
    Format m_format;
};

} // namespace quillo
