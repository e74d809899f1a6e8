/*
 * Keeps the user's preferences in a QSettings store owned by the caller. Getters read through the
 * typed stored… helpers, which give nothing for a missing or unusable value, so the default stands
 * in each getter. Setters end in write(), which signals before and after the change and gathers a
 * burst of changes into one queued save. Labels and dismissed card names are JSON text in a string
 * setting, parsed anew on each read. Construction migrates an old key and repairs the rsync path,
 * and applyLaunchOnLogin() brings the desktop's autostart entry in line with its setting.
 */
#include "core/AppSettings.h"

#include "core/BackupSet.h"
#include "core/Log.h"
#include "core/RsyncLocations.h"
#include "core/SDCard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillo {

namespace {

// The user's label for the set folder, else `volumeName`.
QString labelOr(const QMap<QString, QString> &labels, const QString &setFolderName,
                const QString &volumeName)
{
    // A missing key yields an empty string, so a set without a label and one with an empty label
    // both show the volume name.
    const QString label = labels.value(setFolderName);
    return label.isEmpty() ? volumeName : label;
}

// `parse` turns the stored text into an optional Enum. Text it does not know gives the fallback,
// just like a missing key, so a mistyped value in the settings file does no harm.
template <typename Enum, typename Parse>
Enum storedEnum(const QSettings &defaults, QAnyStringView key, Enum fallback, Parse parse)
{
    const std::optional<QString> raw = AppSettings::storedString(defaults, key);
    if (!raw)
        return fallback;
    return parse(*raw).value_or(fallback);
}

// One argument of a desktop entry's Exec line: quoted, with the characters that quoting
// reserves escaped, then the string-value escape of the backslash and the "%" of field codes.
QString desktopExecArgument(const QString &argument)
{
    // Two layers of escaping are applied, in the order opposite to the one in which the desktop
    // reads them. For example a$b becomes "a\$b" by quoting and then "a\\$b" by the string escape.
    QString quoted;
    quoted.reserve(argument.size() + 2);
    quoted += u'"';
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    quoted += u'"';
    // Must follow the loop, since the backslashes added there need doubling too: one backslash in
    // the path ends up as four.
    quoted.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    quoted.replace(QStringLiteral("%"), QStringLiteral("%%"));
    return quoted;
}

// On failure returns false with the reason in *error; on success *error is left untouched.
bool writeAutostartEntry(const QString &path, QString *error)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        *error = QStringLiteral("cannot create the folder of ") + path;
        return false;
    }
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
    // leaves an earlier entry as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Quillo\n"
                                         "Exec=%1\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(desktopExecArgument(QCoreApplication::applicationFilePath()));
    // The result needs no check here: QSaveFile remembers a write error and makes commit() fail.
    file.write(entry.toUtf8());
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

bool entryExists(const QString &path)
{
    // exists() follows links and is false for a link whose target is gone. The second test makes
    // such a link count as an entry, so it can be removed.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

bool removeAutostartEntry(const QString &path, QString *error)
{
    // Nothing to remove is a success, which lets the caller switch the setting off repeatedly.
    if (!entryExists(path))
        return true;
    QFile file(path);
    if (!file.remove()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace

// `defaults` is held by reference and must outlive this object, whose destructor may still save to
// it. Writes made by the two start-up steps signal before anyone can be connected, so observers
// must read the current values themselves.
AppSettings::AppSettings(QSettings &defaults, QObject *parent)
    : QObject(parent), m_defaults(defaults)
{
    migrateAutoEject();
    repairRsyncPath();
}

AppSettings::~AppSettings()
{
    // The queued save is dropped along with its context object, so a change made in the last event
    // loop turn has to be written now.
    if (m_saveQueued)
        save();
}

bool AppSettings::save()
{
    // Cleared before syncing, so an explicit save() makes the pending queued one do nothing, and
    // the next write() queues a new one. A failed save is not repeated by itself.
    m_saveQueued = false;
    m_defaults.sync();
    if (m_defaults.status() == QSettings::NoError)
        return true;
    qCWarning(lcCore) << "Could not save the settings to" << m_defaults.fileName();
    return false;
}

// ---- typed access ------------------------------------------------------------------------

std::optional<bool> AppSettings::storedBool(const QSettings &defaults, QAnyStringView key)
{
    // A value set in this session keeps its bool type, while one loaded from an INI file arrives
    // as text, hence the two cases. Numbers are refused: a stored 1 is not read as true, and the
    // getter's default applies.
    const QVariant value = defaults.value(key);
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::QString: {
        const QString text = value.toString().trimmed();
        if (text.compare(u"true", Qt::CaseInsensitive) == 0)
            return true;
        if (text.compare(u"false", Qt::CaseInsensitive) == 0)
            return false;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

std::optional<int> AppSettings::storedInt(const QSettings &defaults, QAnyStringView key)
{
    const QVariant value = defaults.value(key);
    switch (value.typeId()) {
    case QMetaType::Int:
        return value.toInt();
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        bool ok = false;
        // Widened first, so that a number outside int is refused instead of wrapped: 3000000000
        // exceeds 2147483647 and gives nothing.
        const qlonglong number = value.toLongLong(&ok);
        if (!ok || number < std::numeric_limits<int>::min() ||
            number > std::numeric_limits<int>::max())
            return std::nullopt;
        return static_cast<int>(number);
    }
    case QMetaType::QString: {
        bool ok = false;
        // The whole text must be an integer in range: "5" gives 5, while "5.5" and "five" give
        // nothing.
        const int number = value.toString().toInt(&ok);
        return ok ? std::optional<int>(number) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

std::optional<double> AppSettings::storedDouble(const QSettings &defaults, QAnyStringView key)
{
    const QVariant value = defaults.value(key);
    bool ok = false;
    double number = 0;
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        number = value.toDouble(&ok);
        break;
    case QMetaType::QString:
        number = value.toString().toDouble(&ok);
        break;
    default:
        return std::nullopt;
    }
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

std::optional<QString> AppSettings::storedString(const QSettings &defaults, QAnyStringView key)
{
    const QVariant value = defaults.value(key);
    // An INI line with a bare comma comes back as a list: not a string setting.
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

// Every setter ends here. The new value is not compared with the old one, so storing an equal
// value signals and saves as well.
void AppSettings::write(QLatin1String key, const QVariant &value)
{
    const QString name(key);
    // Sent while the store still holds the old value, so a receiver called directly can read what
    // is about to be replaced. settingChanged follows once the new value is readable.
    Q_EMIT settingWillChange(name);
    m_defaults.setValue(key, value);
    // Only the first change of a burst queues a save: five setters called in a row lead to five
    // pairs of signals but one sync. The queued call runs when this object's thread returns to its
    // event loop.
    if (!m_saveQueued) {
        m_saveQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // The flag may have been cleared by an explicit save() in the meantime; then there
                // is nothing left to write.
                if (m_saveQueued)
                    save();
            },
            Qt::QueuedConnection);
    }
    Q_EMIT settingChanged(name);
}

// ---- properties --------------------------------------------------------------------------

QString AppSettings::backupBaseDirPath() const
{
    // Empty stands for "not chosen"; backupBaseURL() turns it into the default folder.
    return storedString(m_defaults, kBackupBaseDirPathKey).value_or(QString());
}
void AppSettings::setBackupBaseDirPath(const QString &path)
{
    write(kBackupBaseDirPathKey, path);
}

int AppSettings::keepCount() const
{
    // The default covers only missing or unreadable values. A stored zero or negative count is
    // returned as it is, so callers must handle the range.
    return storedInt(m_defaults, kKeepCountKey).value_or(5);
}
void AppSettings::setKeepCount(int count)
{
    write(kKeepCountKey, count);
}

bool AppSettings::rotateBackups() const
{
    return storedBool(m_defaults, kRotateBackupsKey).value_or(true);
}
void AppSettings::setRotateBackups(bool on)
{
    write(kRotateBackupsKey, on);
}

QString AppSettings::rsyncPath() const
{
    return storedString(m_defaults, kRsyncPathKey).value_or(QString());
}
void AppSettings::setRsyncPath(const QString &path)
{
    write(kRsyncPathKey, path);
}

QString AppSettings::appearance() const
{
    // Returned as stored, without a check against known names, unlike the enum settings below.
    return storedString(m_defaults, kAppearanceKey).value_or(QStringLiteral("system"));
}
void AppSettings::setAppearance(const QString &appearance)
{
    write(kAppearanceKey, appearance);
}

bool AppSettings::verifyAfterBackup() const
{
    return storedBool(m_defaults, kVerifyAfterBackupKey).value_or(false);
}
void AppSettings::setVerifyAfterBackup(bool on)
{
    write(kVerifyAfterBackupKey, on);
}

bool AppSettings::playSoundOnCompletion() const
{
    return storedBool(m_defaults, kPlaySoundOnCompletionKey).value_or(true);
}
void AppSettings::setPlaySoundOnCompletion(bool on)
{
    write(kPlaySoundOnCompletionKey, on);
}

QString AppSettings::completionSoundName() const
{
    return storedString(m_defaults, kCompletionSoundNameKey).value_or(QStringLiteral("Glass"));
}
void AppSettings::setCompletionSoundName(const QString &name)
{
    write(kCompletionSoundNameKey, name);
}

QString AppSettings::excludedVolumes() const
{
    return storedString(m_defaults, kExcludedVolumesKey).value_or(QString());
}
void AppSettings::setExcludedVolumes(const QString &names)
{
    write(kExcludedVolumesKey, names);
}

bool AppSettings::notifyOnCompletion() const
{
    return storedBool(m_defaults, kNotifyOnCompletionKey).value_or(true);
}
void AppSettings::setNotifyOnCompletion(bool on)
{
    write(kNotifyOnCompletionKey, on);
}

bool AppSettings::autoBackupOnConnect() const
{
    return storedBool(m_defaults, kAutoBackupOnConnectKey).value_or(false);
}
void AppSettings::setAutoBackupOnConnect(bool on)
{
    write(kAutoBackupOnConnectKey, on);
}

int AppSettings::autoBackupDelaySeconds() const
{
    return storedInt(m_defaults, kAutoBackupDelaySecondsKey).value_or(5);
}
void AppSettings::setAutoBackupDelaySeconds(int seconds)
{
    write(kAutoBackupDelaySecondsKey, seconds);
}

QString AppSettings::backupSetLabelsJSON() const
{
    // The default is an empty JSON object, so backupSetLabels() parses it into an empty map
    // without a special case.
    return storedString(m_defaults, kBackupSetLabelsKey).value_or(QStringLiteral("{}"));
}
void AppSettings::setBackupSetLabelsJSON(const QString &json)
{
    write(kBackupSetLabelsKey, json);
}

std::optional<QString> AppSettings::macFoldersJSON() const
{
    // Stays optional, so callers can tell a value that was never stored from one stored as an
    // empty string.
    return storedString(m_defaults, kMacFoldersKey);
}

void AppSettings::setMacFoldersJSON(const QString &json)
{
    write(kMacFoldersKey, json);
}

QString AppSettings::cardNamingDismissedJSON() const
{
    // An empty JSON array by default, which cardNamingDismissedKeys() reads as no keys.
    return storedString(m_defaults, kCardNamingDismissedKey).value_or(QStringLiteral("[]"));
}
void AppSettings::setCardNamingDismissedJSON(const QString &json)
{
    write(kCardNamingDismissedKey, json);
}

bool AppSettings::menuBarMode() const
{
    return storedBool(m_defaults, kMenuBarModeKey).value_or(false);
}
void AppSettings::setMenuBarMode(bool on)
{
    write(kMenuBarModeKey, on);
}

bool AppSettings::askToEjectOnQuit() const
{
    return storedBool(m_defaults, kAskToEjectOnQuitKey).value_or(true);
}
void AppSettings::setAskToEjectOnQuit(bool on)
{
    write(kAskToEjectOnQuitKey, on);
}

bool AppSettings::recognizeOtherCards() const
{
    return storedBool(m_defaults, kRecognizeOtherCardsKey).value_or(false);
}
void AppSettings::setRecognizeOtherCards(bool on)
{
    write(kRecognizeOtherCardsKey, on);
}

M8Theme::Accent AppSettings::m8Accent() const
{
    // The accent is stored as its raw text. accentFromRawValue must accept whatever rawValue()
    // writes, or a saved choice would come back as amber.
    return storedEnum(m_defaults, kM8AccentKey, M8Theme::Accent::amber,
                      M8Theme::accentFromRawValue);
}
void AppSettings::setM8Accent(M8Theme::Accent accent)
{
    write(kM8AccentKey, M8Theme::rawValue(accent));
}

M8Theme::TypeMode AppSettings::m8TypeMode() const
{
    return storedEnum(m_defaults, kM8TypeModeKey, M8Theme::TypeMode::mono,
                      M8Theme::typeModeFromRawValue);
}
void AppSettings::setM8TypeMode(M8Theme::TypeMode mode)
{
    write(kM8TypeModeKey, M8Theme::rawValue(mode));
}

M8Theme::TypeScale AppSettings::m8TypeScale() const
{
    return storedEnum(m_defaults, kM8TypeScaleKey, M8Theme::TypeScale::md,
                      M8Theme::typeScaleFromRawValue);
}
void AppSettings::setM8TypeScale(M8Theme::TypeScale scale)
{
    write(kM8TypeScaleKey, M8Theme::rawValue(scale));
}

MainTab AppSettings::mainTab() const
{
    return storedEnum(m_defaults, kMainTabKey, MainTab::backup, mainTabFromRawValue);
}
void AppSettings::setMainTab(MainTab tab)
{
    write(kMainTabKey, rawValue(tab));
}

bool AppSettings::launchOnLogin() const
{
    // This is only the user's wish; the autostart entry follows when applyLaunchOnLogin() is
    // called, not when the setting is written.
    return storedBool(m_defaults, kLaunchOnLoginKey).value_or(false);
}
void AppSettings::setLaunchOnLogin(bool on)
{
    write(kLaunchOnLoginKey, on);
}

bool AppSettings::autoEjectOnCompletion() const
{
    // Reads only the current key; a choice under the legacy key gets here through
    // migrateAutoEject() at construction.
    return storedBool(m_defaults, kAutoEjectOnCompletionKey).value_or(false);
}
void AppSettings::setAutoEjectOnCompletion(bool on)
{
    write(kAutoEjectOnCompletionKey, on);
}

QString AppSettings::verifyMismatchActionRaw() const
{
    return storedString(m_defaults, kVerifyMismatchActionRawKey).value_or(QStringLiteral("flag"));
}
void AppSettings::setVerifyMismatchActionRaw(const QString &action)
{
    write(kVerifyMismatchActionRawKey, action);
}

bool AppSettings::notifyOnFailure() const
{
    return storedBool(m_defaults, kNotifyOnFailureKey).value_or(true);
}
void AppSettings::setNotifyOnFailure(bool on)
{
    write(kNotifyOnFailureKey, on);
}

bool AppSettings::ditherOnExport() const
{
    // Goes through the static reader, so code that holds only a QSettings sees the same default.
    return storedDitherOnExport(m_defaults);
}
void AppSettings::setDitherOnExport(bool on)
{
    write(kDitherOnExportKey, on);
}

bool AppSettings::onboardingCompleted() const
{
    return storedBool(m_defaults, kOnboardingCompletedKey).value_or(false);
}
void AppSettings::setOnboardingCompleted(bool done)
{
    write(kOnboardingCompletedKey, done);
}

bool AppSettings::remoteAudioOn() const
{
    return storedBool(m_defaults, kRemoteAudioOnKey).value_or(false);
}
void AppSettings::setRemoteAudioOn(bool on)
{
    write(kRemoteAudioOnKey, on);
}

double AppSettings::remoteVolume() const
{
    // Not clamped to a range. An infinite or NaN volume that was stored is read back as 1.0.
    return storedDouble(m_defaults, kRemoteVolumeKey).value_or(1.0);
}
void AppSettings::setRemoteVolume(double volume)
{
    write(kRemoteVolumeKey, volume);
}

bool AppSettings::identifyM8OnConnect() const
{
    return storedBool(m_defaults, kIdentifyM8OnConnectKey).value_or(true);
}
void AppSettings::setIdentifyM8OnConnect(bool on)
{
    write(kIdentifyM8OnConnectKey, on);
}

bool AppSettings::checkM8Firmware() const
{
    return storedBool(m_defaults, kCheckM8FirmwareKey).value_or(true);
}
void AppSettings::setCheckM8Firmware(bool on)
{
    write(kCheckM8FirmwareKey, on);
}

bool AppSettings::automaticallyChecksForUpdates() const
{
    return storedBool(m_defaults, kAutomaticallyChecksForUpdatesKey).value_or(false);
}
void AppSettings::setAutomaticallyChecksForUpdates(bool on)
{
    write(kAutomaticallyChecksForUpdatesKey, on);
}

std::optional<QDateTime> AppSettings::lastUpdateCheck() const
{
    const std::optional<QString> text = storedString(m_defaults, kLastUpdateCheckKey);
    if (!text)
        return std::nullopt;
    // Text that is no ISO date counts as never checked. A time without an offset is taken as local
    // time and then converted.
    const QDateTime when = QDateTime::fromString(*text, Qt::ISODate);
    if (!when.isValid())
        return std::nullopt;
    return when.toUTC();
}
void AppSettings::setLastUpdateCheck(const QDateTime &when)
{
    // Whole seconds in UTC, so milliseconds are lost but the instant survives a change of time
    // zone. An invalid date is stored as empty text and reads back as no check at all.
    write(kLastUpdateCheckKey, when.toUTC().toString(Qt::ISODate));
}

// ---- derived accessors -------------------------------------------------------------------

QString AppSettings::backupBaseURL() const
{
    return defaultBackupBaseURL(backupBaseDirPath());
}

QString AppSettings::defaultBackupBaseURL(const QString &storedPath)
{
    // A plain file-system path, despite the name: with the home folder /home/user and nothing
    // stored, it is /home/user/Backups.
    if (storedPath.isEmpty())
        return QDir::homePath() + QStringLiteral("/Backups");
    return storedPath;
}

QMap<QString, QString> AppSettings::backupSetLabels() const
{
    const QJsonDocument doc = QJsonDocument::fromJson(backupSetLabelsJSON().toUtf8());
    // Damaged JSON is treated as having no labels, so cards fall back to their volume names.
    if (!doc.isObject())
        return {};
    QMap<QString, QString> labels;
    const QJsonObject object = doc.object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        // One value that is not a string discards the whole map: {"A":"Live","B":3} gives no
        // labels, not just A's. Callers never work with part of a map.
        if (!it.value().isString())
            return {};
        labels.insert(it.key(), it.value().toString());
    }
    return labels;
}

void AppSettings::setBackupSetLabels(const QMap<QString, QString> &labels)
{
    // Replaces the stored map as a whole, so to change one label a caller reads backupSetLabels(),
    // edits the result and passes all of it back.
    QJsonObject object;
    for (auto it = labels.constBegin(); it != labels.constEnd(); ++it)
        object.insert(it.key(), it.value());
    setBackupSetLabelsJSON(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

std::optional<QString> AppSettings::backupSetLabel(const QString &setFolderName) const
{
    const QString label = backupSetLabels().value(setFolderName);
    // An empty stored label means the same as none, matching labelOr().
    if (label.isEmpty())
        return std::nullopt;
    return label;
}

QString AppSettings::cardName(const SDCard &card) const
{
    // Parses the labels JSON on every call. To name many cards, read backupSetLabels() once and
    // use the overload that takes the map.
    return cardName(card, backupSetLabels());
}

QString AppSettings::cardName(const SDCard &card, const QMap<QString, QString> &labels)
{
    return labelOr(labels, card.setFolderName(), card.volumeName);
}

QString AppSettings::cardName(const BackupSet &set) const
{
    return cardName(set, backupSetLabels());
}

QString AppSettings::cardName(const BackupSet &set, const QMap<QString, QString> &labels)
{
    // Labels are looked up by folder name here and by setFolderName() for a card, so a card and
    // its backups share a label only while the two names agree.
    return labelOr(labels, set.folderName, set.volumeName);
}

QSet<QString> AppSettings::cardNamingDismissedKeys() const
{
    const QJsonDocument doc = QJsonDocument::fromJson(cardNamingDismissedJSON().toUtf8());
    if (!doc.isArray())
        return {};
    QSet<QString> keys;
    const QJsonArray array = doc.array();
    for (const QJsonValue value : array) {
        // All or nothing, as with the labels: one element of another type makes the whole list
        // count as empty.
        if (!value.isString())
            return {};
        keys.insert(value.toString());
    }
    return keys;
}

void AppSettings::dismissCardNaming(const QString &setFolderName)
{
    QSet<QString> keys = cardNamingDismissedKeys();
    // Dismissing the same folder twice keeps one key, since the set drops duplicates, but the
    // setting is still written and signalled.
    keys.insert(setFolderName);
    QStringList sorted(keys.cbegin(), keys.cend());
    // A QSet has no fixed order; sorting makes the same keys give the same stored text each time.
    std::sort(sorted.begin(), sorted.end());
    setCardNamingDismissedJSON(QString::fromUtf8(
        QJsonDocument(QJsonArray::fromStringList(sorted)).toJson(QJsonDocument::Compact)));
}

std::optional<QString> AppSettings::normalizedLabel(const QString &text)
{
    // "\r\n" comes first so that the pair counts as one break: "A\r\nB" becomes "A B" with a
    // single space. Tried one by one, the two characters would leave two.
    static const QRegularExpression lineBreak(
        QStringLiteral("\\r\\n|[\\n\\r\\x{0B}\\x{0C}\\x{85}\\x{2028}\\x{2029}]"));
    QString label = text.split(lineBreak).join(u' ').trimmed();
    // Count user-perceived characters, so an accent or emoji is never cut in half.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, label);
    qsizetype end = 0;
    // Each step moves past one whole character. A label shorter than the limit runs off the end,
    // where the finder returns -1; that stops the loop and skips the cut below.
    for (int kept = 0; kept < kLabelMaxLength && end >= 0; ++kept)
        end = graphemes.toNextBoundary();
    if (end > 0)
        label.truncate(end);
    // Trimmed again because the cut can fall just after a space. With a limit of 4, "abc def"
    // would be cut to "abc " and end as "abc".
    label = label.trimmed();
    // Blank input gives nothing rather than an empty label, so callers can tell it from a real
    // name.
    if (label.isEmpty())
        return std::nullopt;
    return label;
}

bool AppSettings::storedDitherOnExport(const QSettings &defaults)
{
    return storedBool(defaults, kDitherOnExportKey).value_or(true);
}

// ---- launch at login ---------------------------------------------------------------------

QString AppSettings::autostartEntryPath()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // Qt returns an empty string when it cannot determine the location. Passing that on keeps
    // callers from building a path at the file system's root.
    if (config.isEmpty())
        return {};
    return config + QStringLiteral("/autostart/quillo.desktop");
}

void AppSettings::applyLaunchOnLogin()
{
    const QString path = autostartEntryPath();
    const bool wanted = launchOnLogin();
    // Reported only when there is no path, since the helpers overwrite it whenever they fail.
    QString error = QStringLiteral("no configuration folder");
    // The empty path is tested first, so neither helper is ever called with one.
    const bool done = !path.isEmpty() && (wanted ? writeAutostartEntry(path, &error)
                                                 : removeAutostartEntry(path, &error));
    if (done)
        return;
    qCWarning(lcCore) << (wanted ? "Could not add" : "Could not remove") << "the login entry"
                      << path << ":" << error;
    // After a failure the setting follows what is on disk. If adding failed and no entry exists,
    // it turns off; if removing failed and the entry remains, it turns on again. An older entry
    // that survived a failed rewrite leaves it on, and then nothing is written or signalled.
    const bool present = !path.isEmpty() && entryExists(path);
    if (present != wanted)
        setLaunchOnLogin(present);
}

// ---- start-up ----------------------------------------------------------------------------

void AppSettings::migrateAutoEject()
{
    // Any value under the current key ends the migration, so a later choice by the user is not
    // overwritten at the next start. The legacy key itself stays in the store.
    if (m_defaults.contains(kAutoEjectOnCompletionKey))
        return;
    if (const std::optional<bool> old = storedBool(m_defaults, kLegacyAutoEjectKey))
        write(kAutoEjectOnCompletionKey, *old);
}

void AppSettings::repairRsyncPath()
{
    const QString stored = rsyncPath();
    // A stored path that can still be executed is kept, even when a built-in rsync is available.
    if (!stored.isEmpty() && isExecutableFile(stored))
        return;
    QString fallback = rsyncBuiltInURL();
    // The candidates are tried in a fixed order: the built-in one if it is executable, then the
    // Homebrew one unless it is empty, and finally the system path, which is taken without a test.
    if (!isExecutableFile(fallback))
        fallback = rsyncHomebrewURL();
    if (fallback.isEmpty())
        fallback = QString::fromLatin1(kSystemRsyncPath);
    // When the outcome equals the stored path, for instance a system path that is not executable
    // at present, nothing is written, so such a start causes no signal or save.
    if (fallback != stored) {
        qCDebug(lcCore) << "rsync path" << stored << "replaced by" << fallback;
        setRsyncPath(fallback);
    }
}

} // namespace quillo
