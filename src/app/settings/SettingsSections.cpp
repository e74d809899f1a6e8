/*
 * Builds the General, Appearance, Backup, Verification, Notifications, Updates and About sections
 * of the settings, together with the texts that depend on state or build. Each builder makes a
 * section without a parent, fills it through row() and returns it, so the caller takes it over.
 * Controls write straight to AppSettings, the updater or the notification permission, and signals
 * from those objects bring the controls and descriptions up to date. Many handlers keep plain
 * references to the settings, lock and updater, so these must outlive the sections, while the
 * permission is guarded by a QPointer.
 */
#include "app/settings/SettingsSections.h"

#include "app/NotificationPermission.h"
#include "app/ThirdPartyNotices.h"
#include "app/UpdaterController.h"
#include "app/settings/SettingsRows.h"
#include "core/AppSettings.h"
#include "core/OperationLock.h"
#include "design/Theme.h"
#include "design/components/LineText.h"
#include "design/components/M8AccentButton.h"
#include "design/components/M8Badge.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8NumberStepper.h"
#include "design/components/M8Segmented.h"
#include "design/components/M8SegmentedOption.h"
#include "design/components/M8SettingsRow.h"
#include "design/components/M8SettingsSection.h"
#include "design/components/M8SwatchPicker.h"
#include "design/components/M8Toggle.h"

#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

#ifndef QUILLO_PUBLISHER
// This macro and the two after it may be set by the build and must expand to quoted literals,
// since they are passed to QStringLiteral below.
#define QUILLO_PUBLISHER ""
#endif
#ifndef QUILLO_HOMEPAGE_URL
#define QUILLO_HOMEPAGE_URL ""
#endif
#ifndef QUILLO_IMPRINT_URL
#define QUILLO_IMPRINT_URL ""
#endif

namespace quillo {

namespace {

using settingsRows::segmented;
using settingsRows::toggle;

// The address of the firmware repository the firmware check reads, without its scheme.
const QString kFirmwareRepository = QStringLiteral("github.com/Dirtywave/M8Firmware");

// Adds one labelled row and returns it so that a caller can change its description later. Passing
// nullopt asks for no description, while an empty QString still hands one over, to be filled in
// with setDescription. The control may be null, as in the Trademarks row. Only a horizontal policy
// of Preferred is replaced; a control with another policy keeps it.
M8SettingsRow *row(M8SettingsSection *into, const QString &label,
                   const std::optional<QString> &description, QWidget *control)
{
    // Controls keep their natural width; the description wraps instead.
    if (control && control->sizePolicy().horizontalPolicy() == QSizePolicy::Preferred)
        control->setSizePolicy(QSizePolicy::Fixed, control->sizePolicy().verticalPolicy());
    auto *r = new M8SettingsRow(label, description, control);
    into->addWidget(r);
    return r;
}

// A small text in the row font of role 2.
LineText *statusText(const QString &text, std::function<QColor()> colour)
{
    LineText::Style style;
    style.font = [] {
        return Theme::current().m8Typography().font(M8Theme::TextRole::small, QFont::Normal);
    };
    style.colour = std::move(colour);
    return new LineText(text, style);
}

QList<M8SegmentedOption> plainOptions(std::initializer_list<std::pair<QVariant, QString>> items)
{
    QList<M8SegmentedOption> options;
    for (const auto &[value, label] : items)
        options.append({value, label, {}, false});
    return options;
}

} // namespace

// ---- texts -------------------------------------------------------------------------------

namespace settingsTexts {

// The same flag picks this text and the one for the count, so both rows must be refreshed together
// when rotation is switched; followRotation in the backup section does that.
QString rotateDescription(bool rotate)
{
    return rotate ? QStringLiteral("Prunes the oldest backups of a device when a backup completes.")
                  : QStringLiteral("Nothing is pruned. Disk usage grows with every backup.");
}

QString keepCountDescription(bool rotate)
{
    return rotate ? QStringLiteral("Backups kept per device. Older ones are pruned on completion.")
                  : QStringLiteral("Rotation is off. All completed backups are kept.");
}

// The note starts with a space because it is appended to a finished sentence: "Notify when a
// backup finishes." is followed by " Only works when the desktop allows notifications." When
// allowed, the empty result leaves the sentence as it is.
QString permissionNote(bool allowed)
{
    return allowed ? QString()
                   : QStringLiteral(" Only works when the desktop allows notifications.");
}

namespace {
const QString kNoFeed =
    QStringLiteral("This build has no update feed: updates come with your package manager.");
}

QString automaticUpdatesDescription(const QUrl &feed)
{
    if (feed.isEmpty())
        return kNoFeed;
    return QStringLiteral("Looks for new versions on ") + feed.host() +
           QStringLiteral(" in the background.");
}

// Joins the sentence for the switch, a space, the version and "installed." The version is passed
// in, so the caller decides on its form. An empty feed wins over the switch, because the update
// controls are then disabled.
QString appUpdatesDescription(bool automatic, const QUrl &feed, const QString &version)
{
    if (feed.isEmpty())
        return kNoFeed;
    return (automatic ? QStringLiteral("Checks once a day.")
                      : QStringLiteral("Automatic checks are off. Check manually any time.")) +
           u' ' + version + QStringLiteral(" installed.");
}

// Builds one sentence from the licence names in ThirdPartyNotices. Each component's list is split
// at ", ", names go to code or media, repeated entries are dropped, and the code families are
// ordered before being joined. Components under MIT, GPL and "CC BY 4.0" give "Includes
// open-source components under the GPL and MIT licenses, with full source code for the GPL parts,
// and sounds under CC BY 4.0."
QString openSourceDescription()
{
    // Licences by family ("GNU GPL v3" and "GPL-2+" are both the GPL); Creative Commons ones
    // cover media, not code, and are named apart.
    static const QStringList familyOrder{QStringLiteral("GPL"), QStringLiteral("LGPL"),
                                         QStringLiteral("BSD"), QStringLiteral("ISC"),
                                         QStringLiteral("MIT"), QStringLiteral("zlib")};
    // Prefix tests fold the versions of a licence into one entry. The prefix must start the name,
    // so "GNU LGPL" cannot fall into the GPL branch, and a name that matches no prefix, such as
    // "MIT", is returned unchanged.
    const auto family = [](const QString &name) -> QString {
        if (name.startsWith(QLatin1String("GNU LGPL")) || name.startsWith(QLatin1String("LGPL")))
            return QStringLiteral("LGPL");
        if (name.startsWith(QLatin1String("GNU GPL")) || name.startsWith(QLatin1String("GPL")))
            return QStringLiteral("GPL");
        if (name.startsWith(QLatin1String("BSD")))
            return QStringLiteral("BSD");
        return name;
    };
    // No item gives an empty text and one item gives itself; A, B and C come out as "A, B and C".
    const auto joinedList = [](const QStringList &items) {
        if (items.size() < 2)
            return items.join(QString());
        return items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
               items.last();
    };
    QStringList code;
    QStringList media;
    for (const ThirdPartyNotices::Component &component : ThirdPartyNotices::components()) {
        // Fonts are ours to name elsewhere: only program and media licences count here.
        if (component.license.startsWith(QLatin1String("OFL")))
            continue;
        for (const QString &name : component.license.split(QStringLiteral(", "))) {
            QStringList &list = name.startsWith(QLatin1String("CC ")) ? media : code;
            // Media names stay whole, so licences that differ in version or terms are named
            // separately. Comparing the addresses tells which list was chosen.
            const QString entry = &list == &media ? name : family(name);
            if (!list.contains(entry))
                list.append(entry);
        }
    }
    // Names not in familyOrder get its size, 6, as their rank and so follow the known ones. The
    // stable sort keeps them in the order in which the components brought them: MIT, Foo, BSD, Bar
    // becomes BSD, MIT, Foo, Bar.
    std::stable_sort(code.begin(), code.end(), [](const QString &a, const QString &b) {
        const auto rank = [](const QString &n) {
            const qsizetype at = familyOrder.indexOf(n);
            return at < 0 ? familyOrder.size() : at;
        };
        return rank(a) < rank(b);
    });
    QString text = QStringLiteral("Includes open-source components under the ") + joinedList(code) +
                   QStringLiteral(" licenses");
    // Looks for the exact entry "GPL" that family() returns, so an LGPL component alone does not
    // add the clause about source code.
    if (code.contains(QStringLiteral("GPL")))
        text += QStringLiteral(", with full source code for the GPL parts");
    if (!media.isEmpty())
        text += QStringLiteral(", and sounds under ") + joinedList(media);
    return text + u'.';
}

QString publisher()
{
    return QStringLiteral(QUILLO_PUBLISHER);
}

QUrl homePage()
{
    return QUrl(QStringLiteral(QUILLO_HOMEPAGE_URL));
}

QUrl imprintPage()
{
    return QUrl(QStringLiteral(QUILLO_IMPRINT_URL));
}

} // namespace settingsTexts

// ---- General and Appearance ----------------------------------------------------------------

M8SettingsSection *makeGeneralSection(const SettingsContext &c)
{
    // The lambdas capture s by reference. It names the AppSettings object itself, not a part of c,
    // so they stay valid after c has gone, as long as the settings live.
    AppSettings &s = c.settings;
    auto *sec = new M8SettingsSection(QStringLiteral("General"));
    row(sec, QStringLiteral("Launch on login"),
        QStringLiteral("Start Quillo automatically the next time you log in."),
        toggle(
            s, AppSettings::kLaunchOnLoginKey, [&s] { return s.launchOnLogin(); },
            [&s](bool on) { s.setLaunchOnLogin(on); }));
    // Asked once while building: the switch's enabled state and its text come from the same
    // answer, and a tray that appears later shows only in a section built anew.
    const bool tray = c.trayAvailable();
    M8Toggle *trayToggle = toggle(
        s, AppSettings::kMenuBarModeKey, [&s] { return s.menuBarMode(); },
        [&s](bool on) { s.setMenuBarMode(on); });
    trayToggle->setEnabled(tray);
    row(sec, QStringLiteral("Tray icon"),
        tray ? QStringLiteral("Keep Quillo running in the system tray after the main window "
                              "closes.")
             : QStringLiteral("This desktop has no system tray."),
        trayToggle);
    row(sec, QStringLiteral("Ask to eject on quit"),
        QStringLiteral("Offers to eject the M8 before the app closes."),
        toggle(
            s, AppSettings::kAskToEjectOnQuitKey, [&s] { return s.askToEjectOnQuit(); },
            [&s](bool on) { s.setAskToEjectOnQuit(on); }));
    return sec;
}

M8SettingsSection *makeAppearanceSection(const SettingsContext &c)
{
    AppSettings &s = c.settings;
    auto *sec = new M8SettingsSection(QStringLiteral("Appearance"));
    row(sec, QStringLiteral("Appearance"),
        QStringLiteral("System follows the desktop's appearance. Light uses the paper/LCD "
                       "palette."),
        segmented(
            s, AppSettings::kAppearanceKey,
            plainOptions({{QStringLiteral("system"), QStringLiteral("System")},
                          {QStringLiteral("light"), QStringLiteral("Light")},
                          {QStringLiteral("dark"), QStringLiteral("Dark")}}),
            [&s] { return QVariant(s.appearance()); },
            [&s](const QVariant &v) { s.setAppearance(v.toString()); }));

    // The swatch picker has no helper in settingsRows, so its two connections are made by hand in
    // the same pattern: a pick writes the accent, and a change of the key selects the stored one.
    auto *swatches = new M8SwatchPicker(s.m8Accent());
    QObject::connect(swatches, &M8SwatchPicker::selectionPicked, swatches,
                     [&s](M8Theme::Accent accent) { s.setM8Accent(accent); });
    QObject::connect(&s, &AppSettings::settingChanged, swatches, [&s, swatches](const QString &k) {
        if (k == AppSettings::kM8AccentKey)
            swatches->setSelection(s.m8Accent());
    });
    row(sec, QStringLiteral("Accent"),
        QStringLiteral("Active throughout the app. Updates live as you select."), swatches);

    using Mode = M8Theme::TypeMode;
    row(sec, QStringLiteral("Typography"),
        QStringLiteral("Tracker-monospaced or classic sans. Affects every screen."),
        segmented(
            s, AppSettings::kM8TypeModeKey,
            plainOptions({{rawValue(Mode::mono), QStringLiteral("Mono")},
                          {rawValue(Mode::sans), QStringLiteral("Sans")}}),
            [&s] { return QVariant(rawValue(s.m8TypeMode())); },
            [&s](const QVariant &v) {
                // value() would throw for a text that names no mode, so the option values must
                // keep coming from rawValue, as the two above do.
                s.setM8TypeMode(M8Theme::typeModeFromRawValue(v.toString()).value());
            }));

    using Scale = M8Theme::TypeScale;
    row(sec, QStringLiteral("Text size"), QStringLiteral("Scales text across the app."),
        segmented(
            s, AppSettings::kM8TypeScaleKey,
            plainOptions({{rawValue(Scale::xs), QStringLiteral("XS")},
                          {rawValue(Scale::sm), QStringLiteral("S")},
                          {rawValue(Scale::md), QStringLiteral("M")},
                          {rawValue(Scale::lg), QStringLiteral("L")},
                          {rawValue(Scale::xl), QStringLiteral("XL")}}),
            [&s] { return QVariant(rawValue(s.m8TypeScale())); },
            [&s](const QVariant &v) {
                s.setM8TypeScale(M8Theme::typeScaleFromRawValue(v.toString()).value());
            }));
    return sec;
}

// ---- Backup and Verification ---------------------------------------------------------------

M8SettingsSection *makeBackupSection(const SettingsContext &c)
{
    AppSettings &s = c.settings;
    auto *sec = new M8SettingsSection(QStringLiteral("Backup"));

    auto *folder = new QWidget;
    auto *folderRow = new QHBoxLayout(folder);
    folderRow->setContentsMargins(0, 0, 0, 0);
    folderRow->setSpacing(6);
    LineText *well = settingsRows::pathWell(s.backupBaseURL());
    auto *choose = new M8GhostButton(QStringLiteral("Choose…"), {}, M8ButtonSize::sm);
    folderRow->addWidget(well, 0, Qt::AlignVCenter);
    folderRow->addWidget(choose, 0, Qt::AlignVCenter);
    OperationLock &lock = c.operationLock;
    // The folder cannot be chosen while the lock reports an active volume. The button is set once
    // directly and then through the signal, which tells only of later changes.
    const auto updateChoose = [choose, &lock] {
        choose->setEnabled(lock.activeVolumeUUIDs().isEmpty());
    };
    updateChoose();
    QObject::connect(&lock, &OperationLock::activeVolumeUUIDsChanged, choose, updateChoose);
    // window() is asked at the click, since during building the button is not yet part of the
    // settings window. The chooser is a copy, so c need not live on. Nothing is shown from here;
    // the path line follows its key in the handler below.
    QObject::connect(choose, &M8GhostButton::clicked, choose,
                     [chooser = c.chooseFolder, &s, choose] { chooser(s, choose->window()); });
    // The folder is read with its button, the row's one stop.
    choose->setAccessibleDescription(s.backupBaseURL());
    QObject::connect(&s, &AppSettings::settingChanged, well, [&s, well, choose](const QString &k) {
        if (k == AppSettings::kBackupBaseDirPathKey) {
            well->setText(s.backupBaseURL());
            choose->setAccessibleDescription(s.backupBaseURL());
        }
    });
    row(sec, QStringLiteral("Backup directory"), QStringLiteral("Where backup sets are written."),
        folder);

    row(sec, QStringLiteral("Back up when connected"),
        QStringLiteral("Starts a backup a few seconds after you connect a card, with a countdown "
                       "you can cancel. Applies from the next connect."),
        toggle(
            s, AppSettings::kAutoBackupOnConnectKey, [&s] { return s.autoBackupOnConnect(); },
            [&s](bool on) { s.setAutoBackupOnConnect(on); }));

    M8SettingsRow *rotate =
        row(sec, QStringLiteral("Rotate old backups"),
            settingsTexts::rotateDescription(s.rotateBackups()),
            toggle(
                s, AppSettings::kRotateBackupsKey, [&s] { return s.rotateBackups(); },
                [&s](bool on) { s.setRotateBackups(on); }));

    auto *stepper = new M8NumberStepper;
    // Within 1 to 30 the later cast from qint64 to int loses nothing.
    stepper->setRange(1, 30);
    stepper->setValue(s.keepCount());
    // The proposed number goes only to the store; the handler for kKeepCountKey then reads
    // keepCount() back, so the stepper is given what was stored.
    QObject::connect(stepper, &M8NumberStepper::valueProposed, stepper,
                     [&s](qint64 value) { s.setKeepCount(int(value)); });
    // setGraphicsEffect hands the effect to the stepper, which deletes it, so the pointer captured
    // below is valid for as long as the stepper and this effect stay together.
    auto *dim = new QGraphicsOpacityEffect(stepper);
    stepper->setGraphicsEffect(dim);
    M8SettingsRow *keep = row(sec, QStringLiteral("Rotations per device"),
                              settingsTexts::keepCountDescription(s.rotateBackups()), stepper);
    // Brings what depends on rotation in line: both descriptions, whether the stepper can be used,
    // and its opacity, 1.0 or 0.4. The count itself is not touched here.
    const auto followRotation = [&s, rotate, keep, stepper, dim] {
        const bool on = s.rotateBackups();
        settingsRows::setDescription(rotate, settingsTexts::rotateDescription(on));
        settingsRows::setDescription(keep, settingsTexts::keepCountDescription(on));
        stepper->setEnabled(on);
        dim->setOpacity(on ? 1.0 : 0.4);
    };
    // Called once by hand, because settingChanged reports only later changes; the stepper's
    // enabled state and opacity get their first values here.
    followRotation();
    QObject::connect(&s, &AppSettings::settingChanged, keep,
                     [&s, stepper, followRotation](const QString &k) {
                         if (k == AppSettings::kRotateBackupsKey)
                             followRotation();
                         else if (k == AppSettings::kKeepCountKey)
                             stepper->setValue(s.keepCount());
                     });

    row(sec, QStringLiteral("Auto-eject on completion"),
        QStringLiteral("Safely unmount the source card when the backup finishes."),
        toggle(
            s, AppSettings::kAutoEjectOnCompletionKey, [&s] { return s.autoEjectOnCompletion(); },
            [&s](bool on) { s.setAutoEjectOnCompletion(on); }));
    return sec;
}

M8SettingsSection *makeVerificationSection(const SettingsContext &c)
{
    AppSettings &s = c.settings;
    auto *sec = new M8SettingsSection(QStringLiteral("Verification"));
    row(sec, QStringLiteral("Checksum pass"),
        QStringLiteral("After each backup, compare selected files again using rsync checksums. "
                       "Reads file contents and takes additional time."),
        toggle(
            s, AppSettings::kVerifyAfterBackupKey, [&s] { return s.verifyAfterBackup(); },
            [&s](bool on) { s.setVerifyAfterBackup(on); }));
    // The option values are raw texts written to the store as they are, without a conversion here
    // that would reject a misspelt one.
    row(sec, QStringLiteral("On mismatch"),
        QStringLiteral("Retry once, keep an incomplete diagnostic copy, or discard it. Failed "
                       "verification never replaces a good backup."),
        segmented(
            s, AppSettings::kVerifyMismatchActionRawKey,
            plainOptions({{QStringLiteral("retry"), QStringLiteral("Retry")},
                          {QStringLiteral("flag"), QStringLiteral("Flag")},
                          {QStringLiteral("abort"), QStringLiteral("Abort")}}),
            [&s] { return QVariant(s.verifyMismatchActionRaw()); },
            [&s](const QVariant &v) { s.setVerifyMismatchActionRaw(v.toString()); }));
    return sec;
}

// ---- Notifications and Updates -------------------------------------------------------------

M8SettingsSection *makeNotificationsSection(const SettingsContext &c,
                                            NotificationPermission &permission)
{
    AppSettings &s = c.settings;
    auto *sec = new M8SettingsSection(QStringLiteral("Notifications"));

    auto *control = new QWidget;
    auto *stack = new QVBoxLayout(control);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    auto *allowedText = statusText({}, [] { return Theme::current().m8Palette().ink2; });
    allowedText->setObjectName(QStringLiteral("permissionAllowed"));
    auto *badge = new M8Badge({}, M8Tone::neutral, false);
    auto *action = new M8AccentButton;
    stack->addWidget(allowedText, 0, Qt::AlignRight);
    stack->addWidget(badge, 0, Qt::AlignRight);
    stack->addWidget(action, 0, Qt::AlignRight);

    // This row and the next two start with an empty description instead of nullopt, because
    // present writes their texts through setDescription.
    M8SettingsRow *status = row(sec, QStringLiteral("Desktop notifications"), QString(), control);
    M8SettingsRow *completion =
        row(sec, QStringLiteral("Completion"), QString(),
            toggle(
                s, AppSettings::kNotifyOnCompletionKey, [&s] { return s.notifyOnCompletion(); },
                [&s](bool on) { s.setNotifyOnCompletion(on); }));
    M8SettingsRow *failure =
        row(sec, QStringLiteral("Failure"), QString(),
            toggle(
                s, AppSettings::kNotifyOnFailureKey, [&s] { return s.notifyOnFailure(); },
                [&s](bool on) { s.setNotifyOnFailure(on); }));
    row(sec, QStringLiteral("Play sound"), QStringLiteral("A short chime on completion."),
        toggle(
            s, AppSettings::kPlaySoundOnCompletionKey, [&s] { return s.playSoundOnCompletion(); },
            [&s](bool on) { s.setPlaySoundOnCompletion(on); }));

    // The permission object belongs to the caller and may go before the section does. The QPointer
    // then turns null, and the handlers do nothing.
    QPointer<NotificationPermission> guard(&permission);
    // Sets the whole display from the current state and remembers nothing between calls, so it may
    // run repeatedly and from either signal. The widgets are captured as plain pointers, which
    // works because they live inside sec, the context object of the connections.
    const auto present = [guard, status, completion, failure, allowedText, badge, action] {
        if (!guard)
            return;
        const NotificationPermission::Presentation p =
            NotificationPermission::statusText(guard->state());
        settingsRows::setDescription(
            status, p.isAllowed
                        ? QStringLiteral("The desktop shows Quillo's notifications.")
                        : QStringLiteral(
                              "The desktop decides whether Quillo may show notifications at all."));
        const QString note = settingsTexts::permissionNote(p.isAllowed);
        settingsRows::setDescription(completion,
                                     QStringLiteral("Notify when a backup finishes.") + note);
        settingsRows::setDescription(
            failure, QStringLiteral("Alert if any backup fails. Recommended.") + note);
        allowedText->setText(QStringLiteral("✓ ") + p.status);
        allowedText->setVisible(p.isAllowed);
        badge->setText(p.status);
        badge->setTone(p.action ? M8Tone::warn : M8Tone::neutral);
        badge->setVisible(!p.isAllowed);
        // Both the action and its title are optional, so both must be present before they are
        // dereferenced below. An allowed state hides the button even if they are set.
        const bool offersAction = !p.isAllowed && p.action && p.actionTitle;
        action->setVisible(offersAction);
        if (offersAction) {
            action->setTitle(*p.actionTitle);
            action->setSystemImage(*p.action ==
                                           NotificationPermission::Presentation::Action::request
                                       ? QStringLiteral("bell")
                                       : QStringLiteral("gear"));
        }
    };
    // Fills the texts before either signal has arrived, and must come after the rows whose
    // descriptions it sets.
    present();
    QObject::connect(&permission, &NotificationPermission::stateChanged, sec, present);
    QObject::connect(&permission, &NotificationPermission::refreshed, sec, present);
    QObject::connect(action, &M8AccentButton::clicked, sec, [guard] {
        if (!guard)
            return;
        // The state is read again at the click, so the step taken fits the present state and not
        // the one last drawn. An absent action equals neither value, and nothing happens.
        const auto p = NotificationPermission::statusText(guard->state());
        if (p.action == NotificationPermission::Presentation::Action::request)
            guard->request();
        else if (p.action == NotificationPermission::Presentation::Action::openSettings)
            NotificationPermission::openSystemSettings();
    });
    // Asked again when the section shows and whenever the application comes back to the front.
    permission.refresh();
    // The application object outlives the section, so sec as the context is what ends this
    // connection. Only a change to active matters: the user may have altered the desktop's
    // settings while away.
    QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, sec,
                     [guard](Qt::ApplicationState state) {
                         if (guard && state == Qt::ApplicationActive)
                             guard->refresh();
                     });
    return sec;
}

M8SettingsSection *makeUpdatesSection(const SettingsContext &c)
{
    AppSettings &s = c.settings;
    UpdaterController &updater = c.updater;
    // A copy taken once; the enabled states and texts below go by it, also inside the handlers.
    const QUrl feed = updater.feed();
    auto *sec = new M8SettingsSection(QStringLiteral("Updates"));

    // Not made with toggle(), because the value is read from the updater and its changes arrive
    // through the updater's own signal instead of settingChanged.
    auto *automatic = new M8Toggle;
    automatic->setOn(updater.automaticallyChecksForUpdates());
    automatic->setEnabled(!feed.isEmpty());
    QObject::connect(automatic, &M8Toggle::toggled, automatic,
                     [&updater](bool on) { updater.setAutomaticChecks(on); });
    row(sec, QStringLiteral("Check for updates automatically"),
        settingsTexts::automaticUpdatesDescription(feed), automatic);

    auto *checkNow =
        new M8AccentButton(QStringLiteral("Check Now"), QStringLiteral("arrow.down.circle"));
    // Needs both a feed and an updater that can check. The handler below tests the feed again,
    // since a signal carrying true would otherwise enable the button in a build without one.
    checkNow->setEnabled(!feed.isEmpty() && updater.canCheckForUpdates());
    QObject::connect(checkNow, &M8AccentButton::clicked, checkNow,
                     [&updater] { updater.checkAction(); });
    QObject::connect(&updater, &UpdaterController::canCheckForUpdatesChanged, checkNow,
                     [checkNow, feed](bool can) { checkNow->setEnabled(!feed.isEmpty() && can); });
    M8SettingsRow *appUpdates =
        row(sec, QStringLiteral("App updates"),
            settingsTexts::appUpdatesDescription(updater.automaticallyChecksForUpdates(), feed,
                                                 settingsRows::versionText()),
            checkNow);
    // One signal serves two rows, so a change made outside this page also moves the switch and
    // rewrites the sentence beside the button.
    QObject::connect(&updater, &UpdaterController::automaticallyChecksForUpdatesChanged, appUpdates,
                     [automatic, appUpdates, feed](bool on) {
                         automatic->setOn(on, true);
                         settingsRows::setDescription(appUpdates,
                                                      settingsTexts::appUpdatesDescription(
                                                          on, feed, settingsRows::versionText()));
                     });

    row(sec, QStringLiteral("Check for M8 firmware"),
        QStringLiteral("Once an M8 has been connected, asks Dirtywave's GitHub (") +
            kFirmwareRepository +
            QStringLiteral(") once a day for new firmware. Nothing about you or your M8 is sent."),
        toggle(
            s, AppSettings::kCheckM8FirmwareKey, [&s] { return s.checkM8Firmware(); },
            [&s](bool on) { s.setCheckM8Firmware(on); }));
    return sec;
}

// ---- About ---------------------------------------------------------------------------------

M8SettingsSection *makeAboutSection(const SettingsContext &c, std::function<void()> showLicenses)
{
    auto *sec = new M8SettingsSection(QStringLiteral("About"));
    // c is captured by reference only for the calls within this function. The click handler runs
    // later, so it takes its own copies of openURL and the address. An empty or invalid address
    // disables the button, and the last argument is the tooltip for that state.
    const auto linkButton = [&c](const QString &title, const QUrl &url, const QString &missing) {
        auto *button = new M8AccentButton(title, QStringLiteral("arrow.up.right"));
        button->setEnabled(url.isValid() && !url.isEmpty());
        button->setDisabledToolTip(missing);
        QObject::connect(button, &M8AccentButton::clicked, button,
                         [open = c.openURL, url] { open(url); });
        return button;
    };
    row(sec, QStringLiteral("Publisher"), settingsTexts::publisher(),
        linkButton(QStringLiteral("Imprint"), settingsTexts::imprintPage(),
                   QStringLiteral("This build has no imprint page")));

    LineText::Style versionStyle;
    versionStyle.font = [] { return Theme::current().m8Typography().monoFont(11, QFont::Bold); };
    versionStyle.colour = [] { return Theme::current().m8Palette().ink0; };
    row(sec, QStringLiteral("Version"), std::nullopt,
        new LineText(settingsRows::versionText(), versionStyle));

    const QUrl home = settingsTexts::homePage();
    QWidget *homepage = nullptr;
    // The host serves both as the test and as the button's title. A text without a scheme parses
    // as a path with no host, so it ends in the dash as well.
    if (home.host().isEmpty()) {
        // Nothing to open: a dash to read, not a button that does nothing.
        auto *none = new LineText(QStringLiteral("—"), versionStyle);
        none->setToolTip(QStringLiteral("This build has no home page"));
        homepage = none;
    } else {
        homepage = linkButton(home.host(), home, QStringLiteral("This build has no home page"));
    }
    row(sec, QStringLiteral("Homepage"), std::nullopt, homepage);

    auto *licenses = new M8GhostButton(QStringLiteral("Licenses & Source"),
                                       QStringLiteral("doc.text"), M8ButtonSize::sm);
    // The description beside it wraps before the title gives way.
    licenses->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // showLicenses is taken by value and not used again, so it can be moved into the connection,
    // which keeps it until the button is gone.
    QObject::connect(licenses, &M8GhostButton::clicked, licenses, std::move(showLicenses));
    row(sec, QStringLiteral("Open source"), settingsTexts::openSourceDescription(), licenses);
    row(sec, QStringLiteral("Trademarks"),
        QStringLiteral("Dirtywave and M8 are trademarks of Dirtywave. Quillo is an independent "
                       "app and is not affiliated with, endorsed or sponsored by Dirtywave."),
        nullptr);
    return sec;
}

} // namespace quillo
