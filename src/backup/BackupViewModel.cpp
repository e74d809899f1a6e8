#include "backup/BackupViewModel.h"

#include "core/AppSettings.h"

namespace quillo {

BackupViewModel::BackupViewModel(AppSettings &settings, QObject *parent)
    : QObject(parent), m_settings(settings)
{
}

void BackupViewModel::setNewCardIDs(const QSet<QString> &ids)
{
    if (ids == m_newCardIDs)
        return;
    m_newCardIDs = ids;
    Q_EMIT newCardIDsChanged();
}

void BackupViewModel::insertNewCardID(const QString &id)
{
    if (m_newCardIDs.contains(id))
        return;
    m_newCardIDs.insert(id);
    Q_EMIT newCardIDsChanged();
}

void BackupViewModel::removeNewCardID(const QString &id)
{
    if (m_newCardIDs.remove(id))
        Q_EMIT newCardIDsChanged();
}

bool BackupViewModel::shouldOfferNaming(const SDCard &card) const
{
    if (!m_newCardIDs.contains(card.diskUtilUUID))
        return false;
    const QString setFolderName = card.setFolderName();
    if (m_settings.backupSetLabel(setFolderName))
        return false;
    return !m_settings.cardNamingDismissedKeys().contains(setFolderName);
}

bool BackupViewModel::nameCard(const SDCard &card, const QString &typedText)
{
    const std::optional<QString> label = AppSettings::normalizedLabel(typedText);
    if (!label)
        return false;
    QMap<QString, QString> labels = m_settings.backupSetLabels();
    labels.insert(card.setFolderName(), *label);
    m_settings.setBackupSetLabels(labels);
    removeNewCardID(card.diskUtilUUID);
    return true;
}

} // namespace quillo
