#include "design/components/M8Announcement.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <utility>

namespace quillo {

namespace {

// The keyed outcomes told: those an announcement holds, and the last few that none holds any
// more (a screen made anew for its outcome as its tab comes back finds them there).
class ToldOutcomes
{
public:
    bool told(const QString &key) const { return m_told.contains(key); }
    void tell(const QString &key) { m_told.insert(key); }

    void hold(const QString &key)
    {
        if (key.isEmpty())
            return;
        if (m_holders[key]++ == 0)
            m_released.removeOne(key);
    }
    void release(const QString &key)
    {
        const auto holders = m_holders.find(key);
        if (holders == m_holders.end() || --*holders > 0)
            return;
        m_holders.erase(holders);
        if (!m_told.contains(key))
            return;
        m_released.append(key);
        if (m_released.size() > kReleasedKept)
            m_told.remove(m_released.takeFirst());
    }

private:
    static constexpr qsizetype kReleasedKept = 32;
    QSet<QString> m_told;
    QHash<QString, int> m_holders;
    QList<QString> m_released; // the oldest first
};

ToldOutcomes &toldOutcomes()
{
    static ToldOutcomes outcomes;
    return outcomes;
}

} // namespace

M8Announcement::M8Announcement(const QString &text, QWidget *parent) : QWidget(parent), m_text(text)
{}

M8Announcement::~M8Announcement()
{
    toldOutcomes().release(m_outcomeKey);
}

void M8Announcement::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    // Named while it shows, it tells the new text by its name; else it is a new outcome, told as
    // it appears.
    if (isVisible())
        accessibleNameChanged();
    else
        m_toldHere = false;
}

void M8Announcement::setOutcomeKey(const QString &key)
{
    if (key == m_outcomeKey)
        return;
    toldOutcomes().hold(key);
    toldOutcomes().release(std::exchange(m_outcomeKey, key));
    m_telling = false;
}

bool M8Announcement::told() const
{
    return m_outcomeKey.isEmpty() ? m_toldHere : toldOutcomes().told(m_outcomeKey);
}

bool M8Announcement::isNews() const
{
    return m_announced && (m_telling || !told());
}

void M8Announcement::showEvent(QShowEvent *event)
{
    // Before the show is told. Shown, its outcome is told, by this one or by the focus on it; the
    // role stays while it shows, for a reader that asks after the show.
    m_telling = isNews();
    m_toldHere = true;
    if (!m_outcomeKey.isEmpty())
        toldOutcomes().tell(m_outcomeKey);
    QWidget::showEvent(event);
}

void M8Announcement::setVisible(bool visible)
{
    // Shown by itself, it is a new outcome (unless its key says it is the same one); shown with
    // its parent, it stays as it was.
    if (visible && isHidden())
        m_toldHere = false;
    QWidget::setVisible(visible);
}

void M8Announcement::hideEvent(QHideEvent *event)
{
    m_telling = false;
    QWidget::hideEvent(event);
}

} // namespace quillo
