#pragma once

#include "core/SDCard.h"
#include "design/components/M8ConfirmDialog.h"
#include "firmware/FirmwareViewModel.h"
#include "firmware/ui/FirmwareEULASheet.h"

#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace quillo {

class M8ProgressBar;
class WrappedText;

// The firmware banner of a card panel: one arrangement per offer of the model for the card,
// leading through download, copy, the steps on the device and removing the old file; empty for
// every card but the connected M8's. It presents the licence sheet while the model asks for a
// licence. GUI thread.
class FirmwareBanner : public QWidget
{
    Q_OBJECT

public:
    static inline const QString kRepositoryPage =
        QStringLiteral("https://github.com/Dirtywave/M8Firmware");

    // `requestBackup` asks for the card's backup ("Back Up First").
    FirmwareBanner(FirmwareViewModel &model, const SDCard &card,
                   std::function<void()> requestBackup, QWidget *parent = nullptr);
    ~FirmwareBanner() override;

    // Opens a web address; QDesktopServices unless replaced.
    std::function<void(const QUrl &)> openURL;

    // The offer shown now (none while empty).
    const std::optional<FirmwareViewModel::Offer> &shownOffer() const { return m_shown; }
    const std::optional<QString> &ejectError() const { return m_ejectError; }
    const QSet<QString> &keptOld() const { return m_keptOld; }
    FirmwareEULASheet *licenceSheet() const { return m_sheet; }
    M8ConfirmDialog *removeConfirmation() const { return m_confirm; }
    // The texts drawn, top to bottom (for tests and assistive reading).
    QStringList texts() const;

    // "Downloading firmware — 45%": the fraction truncated to whole percent.
    static QString downloadingTitle(double fraction);
    // The six steps after a copy, as drawn (upper case).
    static QStringList updateSteps(bool highlightSave, const QString &binName);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    void rebuild();
    void addButtonRow(const QList<QWidget *> &buttons);
    void addSteps(bool highlightSave, const QString &binName);
    void eject();
    void done();
    void showLicence();
    void confirmRemove(const QString &binName);

    FirmwareViewModel &m_model;
    SDCard m_card;
    std::function<void()> m_requestBackup;
    std::optional<FirmwareViewModel::Offer> m_shown;
    QString m_shownKey;
    std::optional<QString> m_ejectError;
    QSet<QString> m_keptOld;
    QVBoxLayout *m_column;
    WrappedText *m_downloadTitle = nullptr;
    M8ProgressBar *m_progress = nullptr;
    QPointer<FirmwareEULASheet> m_sheet;
    QPointer<M8ConfirmDialog> m_confirm;
};

} // namespace quillo
