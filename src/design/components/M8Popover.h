#pragma once

#include <QPointer>
#include <QWidget>

namespace quillo {

class PopupStandIn;

// A popup window under an anchor widget: closes on a click outside it (and on an Escape its
// content leaves alone), painted in the theme's bg1 with a border0 edge. Deletes itself once
// closed. A titled one is a frameless dialog window rather than a popup, so that assistive
// technology lists it as a window with that title; it closes as a popup does, and also when
// another window takes the focus or a modal window opens over the window under it (which then
// takes the keys straight), and gives the focus back where it was as a popup does; a question
// asked over it leaves it open and gives it the keys back. GUI thread.
class M8Popover : public QWidget
{
    Q_OBJECT

public:
    // Space between the anchor and the popup.
    static constexpr int kGap = 4;

    // Takes ownership of `content`. A `title` makes it a titled dialog window.
    explicit M8Popover(QWidget *content, QWidget *parent = nullptr, const QString &title = {});

    QWidget *content() const { return m_content; }

    // Shows the popup below `anchorRect` (in `anchor`'s coordinates), its left edges aligned; above
    // it when the screen has no room below.
    void showBelow(QWidget *anchor, const QRect &anchorRect);
    void showBelow(QWidget *anchor) { showBelow(anchor, anchor->rect()); }
    // Closes it on the owner's behalf: no dismissed() follows.
    void closeQuietly();

    // Where a popup of `size` goes for an anchor at `anchor` (global coordinates) on `screen`.
    static QPoint placement(const QRect &anchor, const QSize &size, const QRect &screen);

Q_SIGNALS:
    // Closed by anything but closeQuietly(): a click outside, Escape, the window going away.
    void dismissed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void finish();
    bool isTitled() const { return windowType() != Qt::Popup; }

    QPointer<QWidget> m_content;
    PopupStandIn *m_standIn = nullptr; // titled only
    bool m_quiet = false;
    bool m_finished = false;
};

} // namespace quillo
