/*
 * Shows a content widget in a frameless window beside an anchor, as a Qt popup or, given a title,
 * as a dialog with a PopupStandIn. showBelow() sizes, places, shows and focuses it, in that order.
 * Closing and hiding both lead to finish(), which acts once and emits dismissed() unless
 * closeQuietly() was used.
 */
#include "design/components/M8Popover.h"

#include "design/Theme.h"
#include "design/components/PopupStandIn.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace quillo {

M8Popover::M8Popover(QWidget *content, QWidget *parent, const QString &title)
    : QWidget(parent, (title.isEmpty() ? Qt::Popup : Qt::Dialog) | Qt::FramelessWindowHint),
      m_content(content)
{
    setAttribute(Qt::WA_DeleteOnClose);
    if (isTitled()) {
        setWindowTitle(title);
        m_standIn = new PopupStandIn(*this);
    }
    auto *layout = new QVBoxLayout(this);
    // Leaves room for the edge that paintEvent() draws around the content.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(content);
    connect(&Theme::current(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

QPoint M8Popover::placement(const QRect &anchor, const QSize &size, const QRect &screen)
{
    int x = anchor.left();
    int y = anchor.bottom() + 1 + kGap;
    // QRect's bottom() is top + height − 1, hence the + 1. On a screen 0 to 799, an anchor at 760,
    // 20 high, puts a popup 200 high at 784; that ends at 984, so it moves up to 760 − 4 − 200 =
    // 556. Without room on either side it stays below.
    if (y + size.height() > screen.bottom() + 1 &&
        anchor.top() - kGap - size.height() >= screen.top())
        y = anchor.top() - kGap - size.height();
    // The left edge wins when the popup is wider than the screen.
    x = std::max(screen.left(), std::min(x, screen.right() + 1 - size.width()));
    return {x, y};
}

void M8Popover::showBelow(QWidget *anchor, const QRect &anchorRect)
{
    adjustSize();
    const QRect global(anchor->mapToGlobal(anchorRect.topLeft()), anchorRect.size());
    const QScreen *screen = anchor->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    move(available.isValid() ? placement(global, size(), available)
                             : global.bottomLeft() + QPoint(0, 1 + kGap));
    if (m_standIn)
        m_standIn->show();
    else
        show();
    if (m_content)
        m_content->setFocus(Qt::PopupFocusReason);
}

void M8Popover::keyPressEvent(QKeyEvent *event)
{
    // QWidget closes only real popups on Escape, so the dialog does it here.
    if (isTitled() && event->matches(QKeySequence::Cancel)) {
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void M8Popover::closeQuietly()
{
    // Set first, because close() reaches finish() before it returns.
    m_quiet = true;
    close();
}

void M8Popover::paintEvent(QPaintEvent *)
{
    const M8Theme::Palette &palette = Theme::current().m8Palette();
    QPainter painter(this);
    painter.fillRect(rect(), palette.bg1);
    painter.setPen(palette.border0);
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

void M8Popover::closeEvent(QCloseEvent *event)
{
    finish();
    QWidget::closeEvent(event);
}

void M8Popover::hideEvent(QHideEvent *event)
{
    finish();
    QWidget::hideEvent(event);
}

void M8Popover::finish()
{
    if (m_finished)
        return;
    // Closing also hides the window, so finish() is entered twice; the flag goes up before the
    // signal, so a listener that closes it again changes nothing.
    m_finished = true;
    if (m_standIn)
        m_standIn->finish();
    if (!m_quiet)
        Q_EMIT dismissed();
}

} // namespace quillo
