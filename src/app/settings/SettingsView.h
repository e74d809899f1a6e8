#pragma once

#include "app/settings/SettingsSectionTag.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

class QMenuBar;
class QScrollArea;
class QVBoxLayout;

namespace quillo {

class AppSettings;
class KeyMapStore;
class M8SettingsNavItem;
class MIDIHub;
class MIDIMappingStore;
class NotificationPermission;
class OpenSourceNoticesSheet;
class OperationLock;
class ShortcutsDisclosure;
class ShortcutsSettingsView;
class UpdaterController;

// The settings screen, in the settings window and on the SETTINGS tab: a 220 wide sidebar of
// the ten sections and a scrolling pane with the chosen one, built anew each time it is chosen
// (leaving a section drops its content and whatever it was doing). Every new view starts on
// General. Never smaller than 820 × 560. GUI thread.
class SettingsView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kSidebarWidth = 220;
    static constexpr QSize kMinimumSize{820, 560};

    // What the view reaches outside the program through; tests replace them before a section
    // that uses them is shown.
    struct Hooks {
        // Shows the folder panel and stores the chosen backup folder.
        std::function<bool(AppSettings &, QWidget *)> chooseFolder;
        // Whether the desktop has a system tray.
        std::function<bool()> trayAvailable;
        // Opens a web address.
        std::function<void(const QUrl &)> openURL;
        // Makes the view's notification permission, on first use.
        std::function<std::unique_ptr<NotificationPermission>()> makePermission;
    };

    SettingsView(AppSettings &settings, UpdaterController &updater, OperationLock &operationLock,
                 KeyMapStore &keys, QWidget *parent = nullptr);
    ~SettingsView() override;

    const Hooks &hooks() const { return m_hooks; }
    // Replaces the hooks and builds the shown section again with them.
    void setHooks(Hooks hooks);
    // The mapping store the MIDI section shows; the shared one unless set before it is shown.
    void setMIDIStore(MIDIMappingStore *store) { m_midiStore = store; }
    // The hub the MIDI section listens to; the shared one unless set before it is shown.
    void setMIDIHub(MIDIHub *hub) { m_midiHub = hub; }
    // The groups the shortcuts section keeps open, shared by the views of a run; the view's own
    // unless set before the section is shown.
    void setShortcutsDisclosure(ShortcutsDisclosure *disclosure) { m_disclosure = disclosure; }

    // The menu bar whose items own keys; the shortcuts section refuses those keys.
    void setMainMenu(QMenuBar *menuBar);

    SettingsSectionTag activeSection() const { return m_active; }
    // Shows `tag`'s section, as a click on its sidebar item does.
    void selectSection(SettingsSectionTag tag);
    const QList<M8SettingsNavItem *> &navItems() const { return m_navItems; }
    QWidget *sidebar() const { return m_sidebar; }
    QScrollArea *detail() const { return m_scroll; }
    // The content of the shown section.
    QWidget *sectionContent() const { return m_content; }
    // The shortcuts page while it is shown, else null.
    ShortcutsSettingsView *shortcuts() const;
    // The view's own notification permission, made on first use.
    NotificationPermission &notificationPermission();
    // The notices sheet while it is open.
    OpenSourceNoticesSheet *licensesSheet() const;
    bool showsLicenses() const { return !m_licenses.isNull(); }

    QSize sizeHint() const override { return kMinimumSize; }
    QSize minimumSizeHint() const override { return kMinimumSize; }

Q_SIGNALS:
    void activeSectionChanged(quillo::SettingsSectionTag tag);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *buildSection(SettingsSectionTag tag);
    void openLicenses();

    AppSettings &m_settings;
    UpdaterController &m_updater;
    OperationLock &m_operationLock;
    KeyMapStore &m_keys;
    MIDIMappingStore *m_midiStore = nullptr;
    MIDIHub *m_midiHub = nullptr;
    ShortcutsDisclosure *m_disclosure = nullptr;
    Hooks m_hooks;
    SettingsSectionTag m_active = SettingsSectionTag::general;
    QWidget *m_sidebar;
    QList<M8SettingsNavItem *> m_navItems;
    QScrollArea *m_scroll;
    QWidget *m_page;
    QVBoxLayout *m_pageLayout;
    QPointer<QWidget> m_content;
    QPointer<QMenuBar> m_menuBar;
    std::unique_ptr<NotificationPermission> m_permission;
    QPointer<QWidget> m_licenses;
};

} // namespace quillo
