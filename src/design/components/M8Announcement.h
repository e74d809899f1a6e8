#pragma once

#include "design/M8Accessible.h"

#include <QString>
#include <QWidget>

namespace quillo {

// A block whose appearance assistive technology announces once, with its words: the outcome of a
// run. It reads as a notification named by its text; its children stay reachable. One that shows
// an outcome told before (its screen made again, the same outcome with more lines) is made
// unannounced: a group with the same name, whose appearance is not told. GUI thread.
class M8Announcement : public QWidget, public M8Accessible
{
public:
    explicit M8Announcement(const QString &text = {}, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    bool isAnnounced() const { return m_announced; }
    // Before it is first shown: assistive technology hears of a role change only with the show.
    void setAnnounced(bool announced) { m_announced = announced; }

    QAccessible::Role accessibleRole() const override
    {
        return m_announced ? QAccessible::Notification : QAccessible::Grouping;
    }
    QString accessibleFallbackName() const override { return m_text; }

private:
    QString m_text;
    bool m_announced = true;
};

} // namespace quillo
