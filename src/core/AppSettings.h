#pragma once

#include "core/M8ThemeTypes.h"
#include "core/MainTab.h"

#include <QAnyStringView>
#include <QDateTime>
#include <QLatin1String>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

class QSettings;

namespace quillo {

struct BackupSet;
struct SDCard;

// The user's settings, read from and written to the given QSettings on every access (nothing
// is cached). A key that is absent, or holds a value of the wrong type, reads as its default;
// defaults are never written. Booleans are stored as true/false, numbers as numbers and
// enumerations by their raw strings. One instance for the whole run, used on the GUI thread;
// the QSettings must outlive it.
class AppSettings : public QObject
{
    Q_OBJECT

public:
    static constexpr QLatin1String kBackupBaseDirPathKey{"backupBaseDirPath"};
    static constexpr QLatin1String kKeepCountKey{"keepCount"};
    static constexpr QLatin1String kRotateBackupsKey{"m8RotateEnabled"};
    static constexpr QLatin1String kRsyncPathKey{"rsyncPath"};
    static constexpr QLatin1String kAppearanceKey{"appearance"};
    static constexpr QLatin1String kVerifyAfterBackupKey{"verifyAfterBackup"};
    static constexpr QLatin1String kPlaySoundOnCompletionKey{"playSoundOnCompletion"};
    static constexpr QLatin1String kCompletionSoundNameKey{"completionSoundName"};
    static constexpr QLatin1String kExcludedVolumesKey{"excludedVolumes"};
    static constexpr QLatin1String kNotifyOnCompletionKey{"notifyOnCompletion"};
    static constexpr QLatin1String kAutoBackupOnConnectKey{"autoBackupOnConnect"};
    static constexpr QLatin1String kAutoBackupDelaySecondsKey{"autoBackupDelaySeconds"};
    static constexpr QLatin1String kBackupSetLabelsKey{"backupSetLabels"};
    static constexpr QLatin1String kCardNamingDismissedKey{"cardNamingDismissed"};
    static constexpr QLatin1String kMenuBarModeKey{"menuBarMode"};
    static constexpr QLatin1String kAskToEjectOnQuitKey{"askToEjectOnQuit"};
    static constexpr QLatin1String kRecognizeOtherCardsKey{"recognizeOtherCards"};
    static constexpr QLatin1String kM8AccentKey{"m8AccentRaw"};
    static constexpr QLatin1String kM8TypeModeKey{"m8TypeModeRaw"};
    static constexpr QLatin1String kM8TypeScaleKey{"m8TypeScaleRaw"};
    static constexpr QLatin1String kMainTabKey{"mainTab"};
    static constexpr QLatin1String kLaunchOnLoginKey{"launchOnLogin"};
    static constexpr QLatin1String kAutoEjectOnCompletionKey{"autoEjectOnCompletion"};
    static constexpr QLatin1String kVerifyMismatchActionRawKey{"verifyMismatchActionRaw"};
    static constexpr QLatin1String kNotifyOnFailureKey{"notifyOnFailure"};
    static constexpr QLatin1String kDitherOnExportKey{"ditherOnExport"};
    static constexpr QLatin1String kOnboardingCompletedKey{"onboardingCompleted"};
    static constexpr QLatin1String kRemoteAudioOnKey{"remoteAudioOn"};
    static constexpr QLatin1String kRemoteVolumeKey{"remoteVolume"};
    static constexpr QLatin1String kIdentifyM8OnConnectKey{"identifyM8OnConnect"};
    static constexpr QLatin1String kCheckM8FirmwareKey{"checkM8Firmware"};
    static constexpr QLatin1String kAutomaticallyChecksForUpdatesKey{
        "automaticallyChecksForUpdates"};
    static constexpr QLatin1String kLastUpdateCheckKey{"lastUpdateCheck"};
    static constexpr QLatin1String kMacFoldersKey{"m8MacFolders"};
    // Read once by the start-up migration, never written.
    static constexpr QLatin1String kLegacyAutoEjectKey{"m8AutoEjectAfterBackup"};

    static constexpr int kLabelMaxLength = 24;

    // Binds to `defaults` and runs the start-up steps: the auto-eject migration and the
    // repair of the stored rsync path.
    explicit AppSettings(QSettings &defaults, QObject *parent = nullptr);
    // Saves what is still unsaved.
    ~AppSettings() override;

    QSettings &defaults() const { return m_defaults; }
    // Writes are saved once per event-loop turn (a save costs milliseconds); this saves now.
    // False, with a warning logged, when the file could not be written.
    bool save();

    QString backupBaseDirPath() const;
    void setBackupBaseDirPath(const QString &path);
    int keepCount() const;
    void setKeepCount(int count);
    bool rotateBackups() const;
    void setRotateBackups(bool on);
    QString rsyncPath() const;
    void setRsyncPath(const QString &path);
    QString appearance() const;
    void setAppearance(const QString &appearance);
    bool verifyAfterBackup() const;
    void setVerifyAfterBackup(bool on);
    bool playSoundOnCompletion() const;
    void setPlaySoundOnCompletion(bool on);
    QString completionSoundName() const;
    void setCompletionSoundName(const QString &name);
    QString excludedVolumes() const;
    void setExcludedVolumes(const QString &names);
    bool notifyOnCompletion() const;
    void setNotifyOnCompletion(bool on);
    bool autoBackupOnConnect() const;
    void setAutoBackupOnConnect(bool on);
    int autoBackupDelaySeconds() const;
    void setAutoBackupDelaySeconds(int seconds);
    QString backupSetLabelsJSON() const;
    void setBackupSetLabelsJSON(const QString &json);
    // The added folders of this computer as compact JSON; nothing when none is stored.
    std::optional<QString> macFoldersJSON() const;
    void setMacFoldersJSON(const QString &json);
    QString cardNamingDismissedJSON() const;
    void setCardNamingDismissedJSON(const QString &json);
    bool menuBarMode() const;
    void setMenuBarMode(bool on);
    bool askToEjectOnQuit() const;
    void setAskToEjectOnQuit(bool on);
    bool recognizeOtherCards() const;
    void setRecognizeOtherCards(bool on);
    M8Theme::Accent m8Accent() const;
    void setM8Accent(M8Theme::Accent accent);
    M8Theme::TypeMode m8TypeMode() const;
    void setM8TypeMode(M8Theme::TypeMode mode);
    M8Theme::TypeScale m8TypeScale() const;
    void setM8TypeScale(M8Theme::TypeScale scale);
    MainTab mainTab() const;
    void setMainTab(MainTab tab);
    bool launchOnLogin() const;
    void setLaunchOnLogin(bool on);
    bool autoEjectOnCompletion() const;
    void setAutoEjectOnCompletion(bool on);
    QString verifyMismatchActionRaw() const;
    void setVerifyMismatchActionRaw(const QString &action);
    bool notifyOnFailure() const;
    void setNotifyOnFailure(bool on);
    bool ditherOnExport() const;
    void setDitherOnExport(bool on);
    bool onboardingCompleted() const;
    void setOnboardingCompleted(bool done);
    bool remoteAudioOn() const;
    void setRemoteAudioOn(bool on);
    double remoteVolume() const;
    void setRemoteVolume(double volume);
    bool identifyM8OnConnect() const;
    void setIdentifyM8OnConnect(bool on);
    bool checkM8Firmware() const;
    void setCheckM8Firmware(bool on);
    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool on);
    // When the update feed was last read (UTC, stored as ISO 8601 text); nothing before the
    // first check or for unreadable text.
    std::optional<QDateTime> lastUpdateCheck() const;
    void setLastUpdateCheck(const QDateTime &when);

    // The backup base folder: defaultBackupBaseURL(backupBaseDirPath()).
    QString backupBaseURL() const;
    // "Backups" in the home folder for an empty path, else the path unchanged ("~" is not
    // expanded).
    static QString defaultBackupBaseURL(const QString &storedPath);

    // Set folder name → label; empty unless the stored text is a JSON object of strings.
    QMap<QString, QString> backupSetLabels() const;
    // Stores the map as compact JSON.
    void setBackupSetLabels(const QMap<QString, QString> &labels);
    // The label stored for a set folder name; nothing when there is none or it is empty.
    std::optional<QString> backupSetLabel(const QString &setFolderName) const;
    // The name a card goes by wherever it is named: the user's label for its set, else its
    // volume name. A backup set's card goes by the same name, connected or not.
    QString cardName(const SDCard &card) const;
    static QString cardName(const SDCard &card, const QMap<QString, QString> &labels);
    QString cardName(const BackupSet &set) const;
    static QString cardName(const BackupSet &set, const QMap<QString, QString> &labels);

    // Set folder names whose naming offer was dismissed; empty unless the stored text is a
    // JSON array of strings.
    QSet<QString> cardNamingDismissedKeys() const;
    // Adds the name and stores the whole list, sorted and compact.
    void dismissCardNaming(const QString &setFolderName);

    // A label as typed, cleaned: line breaks become single spaces, white space is trimmed and
    // at most 24 characters are kept. Nothing when no text is left. Any thread.
    static std::optional<QString> normalizedLabel(const QString &text);

    // "ditherOnExport" read straight from `defaults`: true when absent or not a boolean.
    // Any thread that owns `defaults`.
    static bool storedDitherOnExport(const QSettings &defaults);

    // Adds or removes the login autostart entry as launchOnLogin() says; when that fails,
    // launchOnLogin is set to whether the entry exists now.
    void applyLaunchOnLogin();
    // $XDG_CONFIG_HOME/autostart/quillo.desktop
    static QString autostartEntryPath();

    // Typed readers for code that reads a key straight from a QSettings. Nothing when the key
    // is absent or holds something else: booleans accept true/false (also as text), numbers
    // accept numbers and their text, strings accept only plain text.
    static std::optional<bool> storedBool(const QSettings &defaults, QAnyStringView key);
    static std::optional<int> storedInt(const QSettings &defaults, QAnyStringView key);
    static std::optional<double> storedDouble(const QSettings &defaults, QAnyStringView key);
    static std::optional<QString> storedString(const QSettings &defaults, QAnyStringView key);

Q_SIGNALS:
    // Sent just before a setting is written, then right after it, with the setting's key.
    void settingWillChange(const QString &key);
    void settingChanged(const QString &key);

private:
    void write(QLatin1String key, const QVariant &value);
    void migrateAutoEject();
    void repairRsyncPath();

    QSettings &m_defaults;
    bool m_saveQueued = false;
};

} // namespace quillo
