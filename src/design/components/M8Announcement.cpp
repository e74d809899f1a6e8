#include "design/components/M8Announcement.h"

namespace quillo {

M8Announcement::M8Announcement(const QString &text, QWidget *parent) : QWidget(parent), m_text(text)
{}

void M8Announcement::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    // Named before it shows (also with its page), it is news by its appearance; while it shows,
    // by its name.
    if (isVisible())
        accessibleNameChanged();
    else
        m_news = true;
}

void M8Announcement::setVisible(bool visible)
{
    // Shown by itself: news again. Shown with its parent, it stays as it was.
    if (visible && isHidden())
        m_news = true;
    QWidget::setVisible(visible);
}

void M8Announcement::hideEvent(QHideEvent *event)
{
    // It was seen (it had a show), so its outcome has been told; the role stays while it shows,
    // for a reader that asks after the show.
    m_news = false;
    QWidget::hideEvent(event);
}

} // namespace quillo
