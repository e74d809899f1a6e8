#pragma once

#include "design/M8Accessible.h"

#include <QString>
#include <QWidget>

namespace quillo {

// A block whose appearance assistive technology announces once, with its words: the outcome of a
// run. It reads as a notification named by its text; its children stay reachable. GUI thread.
class M8Announcement : public QWidget, public M8Accessible
{
public:
    explicit M8Announcement(const QString &text = {}, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);

    QAccessible::Role accessibleRole() const override { return QAccessible::Notification; }
    QString accessibleFallbackName() const override { return m_text; }

private:
    QString m_text;
};

} // namespace quillo
