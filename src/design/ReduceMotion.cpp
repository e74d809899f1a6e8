/*
 * Combines the desktop's answer with an optional override into reduceMotion(). Both setters
 * compare that combined result before and after storing, so changed() is emitted only when callers
 * would see a difference. A desktop read asks for up to two settings in turn, and its answer
 * counts only while no newer read has begun.
 */
#include "design/ReduceMotion.h"

#include "design/DesktopPortal.h"

#include <QDBusConnection>

namespace quillo {

namespace {

// An override of false is not the same as none: it allows motion even when the desktop asks to
// reduce it.
std::optional<bool> g_override;
bool g_desktop = false;
quint64 g_currentRead = 0; // the read whose answer counts

const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kReducedMotion = QStringLiteral("reduced-motion");
const QString kGnomeInterface = QStringLiteral("org.gnome.desktop.interface");
const QString kEnableAnimations = QStringLiteral("enable-animations");

void setDesktop(bool reduce)
{
    const bool before = reduceMotion();
    g_desktop = reduce;
    if (reduceMotion() != before)
        Q_EMIT ReduceMotionNotifier::instance().changed();
}

} // namespace

bool reduceMotion()
{
    return g_override.value_or(g_desktop);
}

void readReduceMotionFromDesktop()
{
    readReduceMotionFromDesktop(QDBusConnection::sessionBus());
}

void readReduceMotionFromDesktop(const QDBusConnection &bus)
{
    // Counted before the connection check, so a read on an unconnected bus also cancels earlier
    // ones.
    const quint64 read = ++g_currentRead;
    setDesktop(false);
    if (!bus.isConnected())
        return;
    const auto current = [read] { return read == g_currentRead; };
    readPortalSetting(bus, kAppearance, kReducedMotion, [=](const QVariant &reduced) {
        if (!current())
            return;
        if (reduced.isValid())
            return setDesktop(reduceMotionFromPortal(reduced, {}));
        readPortalSetting(bus, kGnomeInterface, kEnableAnimations, [=](const QVariant &animations) {
            if (current())
                setDesktop(reduceMotionFromPortal({}, animations));
        });
    });
}

void overrideReduceMotion(std::optional<bool> on)
{
    const bool before = reduceMotion();
    g_override = on;
    if (reduceMotion() != before)
        Q_EMIT ReduceMotionNotifier::instance().changed();
}

bool reduceMotionFromPortal(const QVariant &reducedMotion, const QVariant &enableAnimations)
{
    if (reducedMotion.isValid()) {
        bool ok = false;
        const uint value = reducedMotion.toUInt(&ok);
        // Any number other than 1, such as 2, allows motion without consulting enableAnimations.
        if (ok)
            return value == 1;
    }
    // The type must be exactly Bool, because QVariant would also convert numbers and strings.
    if (enableAnimations.isValid() && enableAnimations.typeId() == QMetaType::Bool)
        return !enableAnimations.toBool();
    return false;
}

ReduceMotionNotifier &ReduceMotionNotifier::instance()
{
    static ReduceMotionNotifier notifier;
    return notifier;
}

} // namespace quillo
