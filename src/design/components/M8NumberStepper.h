#pragma once

#include "design/M8Accessible.h"
#include "design/M8Control.h"
#include "design/M8Theme.h"

#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

namespace quillo {

// A small whole number between a "−" and a "+" button inside one bordered pill, 28 high. It does
// not own the number: each click proposes the number one lower or higher through valueProposed(),
// only when that stays inside the range (a number outside the range is walked back one by one).
// Takes the focus by Tab; with it, Up and Right press "+", Down and Left press "−", Home and End
// propose the range's ends. No repeat
// while held, no wheel. A number assistive technology sets is proposed like a key's. GUI thread.
class M8NumberStepper : public M8Control, public M8Accessible
{
    Q_OBJECT

public:
    using Label = std::function<QString(qint64)>;

    static constexpr double kHeight = 28.0;
    static constexpr double kButtonWidth = 28.0;
    static constexpr double kButtonHeight = 26.0;
    static constexpr double kNumberMinWidth = 36.0;
    static constexpr double kCornerRadius = 4.0;

    struct Layout {
        QRectF decrement;
        QRectF number;
        QRectF increment;
        QRectF pill;
    };
    // The pill for a number text `textWidth` wide, from (0, 0).
    static Layout layout(double textWidth);
    // The number a click proposes, if any.
    static std::optional<qint64> decremented(qint64 value, qint64 lower, qint64 upper);
    static std::optional<qint64> incremented(qint64 value, qint64 lower, qint64 upper);

    // The signs: text role "title", heavy; the number: 12 monospaced, heavy; both scaled.
    static M8Theme::FontChoice signFontChoice(const M8Theme::Typography &typography);
    static M8Theme::FontChoice numberFontChoice(const M8Theme::Typography &typography);

    explicit M8NumberStepper(QWidget *parent = nullptr);

    qint64 value() const { return m_value; }
    void setValue(qint64 value);
    qint64 lower() const { return m_lower; }
    qint64 upper() const { return m_upper; }
    // lower ≤ upper.
    void setRange(qint64 lower, qint64 upper);
    // The text shown for the number; plain decimal when not set.
    void setLabel(Label label);
    QString text() const;

    // The geometry for the current text and fonts, from the bounds' top-left.
    Layout currentLayout() const;

    // Assistive technology sees a spin box whose increase and decrease do what "+" and "−" do.
    QAccessible::Role accessibleRole() const override { return QAccessible::SpinBox; }
    QString accessibleValueText() const override { return text(); }
    // Without a name of its own: the label its caller placed beside it.
    QString accessibleFallbackName() const override { return accessibleWordsBeside(this); }
    std::optional<M8AccessibleRange> accessibleRange() const override
    {
        return M8AccessibleRange{double(m_value), double(m_lower), double(m_upper), 1};
    }
    void accessibleAdjust(int direction) override;
    // Proposes the whole number nearest `value` (already within the range) unless it is shown.
    void accessibleSetValue(double value) override;

Q_SIGNALS:
    void valueProposed(qint64 value);

protected:
    QSize boundsSizeHint() const override;
    void paintControl(QPainter &painter) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    enum class Part { none, decrement, increment };
    Part partAt(const QPointF &widgetPoint) const;
    void textChanged();

    qint64 m_value = 0;
    qint64 m_lower = 0;
    qint64 m_upper = 0;
    Label m_label;
    Part m_pressed = Part::none;
};

} // namespace quillo
