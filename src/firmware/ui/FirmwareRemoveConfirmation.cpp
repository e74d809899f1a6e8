/*
 * Builds the dialog under the owner's top-level window and wires its two answers: confirming
 * removes the file and then closes, cancelling only closes.
 */
#include "firmware/ui/FirmwareRemoveConfirmation.h"

#include "core/SDCard.h"
#include "design/components/M8ConfirmDialog.h"
#include "firmware/FirmwareViewModel.h"

#include <QWidget>

namespace quillo {

void confirmFirmwareRemoval(QWidget *owner, QPointer<M8ConfirmDialog> &dialog,
                            FirmwareViewModel &model, const SDCard &card, const QString &binName)
{
    if (dialog)
        return;
    auto *asked = new M8ConfirmDialog(
        QStringLiteral("REMOVE ") + binName + QStringLiteral(" FROM THE CARD?"),
        QStringLiteral("Only this file, which Quillo copied there. Nothing else on the card "
                       "changes."),
        QStringLiteral("REMOVE"), QStringLiteral("KEEP"), owner->window());
    dialog = asked;
    asked->setWindowModality(Qt::WindowModal);
    const auto close = [asked] {
        asked->hide();
        asked->deleteLater();
    };
    // `card` and `binName` are copied, so the caller's may go before the answer comes; `model` is
    // a reference and has to outlive the open dialog. With `owner` as context, the connection ends
    // when it is destroyed.
    QObject::connect(asked, &M8ConfirmDialog::confirmed, owner, [&model, card, binName, close] {
        model.removeFile(binName, card);
        close();
    });
    QObject::connect(asked, &M8ConfirmDialog::cancelled, owner, close);
    asked->show();
}

} // namespace quillo
