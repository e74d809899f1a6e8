#include "core/DateText.h"

#include <QLocale>

namespace quillo {

QString abbreviatedDateTimeText(const QDateTime &moment)
{
    const QLocale locale = QLocale::system();
    const QDateTime local = moment.toLocalTime();
    // Qt has no abbreviated date style: the month's short name, the day and the year.
    const QString date = locale.toString(local.date(), QStringLiteral("MMM d, yyyy"));
    return date + QLatin1Char(' ') + locale.toString(local.time(), QLocale::ShortFormat);
}

} // namespace quillo
