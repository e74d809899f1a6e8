#pragma once

#include "core/SDCard.h"

#include <QObject>
#include <QSet>
#include <QString>

namespace quillo {

class AppSettings;

// The view model of the backup tab: one instance for the whole run, on the GUI thread.
class BackupViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(
        QSet<QString> newCardIDs READ newCardIDs WRITE setNewCardIDs NOTIFY newCardIDsChanged)

public:
    explicit BackupViewModel(AppSettings &settings, QObject *parent = nullptr);

    AppSettings &settings() const { return m_settings; }

    // UUIDs (SDCard::diskUtilUUID) of the cards taken for new: seen without any backup yet.
    const QSet<QString> &newCardIDs() const { return m_newCardIDs; }
    void setNewCardIDs(const QSet<QString> &ids);
    void insertNewCardID(const QString &id);
    void removeNewCardID(const QString &id);

    // True when the card is new, has no label for its set folder and its naming offer was
    // not dismissed. Writes nothing.
    bool shouldOfferNaming(const SDCard &card) const;
    // Stores the cleaned label under the card's set folder name and drops the card from the
    // new cards. False, with nothing changed, when the text cleans to nothing.
    bool nameCard(const SDCard &card, const QString &typedText);

Q_SIGNALS:
    void newCardIDsChanged();

private:
    AppSettings &m_settings;
    QSet<QString> m_newCardIDs;
};

} // namespace quillo
