#include "design/components/M8Announcement.h"

namespace quillo {

M8Announcement::M8Announcement(const QString &text, QWidget *parent) : QWidget(parent), m_text(text)
{}

void M8Announcement::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    // Named before it shows, it is news only by its appearance.
    if (isVisible())
        accessibleNameChanged();
}

} // namespace quillo
