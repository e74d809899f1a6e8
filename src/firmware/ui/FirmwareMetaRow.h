#pragma once

#include "core/SDCard.h"
#include "design/components/M8ConfirmDialog.h"
#include "firmware/FirmwareViewModel.h"

#include <QPointer>
#include <QWidget>

class QHBoxLayout;

namespace quillo {

class WrappedText;

// The FIRMWARE line of a card's details: what the M8 reports, the newest release, a failed
// check, "Get" and "Dismiss" for a release the banner does not offer, and "Remove File" for each
// file Quillo copied to the card. Empty for every card but the connected M8's. GUI thread.
class FirmwareMetaRow : public QWidget
{
public:
    FirmwareMetaRow(FirmwareViewModel &model, const SDCard &card, QWidget *parent = nullptr);
    ~FirmwareMetaRow() override;

    // The value as the line shows it.
    static QString valueText(const FirmwareViewModel::Row &row);
    // Drawn in warn: the last check failed and no release is known.
    static bool warns(const FirmwareViewModel::Row &row) { return row.checkFailed && !row.latest; }

    const std::optional<FirmwareViewModel::Row> &shownRow() const { return m_shown; }
    WrappedText *value() const { return m_value; }
    M8ConfirmDialog *removeConfirmation() const { return m_confirm; }

private:
    void refresh();
    void confirmRemove(const QString &name);

    FirmwareViewModel &m_model;
    SDCard m_card;
    std::optional<FirmwareViewModel::Row> m_shown;
    bool m_built = false;
    QHBoxLayout *m_row;
    WrappedText *m_value = nullptr;
    QPointer<M8ConfirmDialog> m_confirm;
};

} // namespace quillo
