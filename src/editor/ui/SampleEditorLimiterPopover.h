#pragma once

#include <QPointer>
#include <QWidget>

namespace quillo {

class AnimatedValue;
class M8LEDToggle;
class SampleEditorSheet;
class SampleEditorViewModel;
class SampleLimiterPanel;

// The limiter popover: over the whole sheet a transparent layer that closes it (a click
// anywhere outside the panel, or its press by assistive technology or the keyboard), holding
// the limiter panel beside the LIMIT button. Shown while the sheet's limiter is open, fading in
// and out with the 0.15 s ease-out when the LIMIT button opens or closes it (at once otherwise,
// or while the desktop asks for reduced motion); placed again when the sheet is resized or the
// button moves. Opened in the active window it takes the focus into the panel, which Tab then goes
// round until it closes (Escape), when the focus goes back to the button. GUI thread.
class SampleEditorLimiterPopover : public QWidget
{
public:
    static inline const QString kCloseName = QStringLiteral("Close the limiter");

    // A child of `sheet`; `anchor` is the LIMIT button.
    SampleEditorLimiterPopover(SampleEditorSheet &sheet, QWidget *anchor);

    SampleLimiterPanel *panel() const { return m_panel; }
    M8LEDToggle *limitToggle() const { return m_toggle; }
    // The layer behind the panel that closes it.
    QWidget *closeLayer() const;
    // The panel's opacity: 0 closed, 1 open.
    AnimatedValue &fade() const { return *m_fade; }
    // The LIMIT button's rectangle in the sheet's coordinates.
    QRectF anchorRect() const;
    void place();
    // Whether it is open with the focus inside: Tab and Shift+Tab then go round its controls.
    bool holdsTheKeys() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    class Closer;

    void followSheet();
    // Applies the fade's value: the panel's opacity, and hidden once faded out.
    void showFade();
    void refresh();

    SampleEditorSheet &m_sheet;
    SampleEditorViewModel &m_vm;
    QPointer<QWidget> m_anchor;
    M8LEDToggle *m_toggle = nullptr;
    SampleLimiterPanel *m_panel = nullptr;
    Closer *m_closer = nullptr;
    AnimatedValue *m_fade = nullptr;
    bool m_open = false;
};

} // namespace quillo
