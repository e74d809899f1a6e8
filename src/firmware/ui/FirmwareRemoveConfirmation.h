#pragma once

#include <QPointer>
#include <QString>

class QWidget;

namespace quillo {

class FirmwareViewModel;
class M8ConfirmDialog;
struct SDCard;

// Asks, window-modal over `owner`, whether to remove `binName` from the card, and removes it on
// REMOVE. The dialog deletes itself when answered; `dialog` holds it while it is open, and a
// second ask while one is open does nothing.
void confirmFirmwareRemoval(QWidget *owner, QPointer<M8ConfirmDialog> &dialog,
                            FirmwareViewModel &model, const SDCard &card, const QString &binName);

} // namespace quillo
