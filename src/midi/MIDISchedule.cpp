/*
 * Runs delayed calls through a timer tied to the application object, rounding to whole
 * milliseconds: 1/30 s becomes 33.
 */
#include "midi/MIDISchedule.h"

#include <QCoreApplication>
#include <QTimer>

#include <cmath>

namespace quillo {

MIDISchedule defaultMIDISchedule()
{
    return [](double seconds, std::function<void()> call) {
        QTimer::singleShot(int(std::lround(seconds * 1000)), QCoreApplication::instance(),
                           std::move(call));
    };
}

} // namespace quillo
