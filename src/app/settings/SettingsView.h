#pragma once

#include <QPointer>
#include <QWidget>

class QMenuBar;
class QScrollArea;

namespace quillo {

class AppSettings;
class KeyMapStore;
class OperationLock;
class ShortcutsSettingsView;
class UpdaterController;

// The settings screen: in the settings window and on the SETTINGS tab. For now it holds the
// shortcuts section in a scroll area. GUI thread.
class SettingsView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMargin = 24;

    SettingsView(AppSettings &settings, UpdaterController &updater, OperationLock &operationLock,
                 KeyMapStore &keys, QWidget *parent = nullptr);

    // The menu bar whose items own keys; the shortcuts section refuses those keys.
    void setMainMenu(QMenuBar *menuBar);
    ShortcutsSettingsView *shortcuts() const { return m_shortcuts; }

    QSize sizeHint() const override { return {760, 600}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppSettings &m_settings;
    UpdaterController &m_updater;
    OperationLock &m_operationLock;
    QScrollArea *m_scroll;
    ShortcutsSettingsView *m_shortcuts;
};

} // namespace quillo
