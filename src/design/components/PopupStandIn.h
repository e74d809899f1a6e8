#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace quillo {

// Makes a frameless dialog window stand in for a popup, so that assistive technology lists it as
// a window with its title where Qt leaves a popup out: a press on any other widget of the program
// or the focus leaving it for another window closes it, and once it closes the focus goes back
// where it was when it showed (unless a shown control of another window took it). A modal window
// it opened (a question a menu key asks over it) leaves it open, with what was typed in it, and
// gives the keys back to it as it closes. A modal window that opens over the window under it
// closes it before the modal window takes the keys, and it gives none back: they go straight to
// the modal window. A child of the window; GUI thread.
class PopupStandIn : public QObject
{
    Q_OBJECT

public:
    explicit PopupStandIn(QWidget &window);

    // Whether a stand-in makes `window` stand in for a popup.
    static bool standsIn(const QWidget &window);

    // Where the focus goes back to on closing, asked then (so a control rebuilt meanwhile is found
    // anew); where it gives none, the widget that had the focus when the window showed.
    void setReturnFocus(std::function<QWidget *()> target);

    // Shows the window, raised and active, remembering where the focus was.
    void show();
    // The window closed or hid: gives the focus back, once per showing.
    void finish();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Whether `widget` is in a window opened from this one (a question asked over it).
    bool opened(const QWidget &widget) const;
    // Whether a modal window opened from this one is shown.
    bool asksOverIt() const;
    void closeUnderModal();

    QWidget &m_window;
    std::function<QWidget *()> m_target;
    QPointer<QWidget> m_returnFocus; // where the focus was when it showed
    bool m_finished = true;
    bool m_hadFocus = false;      // the focus came into it since it showed
    bool m_closedByModal = false; // this showing closed as a modal window blocked it
};

} // namespace quillo
