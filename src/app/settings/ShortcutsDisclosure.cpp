/*
 * Keeps the titles of the opened groups and emits changed() only when the set differs.
 */
#include "app/settings/ShortcutsDisclosure.h"

namespace quillo {

ShortcutsDisclosure::ShortcutsDisclosure(QObject *parent) : QObject(parent)
{}

void ShortcutsDisclosure::setExpanded(const QSet<QString> &expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    Q_EMIT changed();
}

} // namespace quillo
