#include "firmware/FirmwareSide.h"

#include "core/AppSettings.h"
#include "firmware/NetworkFirmwareTransport.h"

namespace quillo {

FirmwareSide buildFirmwareSide(CardRegistry &cards, AppSettings &settings,
                               FirmwareSideOptions options)
{
    FirmwareSide side;
    FirmwareStore &store = options.store ? *options.store : FirmwareStore::shared();
    side.transport =
        options.transport ? options.transport : std::make_shared<NetworkFirmwareTransport>();
    side.catalog = std::make_shared<FirmwareCatalog>(side.transport, options.endpoints);
    side.writer = std::make_shared<FirmwareCardWriter>(
        options.fileSystem ? options.fileSystem : std::make_shared<PosixFirmwareFileSystem>());
    side.viewModel = std::make_unique<FirmwareViewModel>(store, cards, settings, side.catalog,
                                                         side.writer, std::move(options.services));
    QObject::connect(&store, &FirmwareStore::changed, side.viewModel.get(),
                     &FirmwareViewModel::forwardObjectWillChange);
    return side;
}

} // namespace quillo
