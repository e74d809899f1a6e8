#include "remote/M8RemoteViewModel.h"

namespace quillo {

M8RemoteViewModel::M8RemoteViewModel(BackupViewModel &backup, AppSettings &settings,
                                     QObject *parent)
    : QObject(parent), m_backup(backup), m_settings(settings)
{}

void M8RemoteViewModel::startWatching()
{
    m_watching = true;
}

void M8RemoteViewModel::connect()
{}

void M8RemoteViewModel::releaseAllKeys()
{}

void M8RemoteViewModel::stop()
{}

} // namespace quillo
