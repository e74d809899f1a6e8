#pragma once

#include <QPointer>
#include <QWidget>

namespace quillo {

class M8LEDToggle;
class SampleEditorSheet;
class SampleEditorViewModel;
class SampleLimiterPanel;

// The limiter popover: a transparent layer over the whole sheet that holds the limiter panel
// beside the LIMIT button; a click anywhere outside the panel closes it. Shown while the
// sheet's limiter is open; placed again when the sheet is resized or the button moves. GUI
// thread.
class SampleEditorLimiterPopover : public QWidget
{
public:
    static inline const QString kCloseName = QStringLiteral("Close the limiter");

    // A child of `sheet`; `anchor` is the LIMIT button.
    SampleEditorLimiterPopover(SampleEditorSheet &sheet, QWidget *anchor);

    SampleLimiterPanel *panel() const { return m_panel; }
    M8LEDToggle *limitToggle() const { return m_toggle; }
    // The LIMIT button's rectangle in the sheet's coordinates.
    QRectF anchorRect() const;
    void place();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void followSheet();
    void refresh();

    SampleEditorSheet &m_sheet;
    SampleEditorViewModel &m_vm;
    QPointer<QWidget> m_anchor;
    M8LEDToggle *m_toggle = nullptr;
    SampleLimiterPanel *m_panel = nullptr;
};

} // namespace quillo
