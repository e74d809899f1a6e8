#pragma once

#include "firmware/FirmwareViewModel.h"

#include <memory>

namespace quillo {

class AppSettings;
class BackupViewModel;
class M8RemoteViewModel;

// The firmware objects the application builds at start-up, wired to the remote model, the
// records store and the backup model's keep-card hook.
struct FirmwareSide {
    std::unique_ptr<FirmwareViewModel> viewModel;
};

FirmwareSide buildFirmwareSide(BackupViewModel &backup, AppSettings &settings,
                               M8RemoteViewModel &remote);

} // namespace quillo
