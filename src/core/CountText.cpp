/*
 * Chooses the singular or plural form of a noun for a count and can put the number in front.
 */
#include "core/CountText.h"

namespace quillo {

QString countNoun(qint64 count, const QString &singular, const QString &plural)
{
    if (count == 1)
        return singular;
    if (!plural.isEmpty())
        return plural;
    // "FILE" → "FILES", "song" → "songs".
    const bool upper =
        !singular.isEmpty() && singular == singular.toUpper() && singular != singular.toLower();
    // A noun without cased letters equals both its upper and lower form; the second comparison
    // gives it the small "s".
    return singular + QLatin1Char(upper ? 'S' : 's');
}

QString countText(qint64 count, const QString &singular, const QString &plural)
{
    return QString::number(count) + QLatin1Char(' ') + countNoun(count, singular, plural);
}

} // namespace quillo
