#pragma once

#include <QObject>
#include <QVariant>

#include <optional>

class QDBusConnection;

namespace quillo {

// Whether the desktop asks for reduced motion: false (motion allowed) until the desktop's
// answer has arrived, then that answer. GUI thread.
bool reduceMotion();

// Asks the desktop portal on the session bus (or `bus`) for its setting without waiting:
// org.freedesktop.appearance "reduced-motion", else org.gnome.desktop.interface
// "enable-animations". Motion is allowed until the answer arrives, and stays allowed without a
// bus, a portal or either setting. A read begun earlier loses its answer. Called once at
// start-up (tests: per test); GUI thread with a running event loop.
void readReduceMotionFromDesktop();
void readReduceMotionFromDesktop(const QDBusConnection &bus);

// Replaces the desktop's answer (tests); std::nullopt goes back to the desktop's.
void overrideReduceMotion(std::optional<bool> on);

// The decision from the two portal values, each invalid when the portal did not have it:
// "reduced-motion" 1 means reduce, 0 means not; otherwise "enable-animations" false means reduce.
bool reduceMotionFromPortal(const QVariant &reducedMotion, const QVariant &enableAnimations);

// Tells controls that reduceMotion() changed, so that running motion stops or starts again.
// One instance; GUI thread.
class ReduceMotionNotifier : public QObject
{
    Q_OBJECT

public:
    static ReduceMotionNotifier &instance();

Q_SIGNALS:
    void changed();

private:
    ReduceMotionNotifier() = default;
};

} // namespace quillo
