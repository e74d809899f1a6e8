/*
 * Joins the three models by two signal connections and one callback, with the firmware model as
 * the connections' context, so Qt drops them when it is destroyed.
 */
#include "app/FirmwareWiring.h"

#include "backup/BackupViewModel.h"
#include "firmware/FirmwareViewModel.h"
#include "remote/M8RemoteViewModel.h"

#include <QPointer>

namespace quillo {

void wireFirmware(FirmwareViewModel &firmware, M8RemoteViewModel &remote, BackupViewModel &backup)
{
    FirmwareViewModel *model = &firmware;
    QObject::connect(&remote, &M8RemoteViewModel::identityChanged, model,
                     [model](const std::optional<M8Identity> &identity) {
                         if (identity)
                             model->recordIdentifiedDevice(*identity);
                     });
    QObject::connect(&remote, &M8RemoteViewModel::mountedCardChanged, model,
                     &FirmwareViewModel::noteMountedCard);
    // A stored callback has no such context, hence the weak pointer: once the model is gone the
    // answer is false.
    backup.run().keepCardForFirmware =
        [weak = QPointer<FirmwareViewModel>(model)](const SDCard &card) {
            return weak && weak->keepCardForFirmware(card);
        };
}

} // namespace quillo
