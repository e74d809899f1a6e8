// The system services of the backup model; linked only where they are asked for.
#include "backup/BackupViewModel.h"
#include "platform/SoundPlayer.h"
#include "platform/UserNotifier.h"
#include "platform/VolumeEjector.h"

namespace quillo {

BackupViewModel::Services BackupViewModel::Services::system()
{
    Services services;
    services.ejector = &VolumeEjector::system();
    services.notifier = &UserNotifier::system();
    services.sounds = &SoundPlayer::system();
    return services;
}

} // namespace quillo
