#pragma once

#include <QObject>
#include <QPointer>

namespace quillo {

class BackupViewModel;
class M8RemoteViewModel;

// The system-tray item of menu-bar mode (GUI thread). Starts with no item and no models.
class StatusBarController : public QObject
{
    Q_OBJECT

public:
    explicit StatusBarController(QObject *parent = nullptr);
    ~StatusBarController() override;

    void setModels(BackupViewModel *backup, M8RemoteViewModel *remote);
    // Creates the tray item when none exists and the desktop has a tray; a second call does
    // nothing.
    void install();
    // Removes the tray item.
    void remove();
    bool isInstalled() const;

Q_SIGNALS:
    // The tray menu's "Quit Quillo".
    void quitRequested();

private:
    QPointer<BackupViewModel> m_backup;
    QPointer<M8RemoteViewModel> m_remote;
};

} // namespace quillo
