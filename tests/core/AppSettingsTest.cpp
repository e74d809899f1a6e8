/*
 * Runs the settings store against INI files in a temporary tree and compares typed getters with
 * the bytes on disk. Most cases write an INI text, call open() to build a fresh QSettings with an
 * AppSettings on top, and then read or change values. QSettings keeps writes in memory for a
 * while, so a case that looks at the file first syncs, saves or lets the event loop run. The
 * fixture owns the tree, the store and the settings, which depend on each other in that order.
 */
#include "core/AppSettings.h"

#include "core/RsyncLocations.h"
#include "support/TestTree.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace quillo {
namespace {

using test::TestTree;

// The path expected when no usable one is stored: the Homebrew rsync if there is one, else the
// system rsync. It is looked up at run time, so the tests hold on machines with and without
// Homebrew.
QString expectedRsyncFallback()
{
    const QString homebrew = rsyncHomebrewURL();
    return homebrew.isEmpty() ? QString::fromLatin1(kSystemRsyncPath) : homebrew;
}

class AppSettingsTest : public ::testing::Test
{
protected:
    // Each case gets its own file: QSettings shares parsed files by name within a process.
    QString iniPath() const { return tree.path(m_name); }
    // Takes effect for later calls of writeIni, fileBytes and open. A store that is already open
    // stays on its old file until open() runs again.
    void useFile(const QString &name) { m_name = name; }

    // Writes the INI text by hand, so values come back as INI text does.
    void writeIni(const QByteArray &body) { tree.writeFile(m_name, body); }

    // Reads the disk, not the values QSettings holds in memory. A missing or unreadable file gives
    // an empty array, just as an empty file does.
    QByteArray fileBytes() const
    {
        QFile file(iniPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Builds the store and the settings anew on the current file. The reference returned is good
    // until the next open() or a reset of the settings, so a loop has to fetch it again in each
    // round.
    AppSettings &open()
    {
        // The old settings were built on the old store and save their unsaved writes when
        // destroyed, so they have to go while that store still exists.
        settings.reset();
        defaults = std::make_unique<QSettings>(iniPath(), QSettings::IniFormat);
        settings = std::make_unique<AppSettings>(*defaults);
        return *settings;
    }

    // Members are destroyed in reverse order: first the settings, then the store they write to,
    // then the tree that holds the file. Moving these lines would break that.
    TestTree tree;
    std::unique_ptr<QSettings> defaults;
    std::unique_ptr<AppSettings> settings;

private:
    QString m_name = QStringLiteral("Quillo.conf");
};

// One row of the defaults table. The getter's result is wrapped in a QVariant so that settings of
// type bool, int, double and text fit one list; the key serves as the label of a failure.
struct DefaultCase {
    QLatin1String key;
    std::function<QVariant(const AppSettings &)> read;
    QVariant expected;
};

// Turns a literal into a QVariant that holds a QString, the type the text getters are wrapped in,
// so that both sides compare as strings.
QVariant raw(QStringView text)
{
    return text.toString();
}

// Lists each setting with its getter and the value a fresh store must give. Enum settings go
// through rawValue, so they are compared by their raw text, such as "amber", not by enumerator. A
// new setting needs a row here and a higher count in the test that walks the table.
std::vector<DefaultCase> everySetting()
{
    using S = AppSettings;
    return {
        {S::kBackupBaseDirPathKey, [](const S &s) { return QVariant(s.backupBaseDirPath()); },
         QString()},
        {S::kKeepCountKey, [](const S &s) { return QVariant(s.keepCount()); }, 5},
        {S::kRotateBackupsKey, [](const S &s) { return QVariant(s.rotateBackups()); }, true},
        {S::kAppearanceKey, [](const S &s) { return QVariant(s.appearance()); }, raw(u"system")},
        {S::kVerifyAfterBackupKey, [](const S &s) { return QVariant(s.verifyAfterBackup()); },
         false},
        {S::kPlaySoundOnCompletionKey,
         [](const S &s) { return QVariant(s.playSoundOnCompletion()); }, true},
        {S::kCompletionSoundNameKey, [](const S &s) { return QVariant(s.completionSoundName()); },
         raw(u"Glass")},
        {S::kExcludedVolumesKey, [](const S &s) { return QVariant(s.excludedVolumes()); },
         QString()},
        {S::kNotifyOnCompletionKey, [](const S &s) { return QVariant(s.notifyOnCompletion()); },
         true},
        {S::kAutoBackupOnConnectKey, [](const S &s) { return QVariant(s.autoBackupOnConnect()); },
         false},
        {S::kAutoBackupDelaySecondsKey,
         [](const S &s) { return QVariant(s.autoBackupDelaySeconds()); }, 5},
        {S::kBackupSetLabelsKey, [](const S &s) { return QVariant(s.backupSetLabelsJSON()); },
         raw(u"{}")},
        {S::kCardNamingDismissedKey,
         [](const S &s) { return QVariant(s.cardNamingDismissedJSON()); }, raw(u"[]")},
        {S::kMenuBarModeKey, [](const S &s) { return QVariant(s.menuBarMode()); }, false},
        {S::kAskToEjectOnQuitKey, [](const S &s) { return QVariant(s.askToEjectOnQuit()); }, true},
        {S::kRecognizeOtherCardsKey, [](const S &s) { return QVariant(s.recognizeOtherCards()); },
         false},
        {S::kM8AccentKey, [](const S &s) { return QVariant(M8Theme::rawValue(s.m8Accent())); },
         raw(u"amber")},
        {S::kM8TypeModeKey, [](const S &s) { return QVariant(M8Theme::rawValue(s.m8TypeMode())); },
         raw(u"mono")},
        {S::kM8TypeScaleKey,
         [](const S &s) { return QVariant(M8Theme::rawValue(s.m8TypeScale())); }, raw(u"md")},
        {S::kMainTabKey, [](const S &s) { return QVariant(rawValue(s.mainTab())); },
         raw(u"backup")},
        {S::kLaunchOnLoginKey, [](const S &s) { return QVariant(s.launchOnLogin()); }, false},
        {S::kAutoEjectOnCompletionKey,
         [](const S &s) { return QVariant(s.autoEjectOnCompletion()); }, false},
        {S::kVerifyMismatchActionRawKey,
         [](const S &s) { return QVariant(s.verifyMismatchActionRaw()); }, raw(u"flag")},
        {S::kNotifyOnFailureKey, [](const S &s) { return QVariant(s.notifyOnFailure()); }, true},
        {S::kDitherOnExportKey, [](const S &s) { return QVariant(s.ditherOnExport()); }, true},
        {S::kOnboardingCompletedKey, [](const S &s) { return QVariant(s.onboardingCompleted()); },
         false},
        {S::kRemoteAudioOnKey, [](const S &s) { return QVariant(s.remoteAudioOn()); }, false},
        {S::kRemoteVolumeKey, [](const S &s) { return QVariant(s.remoteVolume()); }, 1.0},
        {S::kIdentifyM8OnConnectKey, [](const S &s) { return QVariant(s.identifyM8OnConnect()); },
         true},
        {S::kCheckM8FirmwareKey, [](const S &s) { return QVariant(s.checkM8Firmware()); }, true},
        {S::kAutomaticallyChecksForUpdatesKey,
         [](const S &s) { return QVariant(s.automaticallyChecksForUpdates()); }, false},
    };
}

TEST_F(AppSettingsTest, FreshStoreReadsEveryDefaultAndStoresOnlyTheRsyncPath)
{
    AppSettings &s = open();
    const auto cases = everySetting();
    ASSERT_EQ(cases.size(), 31u); // every setting but rsyncPath, checked below
    for (const DefaultCase &c : cases) {
        SCOPED_TRACE(c.key.data());
        EXPECT_EQ(c.read(s), c.expected);
    }
    EXPECT_EQ(s.rsyncPath(), expectedRsyncFallback());
    // A getter that stored its default while being read would show up here as an extra key.
    EXPECT_EQ(defaults->allKeys(), QStringList{QStringLiteral("rsyncPath")});
}

TEST_F(AppSettingsTest, WrittenValuesAreStoredAsPlainTextAndReadBackTyped)
{
    AppSettings &s = open();
    s.setBackupBaseDirPath(QStringLiteral("/mnt/backup drive/M8"));
    s.setKeepCount(12);
    s.setRotateBackups(false);
    s.setAppearance(QStringLiteral("dark"));
    // QSettings splits an unquoted INI value at its commas. This text must come back as one
    // string, with the uneven spaces around the commas intact.
    s.setExcludedVolumes(QStringLiteral("Foo, Bar ,Baz"));
    // A negative delay is neither refused nor clamped: -3 is written and -3 is read back.
    s.setAutoBackupDelaySeconds(-3);
    s.setM8Accent(M8Theme::Accent::violet);
    s.setM8TypeMode(M8Theme::TypeMode::sans);
    s.setM8TypeScale(M8Theme::TypeScale::xl);
    s.setMainTab(MainTab::remote);
    s.setRemoteVolume(0.25);
    s.setNotifyOnFailure(true); // equal to the default, but written because it was set
    // Pushes the pending writes to disk, because fileBytes reads the file and not the store.
    defaults->sync();

    const QByteArray text = fileBytes();
    // The line end in each pattern makes the whole value count: "keepCount=12" followed by a line
    // break does not match a stored 120. Some keys differ from their setter's name, for instance
    // m8RotateEnabled for setRotateBackups.
    for (const char *line : {"keepCount=12\n", "m8RotateEnabled=false\n", "notifyOnFailure=true\n",
                             "remoteVolume=0.25\n", "m8AccentRaw=violet\n", "mainTab=remote\n",
                             "autoBackupDelaySeconds=-3\n"}) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(text.contains(line)) << text.toStdString();
    }

    // A copy of the file is parsed afresh, so every value comes back from its text.
    const QString copy = tree.path(QStringLiteral("copy.conf"));
    ASSERT_TRUE(QFile::copy(iniPath(), copy));
    QSettings copyDefaults(copy, QSettings::IniFormat);
    const AppSettings r(copyDefaults);
    EXPECT_EQ(r.backupBaseDirPath(), QStringLiteral("/mnt/backup drive/M8"));
    EXPECT_EQ(r.keepCount(), 12);
    EXPECT_FALSE(r.rotateBackups());
    EXPECT_EQ(r.appearance(), QStringLiteral("dark"));
    EXPECT_EQ(r.excludedVolumes(), QStringLiteral("Foo, Bar ,Baz"));
    EXPECT_EQ(r.autoBackupDelaySeconds(), -3);
    EXPECT_EQ(r.m8Accent(), M8Theme::Accent::violet);
    EXPECT_EQ(r.m8TypeMode(), M8Theme::TypeMode::sans);
    EXPECT_EQ(r.m8TypeScale(), M8Theme::TypeScale::xl);
    EXPECT_EQ(r.mainTab(), MainTab::remote);
    EXPECT_DOUBLE_EQ(r.remoteVolume(), 0.25);
    EXPECT_TRUE(r.notifyOnFailure());
}

TEST_F(AppSettingsTest, WrongTypedValuesReadAsDefaultsAndLeaveTheFileUntouched)
{
    // The stored rsync path has to name a real executable file. Otherwise opening the settings
    // would replace it, and the comparison of bytes at the end would fail for a reason that has
    // nothing to do with the other values.
    const QString rsync = tree.writeFile(QStringLiteral("bin/rsync"), "#!/bin/sh\n");
    QFile::setPermissions(rsync, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The values miss their type in different ways. 2.5 is a number but not a whole one, "1" and
    // "yes" are not taken as booleans, "nan" parses as a double but is no usable volume, and
    // "Backup" differs from the stored tab name in case alone. The label text is valid JSON, but
    // its value is a number where a string belongs.
    writeIni("[General]\n"
             "keepCount=many\n"
             "autoBackupDelaySeconds=2.5\n"
             "m8RotateEnabled=maybe\n"
             "remoteAudioOn=1\n"
             "autoEjectOnCompletion=yes\n"
             "m8AutoEjectAfterBackup=true\n"
             "remoteVolume=nan\n"
             "m8AccentRaw=purple\n"
             "m8TypeModeRaw=\n"
             "mainTab=Backup\n"
             "excludedVolumes=a, b\n"
             "backupSetLabels=\"{\\\"M8_1234\\\":7}\"\n"
             "cardNamingDismissed=not json\n"
             "rsyncPath=\"" +
             rsync.toUtf8() + "\"\n");
    const QByteArray before = fileBytes();

    AppSettings &s = open();
    EXPECT_EQ(s.keepCount(), 5);
    EXPECT_EQ(s.autoBackupDelaySeconds(), 5);
    EXPECT_TRUE(s.rotateBackups());
    EXPECT_FALSE(s.remoteAudioOn());
    EXPECT_FALSE(s.autoEjectOnCompletion()); // present, so no migration either
    EXPECT_DOUBLE_EQ(s.remoteVolume(), 1.0);
    EXPECT_EQ(s.m8Accent(), M8Theme::Accent::amber);
    EXPECT_EQ(s.m8TypeMode(), M8Theme::TypeMode::mono);
    EXPECT_EQ(s.mainTab(), MainTab::backup);
    // Without quotes, QSettings reads "a, b" as a list of two strings. That is not text, so the
    // default, an empty string, is returned.
    EXPECT_EQ(s.excludedVolumes(), QString());
    EXPECT_TRUE(s.backupSetLabels().isEmpty());
    EXPECT_TRUE(s.cardNamingDismissedKeys().isEmpty());
    EXPECT_EQ(s.rsyncPath(), rsync);

    // The sync would write out any pending change, so equal bytes show that falling back to a
    // default never stored that default.
    defaults->sync();
    EXPECT_EQ(fileBytes(), before);
}

TEST_F(AppSettingsTest, OldAutoEjectKeyIsCopiedOnlyWhenTheNewOneIsAbsent)
{
    struct Case {
        const char *name;
        QByteArray ini;
        std::optional<bool> storedNew; // nothing: the new key stays absent
    };
    // The old value is copied whether it is true or false, but it has to be a real boolean: "1" is
    // not carried over. When both keys are present the new one wins, so old true with new false
    // stays false.
    const Case cases[] = {
        {"old true", "m8AutoEjectAfterBackup=true\n", true},
        {"old false", "m8AutoEjectAfterBackup=false\n", false},
        {"both present", "m8AutoEjectAfterBackup=true\nautoEjectOnCompletion=false\n", false},
        {"old not a boolean", "m8AutoEjectAfterBackup=1\n", std::nullopt},
        {"neither", "", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        useFile(QString::fromLatin1(c.name) + QStringLiteral(".conf"));
        writeIni("[General]\nrsyncPath=/\n" + c.ini);
        AppSettings &s = open();
        // Looks at the store itself, since the getter alone cannot tell an absent key from a
        // stored false.
        EXPECT_EQ(AppSettings::storedBool(*defaults, AppSettings::kAutoEjectOnCompletionKey),
                  c.storedNew);
        EXPECT_EQ(s.autoEjectOnCompletion(), c.storedNew.value_or(false));
        // The old key is copied, not moved. Each row with any INI text contains it, so it must
        // still be there after the settings are opened.
        EXPECT_EQ(defaults->contains(AppSettings::kLegacyAutoEjectKey), !c.ini.isEmpty());
    }
}

TEST_F(AppSettingsTest, RsyncPathIsReplacedOnlyWhenEmptyOrNotAnExecutableFile)
{
    // The space in the name checks that a path is taken whole, not cut at the blank.
    const QString executable = tree.writeFile(QStringLiteral("bin/my rsync"), "#!/bin/sh\n");
    // Execute permission is what counts: this file cannot even be written by its owner and is
    // still accepted, while the plain file below is readable and writable and is refused.
    QFile::setPermissions(executable, QFile::ReadOwner | QFile::ExeOwner | QFile::ExeOther);
    const QString plain = tree.writeFile(QStringLiteral("bin/plain"), "#!/bin/sh\n");
    QFile::setPermissions(plain, QFile::ReadOwner | QFile::WriteOwner);
    const QString folder = tree.mkdir(QStringLiteral("bin/folder"));
    const QString fallback = expectedRsyncFallback();

    struct Case {
        const char *name;
        std::optional<QString> stored;
        QString expected;
    };
    // Existing is not enough for a path to stay. The folder exists and normally carries execute
    // bits too, but it is no file, so it gives way to the fallback like a missing path.
    const Case cases[] = {
        {"absent", std::nullopt, fallback},
        {"empty", QString(), fallback},
        {"executable file stays", executable, executable},
        {"file without execute permission", plain, fallback},
        {"folder", folder, fallback},
        {"missing", tree.path(QStringLiteral("bin/gone")), fallback},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        useFile(QString::fromLatin1(c.name) + QStringLiteral(".conf"));
        QByteArray ini = "[General]\n";
        if (c.stored)
            ini += "rsyncPath=\"" + c.stored->toUtf8() + "\"\n";
        writeIni(ini);
        const QByteArray before = fileBytes();
        AppSettings &s = open();
        EXPECT_EQ(s.rsyncPath(), c.expected);
        defaults->sync();
        // An absent path equals no string, and the refused ones differ from the fallback. The byte
        // check therefore runs for the executable that stays.
        if (c.stored == c.expected) {
            EXPECT_EQ(fileBytes(), before); // nothing written when nothing changes
        }
    }
}

TEST_F(AppSettingsTest, LabelsAreCompactJsonAndBrokenTextReadsAsEmpty)
{
    writeIni("[General]\nrsyncPath=/\nbackupSetLabels=not json\n");
    AppSettings &s = open();
    EXPECT_TRUE(s.backupSetLabels().isEmpty());

    // The first label holds quotation marks that need escaping in JSON, and the second is empty,
    // which the store and the lookup treat differently.
    s.setBackupSetLabels({{QStringLiteral("M8_ABCD1234"), QStringLiteral("Live \"set\"")},
                          {QStringLiteral("OLD_00000000"), QString()}});
    // The text is compared exactly, so it pins the form as well: no spaces, keys in sorted order,
    // inner quotes escaped. The empty label is kept in the stored text.
    EXPECT_EQ(s.backupSetLabelsJSON(),
              QStringLiteral(R"({"M8_ABCD1234":"Live \"set\"","OLD_00000000":""})"));
    EXPECT_EQ(s.backupSetLabel(QStringLiteral("M8_ABCD1234")), QStringLiteral("Live \"set\""));
    // An empty label counts as no label when looked up, the same answer as for a set that has no
    // entry at all.
    EXPECT_EQ(s.backupSetLabel(QStringLiteral("OLD_00000000")), std::nullopt);
    EXPECT_EQ(s.backupSetLabel(QStringLiteral("NEW_11111111")), std::nullopt);
}

TEST_F(AppSettingsTest, DismissedNamesAreStoredOnceAndSorted)
{
    AppSettings &s = open();
    s.dismissCardNaming(QStringLiteral("ZED_2"));
    s.dismissCardNaming(QStringLiteral("M8_1"));
    // Dismissing a name twice leaves one entry. M8_1 was added second but is stored first, because
    // the array is sorted and does not follow the order of the calls.
    s.dismissCardNaming(QStringLiteral("ZED_2"));
    EXPECT_EQ(s.cardNamingDismissedJSON(), QStringLiteral(R"(["M8_1","ZED_2"])"));
    EXPECT_EQ(s.cardNamingDismissedKeys(),
              (QSet<QString>{QStringLiteral("M8_1"), QStringLiteral("ZED_2")}));
}

TEST(AppSettingsLabelTest, NormalizedLabelCleansTypedText)
{
    // Each accented letter is two QChars, an e and a combining accent, so 30 letters take 60
    // units. The limit of 24 counts visible characters, which is why 48 units are expected to
    // remain and no accent is torn from its letter.
    const QString accented = QString(QStringLiteral("e\u0301")).repeated(30);
    // A label is cut to 24 characters and then trimmed again. The alphabet with four digits ends
    // at x, its 24th character. In the row cut at a space, character 24 is the blank after 23
    // digits, so the result has 23 and no trailing space. CR LF becomes one space, not two, and
    // text with nothing but white space gives no label.
    const struct {
        const char *name;
        QString typed;
        std::optional<QString> expected;
    } cases[] = {
        {"line break", QStringLiteral("Live\nset"), QStringLiteral("Live set")},
        {"CR LF", QStringLiteral("Live\r\nset"), QStringLiteral("Live set")},
        {"outer spaces", QStringLiteral("  Live set \t"), QStringLiteral("Live set")},
        {"30 characters", QStringLiteral("abcdefghijklmnopqrstuvwxyz1234"),
         QStringLiteral("abcdefghijklmnopqrstuvwx")},
        {"cut at a space", QStringLiteral("12345678901234567890123 45"),
         QStringLiteral("12345678901234567890123")},
        {"combining marks count as one", accented, accented.left(48)},
        {"only white space", QStringLiteral(" \n \r\n\t"), std::nullopt},
        {"empty", QString(), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AppSettings::normalizedLabel(c.typed), c.expected);
    }
}

TEST_F(AppSettingsTest, LastUpdateCheckIsUtcTextAndUnreadableTextReadsAsNone)
{
    writeIni("[General]\nlastUpdateCheck=yesterday\n");
    AppSettings &s = open();
    // Text that is not a date reads as if no check had ever been made, instead of as an invalid
    // date.
    EXPECT_EQ(s.lastUpdateCheck(), std::nullopt);

    // Berlin is one hour ahead of UTC on this day, so 13:30 there has to be stored as 12:30Z.
    const QDateTime berlin(QDate(2026, 3, 1), QTime(13, 30), QTimeZone("Europe/Berlin"));
    s.setLastUpdateCheck(berlin);
    defaults->sync();
    EXPECT_TRUE(fileBytes().contains("lastUpdateCheck=2026-03-01T12:30:00Z\n"));
    // The comparison is of moments, not of zones: the value read back is in UTC and still equals
    // the Berlin time. Calling open() here ends the life of the settings that s refers to.
    EXPECT_EQ(open().lastUpdateCheck(), berlin);
}

TEST_F(AppSettingsTest, BackupBaseFolderDefaultsToBackupsInHome)
{
    AppSettings &s = open();
    EXPECT_EQ(s.backupBaseURL(), QDir::homePath() + QStringLiteral("/Backups"));
    // A leading tilde is passed on as typed; it is not expanded to the home folder.
    s.setBackupBaseDirPath(QStringLiteral("~/M8"));
    EXPECT_EQ(s.backupBaseURL(), QStringLiteral("~/M8"));
    EXPECT_EQ(AppSettings::defaultBackupBaseURL(QStringLiteral("/srv/m8")),
              QStringLiteral("/srv/m8"));
}

TEST_F(AppSettingsTest, StoredDitherIsTrueUnlessABooleanSaysOtherwise)
{
    // The empty line stands for an absent key. "0" is no boolean in this store, so it does not
    // switch dithering off; that takes the word false.
    const std::pair<QByteArray, bool> cases[] = {
        {"", true},
        {"ditherOnExport=false\n", false},
        {"ditherOnExport=true\n", true},
        {"ditherOnExport=0\n", true},
    };
    for (const auto &[line, expected] : cases) {
        SCOPED_TRACE(line.toStdString());
        // The hex form of the line gives each case a file name of its own, without characters such
        // as "=" or a line break in it.
        const QString path = tree.writeFile(
            QString::fromLatin1(line.toHex()) + QStringLiteral(".conf"), "[General]\n" + line);
        const QSettings dither(path, QSettings::IniFormat);
        EXPECT_EQ(AppSettings::storedDitherOnExport(dither), expected);
    }
}

TEST_F(AppSettingsTest, ChangeIsAnnouncedBeforeAndAfterTheWrite)
{
    AppSettings &s = open();
    QStringList seen;
    // Sender and receiver are on the same thread, so the lambda runs inside setKeepCount. Reading
    // the getter there shows which side of the write the signal is on: 5 before it and 9 after it.
    QObject::connect(&s, &AppSettings::settingWillChange, &s, [&](const QString &key) {
        seen << QStringLiteral("will %1 %2").arg(key).arg(s.keepCount());
    });
    QObject::connect(&s, &AppSettings::settingChanged, &s, [&](const QString &key) {
        seen << QStringLiteral("did %1 %2").arg(key).arg(s.keepCount());
    });
    s.setKeepCount(9);
    EXPECT_EQ(seen,
              (QStringList{QStringLiteral("will keepCount 5"), QStringLiteral("did keepCount 9")}));
}

// Points $XDG_CONFIG_HOME at a folder for one test.
class ScopedConfigHome
{
public:
    // Keeps the old value before replacing it. Whether the variable was set is remembered
    // separately, because qgetenv gives an empty array both for an unset variable and for an empty
    // one.
    explicit ScopedConfigHome(const QString &path)
        : m_had(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")), m_old(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(path));
    }
    // Restores the variable even when a failed ASSERT leaves the test early, so later tests see
    // the environment they started with. A variable that was not set is removed, not left empty.
    ~ScopedConfigHome()
    {
        if (m_had)
            qputenv("XDG_CONFIG_HOME", m_old);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }

private:
    bool m_had;
    QByteArray m_old;
};

TEST_F(AppSettingsTest, LaunchOnLoginWritesAndRemovesTheAutostartEntry)
{
    const ScopedConfigHome home(tree.path(QStringLiteral("config")));
    const QString entry = tree.path(QStringLiteral("config/autostart/quillo.desktop"));
    // Stops the test if the entry would land anywhere else, since the steps below create and
    // delete that file and must not touch the user's real autostart folder.
    ASSERT_EQ(AppSettings::autostartEntryPath(), entry);
    AppSettings &s = open();

    s.setLaunchOnLogin(true);
    // The setter records the wish; this call makes the file on disk agree with it. The two are
    // tested as a pair throughout.
    s.applyLaunchOnLogin();
    const QByteArray text = tree.read(QStringLiteral("config/autostart/quillo.desktop"));
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\nType=Application\n"));
    // The program path is in quotes, so a path with spaces stays one argument of the Exec line.
    EXPECT_TRUE(text.contains("\nExec=\"" +
                              QFile::encodeName(QCoreApplication::applicationFilePath()) + "\"\n"));
    EXPECT_TRUE(s.launchOnLogin());

    s.setLaunchOnLogin(false);
    s.applyLaunchOnLogin();
    EXPECT_FALSE(QFileInfo::exists(entry));
    s.applyLaunchOnLogin(); // nothing there to remove is fine
    EXPECT_FALSE(s.launchOnLogin());
}

TEST_F(AppSettingsTest, FailedLoginChangeShowsWhetherTheEntryExists)
{
    const ScopedConfigHome home(tree.path(QStringLiteral("config")));
    AppSettings &s = open();

    // A file where the autostart folder should be: the entry cannot be written.
    tree.writeFile(QStringLiteral("config/autostart"), "in the way");
    s.setLaunchOnLogin(true);
    s.applyLaunchOnLogin();
    // The wish was true, but no entry could be made. The setting goes back to what is really on
    // disk, so it does not claim a login start that will not happen.
    EXPECT_FALSE(s.launchOnLogin());
    // The file has to go first, because the next step needs a real folder of the same name.
    QFile::remove(tree.path(QStringLiteral("config/autostart")));

    // A folder with contents in place of the entry: it cannot be removed.
    tree.writeFile(QStringLiteral("config/autostart/quillo.desktop/keep"), "x");
    s.setLaunchOnLogin(false);
    s.applyLaunchOnLogin();
    // The entry's path still exists, here as a folder that is not empty, so the setting returns to
    // true although false was asked for.
    EXPECT_TRUE(s.launchOnLogin());
}

TEST_F(AppSettingsTest, WritesOfOneTurnAreSavedTogetherAndAFailedSaveSaysSo)
{
    writeIni("[General]\nrsyncPath=/\n");
    AppSettings &s = open();
    s.setKeepCount(7);
    s.setRotateBackups(false);
    EXPECT_EQ(s.keepCount(), 7); // read back before the save
    // No event loop has run since the setters, so the file must not contain the change yet.
    EXPECT_FALSE(fileBytes().contains("keepCount"));
    // One pass of the event loop carries out the delayed save, and both writes reach the file
    // together.
    QCoreApplication::processEvents();
    const QByteArray saved = fileBytes();
    EXPECT_TRUE(saved.contains("keepCount=7"));
    EXPECT_TRUE(saved.contains("m8RotateEnabled=false"));

    // Unsaved writes are saved when the settings go away.
    s.setKeepCount(9);
    // Only the settings are destroyed, while the QSettings object lives on. The write to disk
    // therefore comes from the settings going away, not from the store closing. The reference s
    // must not be used after this.
    settings.reset();
    EXPECT_TRUE(fileBytes().contains("keepCount=9"));

    // A folder where the file should be: the save fails and says so.
    useFile(QStringLiteral("blocked.conf"));
    // Creates a folder at the very path of the INI file, which no save can then open or replace as
    // a file.
    ASSERT_TRUE(QDir().mkpath(iniPath()));
    AppSettings &blocked = open();
    blocked.setKeepCount(3);
    EXPECT_FALSE(blocked.save());
}

} // namespace
} // namespace quillo
