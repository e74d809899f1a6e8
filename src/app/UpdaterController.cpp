#include "app/UpdaterController.h"

namespace quillo {

UpdaterController::UpdaterController(AppSettings &settings, QObject *parent)
    : QObject(parent), m_settings(settings)
{}

void UpdaterController::setAutomaticChecks(bool on)
{
    if (on == m_automatic)
        return;
    m_automatic = on;
    Q_EMIT automaticallyChecksForUpdatesChanged(on);
}

void UpdaterController::checkAction()
{}

} // namespace quillo
