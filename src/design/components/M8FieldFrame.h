#pragma once

#include "design/AnimatedValue.h"
#include "design/M8Accessible.h"
#include "design/M8Control.h"

#include <QString>

class QLineEdit;

namespace quillo {

namespace M8Theme {
struct Palette;
}

// The chrome of the text-entry controls: a 32-high rounded box (bg2, bg3 while hovered) with a
// border0 edge around a plain one-line input, and an accent ring 3 outside the box while the
// input has the focus. A click anywhere on the box focuses the input. The input's text is set
// with setText() (no signal); what the user (or the field itself) writes is reported by
// textEdited(). GUI thread.
class M8FieldFrame : public M8Control, public M8Accessible
{
    Q_OBJECT

public:
    static constexpr double kHeight = 32.0;
    static constexpr double kPadding = 8.0;
    static constexpr double kRadius = 6.0;
    static constexpr double kRingOutset = 3.0;
    static constexpr double kRingRadius = 8.0;
    static constexpr double kRingWidth = 2.0;

    explicit M8FieldFrame(QWidget *parent = nullptr);
    ~M8FieldFrame() override;

    QLineEdit *input() const;

    QString text() const;
    // Shows `text`. Once the field has been shown, a text the field would adjust (see
    // adjustedText()) is adjusted and reported through textEdited().
    void setText(const QString &text);
    QString prompt() const { return m_prompt; }
    void setPrompt(const QString &prompt);

    // A group around the input, named by the prompt unless it has a name of its own.
    QAccessible::Role accessibleRole() const override { return QAccessible::Grouping; }
    QString accessibleFallbackName() const override { return m_prompt; }

    // Whether the input is its window's focus widget (kept while the window is inactive).
    bool isFocused() const;
    // Focuses the input, or takes the focus from it.
    void setFocused(bool focused);
    // 0…1, easing toward isFocused() over 0.15 s: the ring's opacity.
    double focusAmount() const { return m_focusAmount.value(); }
    AnimatedValue &focusAnimation() { return m_focusAmount; }

    // The box: bg3 when hovered (amount 1), bg2 when not.
    static QColor fillColor(const M8Theme::Palette &palette, double hoverAmount);
    // The ring's outer edge: `bounds` grown by 3 on every side.
    static QRectF ringRect(const QRectF &bounds);
    // The input's font: the small text role, regular weight.
    static QFont inputFont();

Q_SIGNALS:
    void textEdited(const QString &text);
    void focusChanged(bool focused);

protected:
    QSize boundsSizeHint() const override;
    void paintControl(QPainter &painter) override;
    // Paints the field's own items over the box (before the ring). Nothing by default.
    virtual void paintContent(QPainter &painter);
    // The input's rectangle in widget coordinates; the box less the padding by default.
    virtual QRectF inputRect() const;
    // Places the children; by default the input at inputRect().
    virtual void layoutChildren();
    // A key press for the focused input; true when it was dealt with and the input must not
    // see it. False by default.
    virtual bool inputKeyPress(QKeyEvent *event);
    // The text the field keeps for `text`; `text` itself by default.
    virtual QString adjustedText(const QString &text) const;
    // Writes `text` into the input as the field's own edit and reports it.
    void editText(const QString &text);
    // A hint drawn right after the typed text, in ink3; empty draws none.
    void setInputHint(const QString &hint);

    void themeChanged() override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Input;

    void applyInputLook();
    void refreshFocus();
    // The prompt is the input's placeholder only while the input is empty: Qt hands a
    // placeholder to assistive technology beside a typed text, which a reader then speaks.
    void placePrompt();

    Input *m_input;
    QString m_prompt;
    bool m_focused = false;
    bool m_appeared = false;
    AnimatedValue m_focusAmount;
};

} // namespace quillo
