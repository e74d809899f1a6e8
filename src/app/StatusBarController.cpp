#include "app/StatusBarController.h"

#include "backup/BackupViewModel.h"
#include "remote/M8RemoteViewModel.h"

namespace quillo {

StatusBarController::StatusBarController(QObject *parent) : QObject(parent)
{}

StatusBarController::~StatusBarController() = default;

void StatusBarController::setModels(BackupViewModel *backup, M8RemoteViewModel *remote)
{
    m_backup = backup;
    m_remote = remote;
}

void StatusBarController::install()
{}

void StatusBarController::remove()
{}

bool StatusBarController::isInstalled() const
{
    return false;
}

} // namespace quillo
