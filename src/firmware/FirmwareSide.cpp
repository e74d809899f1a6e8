#include "firmware/FirmwareSide.h"

#include "backup/BackupViewModel.h"
#include "core/AppSettings.h"
#include "firmware/NetworkFirmwareTransport.h"
#include "remote/M8RemoteViewModel.h"

#include <QPointer>

namespace quillo {

FirmwareSide buildFirmwareSide(BackupViewModel &backup, AppSettings &settings,
                               M8RemoteViewModel &remote, FirmwareSideOptions options)
{
    FirmwareSide side;
    FirmwareStore &store = options.store ? *options.store : FirmwareStore::shared();
    side.transport =
        options.transport ? options.transport : std::make_shared<NetworkFirmwareTransport>();
    side.catalog = std::make_shared<FirmwareCatalog>(side.transport, options.endpoints);
    side.writer = std::make_shared<FirmwareCardWriter>(std::make_shared<PosixFirmwareFileSystem>());
    if (!options.services.validate)
        options.services.validate = BackupOperation::cardIdentityCheck(settings.defaults());
    side.viewModel = std::make_unique<FirmwareViewModel>(store, backup, settings, side.catalog,
                                                         side.writer, std::move(options.services));

    FirmwareViewModel *model = side.viewModel.get();
    QObject::connect(&remote, &M8RemoteViewModel::identityChanged, model,
                     [model](const std::optional<M8Identity> &identity) {
                         if (identity)
                             model->recordIdentifiedDevice(*identity);
                     });
    QObject::connect(&remote, &M8RemoteViewModel::mountedCardChanged, model,
                     &FirmwareViewModel::noteMountedCard);
    QObject::connect(&store, &FirmwareStore::changed, model,
                     &FirmwareViewModel::forwardObjectWillChange);
    backup.keepCardForFirmware = [weak = QPointer<FirmwareViewModel>(model)](const SDCard &card) {
        return weak && weak->keepCardForFirmware(card);
    };
    return side;
}

} // namespace quillo
