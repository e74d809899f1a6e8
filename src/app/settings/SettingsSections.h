#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

namespace quillo {

class AppSettings;
class M8SettingsSection;
class NotificationPermission;
class OperationLock;
class UpdaterController;

// What the sections of the settings screen work with; the outside world is reached through
// the functions, which tests replace.
struct SettingsContext {
    AppSettings &settings;
    UpdaterController &updater;
    OperationLock &operationLock;
    // Shows the folder panel and stores the chosen backup folder.
    std::function<bool(AppSettings &, QWidget *)> chooseFolder;
    // Whether the desktop has a system tray for the tray icon.
    std::function<bool()> trayAvailable;
    // Opens a web address in the browser.
    std::function<void(const QUrl &)> openURL;
};

// The sections of the settings screen, each built anew when it is shown.
M8SettingsSection *makeGeneralSection(const SettingsContext &context);
M8SettingsSection *makeAppearanceSection(const SettingsContext &context);
M8SettingsSection *makeBackupSection(const SettingsContext &context);
M8SettingsSection *makeVerificationSection(const SettingsContext &context);
// Refreshes `permission` when shown and whenever the application becomes active again.
M8SettingsSection *makeNotificationsSection(const SettingsContext &context,
                                            NotificationPermission &permission);
M8SettingsSection *makeUpdatesSection(const SettingsContext &context);
// `showLicenses` opens the open-source notices.
M8SettingsSection *makeAboutSection(const SettingsContext &context,
                                    std::function<void()> showLicenses);

// Texts that depend on a setting or on the build.
namespace settingsTexts {
QString rotateDescription(bool rotate);
QString keepCountDescription(bool rotate);
// The permission note under the notice switches: empty when allowed.
QString permissionNote(bool allowed);
// "Looks for new versions on <host> in the background.", or the no-feed text.
QString automaticUpdatesDescription(const QUrl &feed);
// Row 2 of Updates for the automatic-check state and the version text.
QString appUpdatesDescription(bool automatic, const QUrl &feed, const QString &version);
// The licence names of the open-source notices, as "A, B and C".
QString openSourceDescription();
// The build's publisher line, home page and imprint page; empty when not set.
QString publisher();
QUrl homePage();
QUrl imprintPage();
} // namespace settingsTexts

} // namespace quillo
