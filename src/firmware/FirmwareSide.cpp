#include "firmware/FirmwareSide.h"

#include "remote/M8RemoteViewModel.h"

namespace quillo {

FirmwareSide buildFirmwareSide(BackupViewModel &backup, AppSettings &settings,
                               M8RemoteViewModel &remote)
{
    FirmwareSide side;
    side.viewModel = std::make_unique<FirmwareViewModel>(backup, settings);
    FirmwareViewModel *model = side.viewModel.get();
    QObject::connect(&remote, &M8RemoteViewModel::identityChanged, model,
                     [model](const std::optional<M8Identity> &identity) {
                         if (identity)
                             model->recordIdentifiedDevice(*identity);
                     });
    QObject::connect(&remote, &M8RemoteViewModel::mountedCardChanged, model,
                     &FirmwareViewModel::noteMountedCard);
    return side;
}

} // namespace quillo
