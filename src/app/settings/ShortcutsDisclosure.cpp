#include "app/settings/ShortcutsDisclosure.h"

#include <QCoreApplication>

namespace quillo {

ShortcutsDisclosure &ShortcutsDisclosure::shared()
{
    static ShortcutsDisclosure *const disclosure = new ShortcutsDisclosure(qApp);
    return *disclosure;
}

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
