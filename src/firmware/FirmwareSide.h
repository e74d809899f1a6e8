#pragma once

#include "firmware/FirmwareViewModel.h"

#include <memory>

namespace quillo {

class AppSettings;
class BackupViewModel;
class FirmwareTransport;
class M8RemoteViewModel;

// The firmware objects the application builds at start-up, wired to the remote model, the
// records store and the backup model's keep-card hook.
struct FirmwareSide {
    std::shared_ptr<FirmwareTransport> transport;
    std::shared_ptr<FirmwareCatalog> catalog;
    std::shared_ptr<FirmwareCardWriter> writer;
    std::unique_ptr<FirmwareViewModel> viewModel;
};

// What tests put in place of the process-wide parts; anything left empty is the real one.
struct FirmwareSideOptions {
    FirmwareStore *store = nullptr;               // FirmwareStore::shared()
    std::shared_ptr<FirmwareTransport> transport; // NetworkFirmwareTransport
    FirmwareCatalog::Endpoints endpoints;
    FirmwareViewModel::Services services; // clock, date, card check
};

// The model hears every identity the remote model reports and every change of its mounted
// card, and forwards the store's changes; the backup model asks it whether to keep a card.
FirmwareSide buildFirmwareSide(BackupViewModel &backup, AppSettings &settings,
                               M8RemoteViewModel &remote, FirmwareSideOptions options = {});

} // namespace quillo
