/*
 * Maps a device status to a fixed caption and tone and hands both to the badge base class. The
 * constructor and setStatus() share the static content(), which can run before the object's own
 * members exist.
 */
#include "design/components/M8StatusBadge.h"

namespace quillo {

M8StatusBadge::Content M8StatusBadge::content(M8DeviceStatus status)
{
    switch (status) {
    case M8DeviceStatus::idle:
        return {QStringLiteral("CONNECTED \u2022 READY"), M8Tone::ok};
    case M8DeviceStatus::pending:
        return {QStringLiteral("PENDING"), M8Tone::warn};
    case M8DeviceStatus::scanning:
        return {QStringLiteral("SCAN\u2026"), M8Tone::warn};
    case M8DeviceStatus::copying:
        return {QStringLiteral("COPY\u2026"), M8Tone::accent};
    case M8DeviceStatus::verifying:
        return {QStringLiteral("VERIFY\u2026"), M8Tone::warn};
    case M8DeviceStatus::done:
        return {QStringLiteral("DONE"), M8Tone::ok};
    case M8DeviceStatus::error:
        return {QStringLiteral("ERROR"), M8Tone::err};
    case M8DeviceStatus::disconnected:
        return {QStringLiteral("NO CARD"), M8Tone::err};
    }
    // Reached only by a value outside the listed enumerators, which then reads as an error. The
    // switch has no default, so compilers can warn when a new status lacks a case.
    return {QStringLiteral("ERROR"), M8Tone::err};
}

M8StatusBadge::M8StatusBadge(M8DeviceStatus status, QWidget *parent)
    : M8Badge(content(status).text, content(status).tone, true, parent), m_status(status)
{}

void M8StatusBadge::setStatus(M8DeviceStatus status)
{
    m_status = status;
    const Content shown = content(status);
    setText(shown.text);
    setTone(shown.tone);
}

} // namespace quillo
