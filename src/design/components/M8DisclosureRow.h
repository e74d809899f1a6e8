#pragma once

#include "design/AnimatedValue.h"
#include "design/M8Accessible.h"
#include "design/M8Control.h"
#include "design/M8Theme.h"

#include <QRectF>
#include <QString>

#include <optional>

namespace quillo {

// The header of a collapsible group: a chevron that points right while closed and down while
// open, then the title in capitals with an optional count ("KEYS · 12"), across the full width.
// A click anywhere in the row, or Space or Return while it has the focus (every auto-repeat
// included), flips the open state and emits toggled(); the owner shows or hides the group. The
// chevron turns over 0.15 s on every change, the owner's setExpanded() included. Takes the focus
// by Tab and then draws an accent ring around the row. GUI thread.
class M8DisclosureRow : public M8Control, public M8Accessible
{
    Q_OBJECT

public:
    static constexpr double kMinHeight = 32;
    static constexpr double kPadding = 8;
    static constexpr double kSpacing = 8;
    static constexpr double kChevronSize = 9;
    static constexpr double kRadius = 4;
    static constexpr double kRingRadius = 6;
    static constexpr double kRingOutset = 2;

    // The label as drawn: the title upper-cased, then " · " and the count when there is one.
    static QString labelText(const QString &title, std::optional<int> count);
    // The accessible name: the title as given, then ", N shortcuts" when there is a count.
    static QString accessibleLabel(const QString &title, std::optional<int> count);
    // Bold, monospaced in both type modes, 9 at the medium scale; tracked 1.2 when drawn.
    static M8Theme::FontChoice labelFontChoice(const M8Theme::Typography &typography);

    // Where the chevron and the label go in `bounds` for a label `labelSize`.
    struct Layout {
        QRectF chevron;
        QRectF label;
    };
    static Layout layout(const QRectF &bounds, const QSizeF &labelSize);

    explicit M8DisclosureRow(const QString &title = {}, std::optional<int> count = std::nullopt,
                             QWidget *parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    std::optional<int> count() const { return m_count; }
    void setCount(std::optional<int> count);

    bool isExpanded() const { return m_expanded; }
    // Shows the open state; the chevron turns to it over 0.15 s.
    void setExpanded(bool expanded);

    // The chevron's turn in degrees: 0 closed, 90 open, between while it turns.
    double chevronAngle() const { return m_angle.value(); }
    AnimatedValue &chevronAnimation() { return m_angle; }

    QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
    QString accessibleValueText() const override;
    void addAccessibleStates(QAccessible::State &state) const override;
    void accessiblePress() override { toggle(); }
    bool accessibleShowsChild(const QWidget *) const override { return false; }

Q_SIGNALS:
    // The user flipped the row; `expanded` is the new state.
    void toggled(bool expanded);

protected:
    QSize boundsSizeHint() const override;
    QSize boundsMinimumSizeHint() const override;
    void paintControl(QPainter &painter) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void toggle();
    QFont labelFont() const;
    QSizeF labelSize() const;
    void textChanged();

    QString m_title;
    std::optional<int> m_count;
    bool m_expanded = false;
    bool m_pressed = false;
    AnimatedValue m_angle{0.0};
};

} // namespace quillo
