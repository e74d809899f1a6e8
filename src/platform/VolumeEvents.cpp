/*
 * Makes one event object that is never deleted; without an application it stays on the first
 * caller's thread.
 */
#include "platform/VolumeEvents.h"

#include <QCoreApplication>

namespace quillo {

VolumeEvents &VolumeEvents::instance()
{
    static VolumeEvents *const events = [] {
        auto *made = new VolumeEvents;
        if (auto *app = QCoreApplication::instance())
            made->moveToThread(app->thread());
        return made;
    }();
    return *events;
}

} // namespace quillo
