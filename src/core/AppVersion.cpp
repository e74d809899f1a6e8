/*
 * Picks the version text: a non-empty QUILLO_VERSION compiled into the program wins, otherwise the
 * fixed 2.0.0 is returned.
 */
#include "core/AppVersion.h"

namespace quillo {

QString appVersionString()
{
#ifdef QUILLO_VERSION
    return appVersionString(QStringLiteral(QUILLO_VERSION));
#else
    return appVersionString(std::nullopt);
#endif
}

QString appVersionString(const std::optional<QString> &built)
{
    if (built && !built->isEmpty())
        return *built;
    return QStringLiteral("2.0.0");
}

} // namespace quillo
