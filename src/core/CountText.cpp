#include "core/CountText.h"

namespace quillo {

QString countNoun(qint64 count, const QString &singular, const QString &plural)
{
    if (count == 1)
        return singular;
    return plural.isEmpty() ? singular + QLatin1Char('s') : plural;
}

QString countText(qint64 count, const QString &singular, const QString &plural)
{
    return QString::number(count) + QLatin1Char(' ') + countNoun(count, singular, plural);
}

} // namespace quillo
