#include "remote/M8AudioMonitor.h"

namespace quillo {

M8AudioMonitor::M8AudioMonitor(QObject *parent) : QObject(parent)
{}

void M8AudioMonitor::setWanted(bool wanted)
{
    m_wanted = wanted;
}

void M8AudioMonitor::stopIO()
{}

} // namespace quillo
