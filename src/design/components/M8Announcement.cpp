#include "design/components/M8Announcement.h"

#include <QSet>

namespace quillo {

namespace {

// The outcome keys told so far.
QSet<QString> &toldKeys()
{
    static QSet<QString> keys;
    return keys;
}

} // namespace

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

void M8Announcement::setOutcomeKey(const QString &key)
{
    if (key != m_outcomeKey)
        m_tellsKey = false;
    m_outcomeKey = key;
}

bool M8Announcement::isNews() const
{
    return m_announced && m_news &&
           (m_outcomeKey.isEmpty() || m_tellsKey || !toldKeys().contains(m_outcomeKey));
}

void M8Announcement::showEvent(QShowEvent *event)
{
    // Before the show is told. Shown, its outcome is told, by this one or by the focus on it.
    if (!m_outcomeKey.isEmpty()) {
        m_tellsKey = isNews();
        toldKeys().insert(m_outcomeKey);
    }
    QWidget::showEvent(event);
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
    m_tellsKey = false;
    QWidget::hideEvent(event);
}

} // namespace quillo
