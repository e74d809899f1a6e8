#pragma once

#include "firmware/FirmwareViewModel.h"

#include <memory>

namespace quillo {

class AppSettings;
class CardRegistry;
class FirmwareTransport;

// The firmware objects the application builds at start-up, wired to the records store.
struct FirmwareSide {
    std::shared_ptr<FirmwareTransport> transport;
    std::shared_ptr<FirmwareCatalog> catalog;
    std::shared_ptr<FirmwareCardWriter> writer;
    std::unique_ptr<FirmwareViewModel> viewModel;
};

// What tests put in place of the process-wide parts; anything left empty is the real one.
struct FirmwareSideOptions {
    FirmwareStore *store = nullptr; // the app gives its own; none: FirmwareStore::shared()
    std::shared_ptr<FirmwareTransport> transport;   // NetworkFirmwareTransport
    std::shared_ptr<FirmwareFileSystem> fileSystem; // PosixFirmwareFileSystem, the card writer's
    FirmwareCatalog::Endpoints endpoints;
    FirmwareViewModel::Services services; // clock, date
};

// The model forwards the store's changes; the shell wires it to the other models.
FirmwareSide buildFirmwareSide(CardRegistry &cards, AppSettings &settings,
                               FirmwareSideOptions options = {});

} // namespace quillo
