#include "firmware/FirmwareViewModel.h"

namespace quillo {

FirmwareViewModel::FirmwareViewModel(BackupViewModel &backup, AppSettings &settings,
                                     QObject *parent)
    : QObject(parent), m_backup(backup), m_settings(settings)
{}

void FirmwareViewModel::start()
{
    m_started = true;
}

bool FirmwareViewModel::keepCardForFirmware(const SDCard &) const
{
    return false;
}

void FirmwareViewModel::recordIdentifiedDevice(const M8Identity &)
{}

void FirmwareViewModel::noteMountedCard(const std::optional<M8MountedCard> &card)
{
    m_mountedCard = card;
    Q_EMIT changed();
}

} // namespace quillo
