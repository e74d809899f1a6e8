#pragma once

#include "core/ModelWorkers.h"
#include "core/SDCard.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <stop_token>

namespace quillo {

class AppSettings;
class NotificationPermission;

// The first-launch setup's state: the step on screen, the backup folder's facts, the
// notification state, the auto-backup choice and the naming offer for newly seen M8 cards. It
// writes the settings only through the card labels and the dismissed namings. One per main
// window; GUI thread.
class OnboardingViewModel : public QObject
{
    Q_OBJECT

public:
    enum class Step { welcome = 0, folder = 1, notifications = 2, connect = 3 };
    static constexpr int kStepCount = 4;
    // The step with the raw value `raw`; nothing outside 0...3.
    static std::optional<Step> stepFromRaw(int raw);

    enum class NotificationState { unknown, notAsked, allowed, denied };

    // The backup folder and the facts of the volume that holds (or would hold) it.
    struct FolderInfo {
        QString path;
        std::optional<qint64> freeBytes;
        std::optional<bool> isInternal;

        friend bool operator==(const FolderInfo &, const FolderInfo &) = default;
    };

    // Starts at the welcome step with the settings' backup folder (facts not read yet) and
    // auto-backup choice. `permission` (taken over; nullptr: one on the session bus) answers
    // refreshNotifications().
    explicit OnboardingViewModel(AppSettings &settings, QObject *parent = nullptr);
    OnboardingViewModel(AppSettings &settings, NotificationPermission *permission,
                        QObject *parent = nullptr);
    ~OnboardingViewModel() override;

    // Whether the main window opens on onboarding: never completed, no backup folder chosen and
    // no backups in the folder the settings then name (or `defaultFolder`). Any other answer
    // than an earlier completion marks onboarding completed.
    static bool shouldStart(AppSettings &settings,
                            const std::optional<QString> &defaultFolder = std::nullopt);

    // The facts of `path`'s volume, read at the nearest existing folder at or above it; the
    // path itself is answered as given. Blocks on the disk probe: any thread but the GUI's.
    static FolderInfo folderInfo(const QString &path, std::stop_token stop = {});

    AppSettings &settings() const { return m_settings; }
    NotificationPermission &notificationPermission() const { return *m_permission; }

    Step step() const { return m_step; }
    // One step on; nothing at the last.
    void next();
    // One step back; nothing at the first.
    void back();

    NotificationState notifications() const { return m_notifications; }
    // Asks again whether notifications are shown; the answer arrives as notificationsChanged.
    void refreshNotifications();

    const FolderInfo &folder() const { return m_folder; }
    void setFolder(const FolderInfo &folder);
    // Reads folderInfo of the settings' backup folder off the GUI thread: folder() shows the
    // path at once and the facts when they are read. Only the newest refresh publishes.
    void refreshFolder();

    bool autoBackupOnConnect() const { return m_autoBackupOnConnect; }
    void setAutoBackupOnConnect(bool on);

    // The card the naming form is offered for.
    const std::optional<SDCard> &naming() const { return m_naming; }
    const QString &nameDraft() const { return m_nameDraft; }
    void setNameDraft(const QString &text);
    // Disk UUIDs of the cards named during this onboarding.
    const QSet<QString> &named() const { return m_named; }

    // Takes the detected cards and offers the first M8 card that has no label and was not named
    // or skipped here. While the offered card is still in `cards` nothing changes.
    void updateCards(const QList<SDCard> &cards);
    // Stores the cleaned draft as the offered card's label and offers the next card. Nothing
    // when no card is offered or the draft cleans to nothing.
    void saveName();
    // Dismisses the offered card's naming and offers the next card.
    void skipNaming();

Q_SIGNALS:
    void stepChanged();
    void notificationsChanged();
    void folderChanged();
    void autoBackupOnConnectChanged();
    void namingChanged();
    void nameDraftChanged();
    void namedChanged();

private:
    void setNaming(const std::optional<SDCard> &card);

    AppSettings &m_settings;
    NotificationPermission *m_permission;
    Step m_step = Step::welcome;
    NotificationState m_notifications = NotificationState::unknown;
    FolderInfo m_folder;
    bool m_autoBackupOnConnect = false;
    std::optional<SDCard> m_naming;
    QString m_nameDraft;
    QSet<QString> m_named;
    QSet<QString> m_skipped;
    QList<SDCard> m_lastCards;
    quint64 m_folderGeneration = 0;
    ModelWorkers m_workers{this};
};

} // namespace quillo
