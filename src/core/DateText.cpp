#include "core/DateText.h"

#include <QLocale>
#include <QRegularExpression>

namespace quillo {

QString abbreviatedDateText(const QDate &date)
{
    // Qt has no abbreviated date style: the month's short name, the day and the year.
    return QLocale::system().toString(date, QStringLiteral("MMM d, yyyy"));
}

QString abbreviatedDateText(const QDateTime &moment)
{
    return abbreviatedDateText(moment.toLocalTime().date());
}

QString abbreviatedDateTimeText(const QDateTime &moment)
{
    const QLocale locale = QLocale::system();
    const QDateTime local = moment.toLocalTime();
    const QString date = abbreviatedDateText(local.date());
    // Hours and minutes: some locales' short format carries the seconds too.
    QString time = locale.timeFormat(QLocale::ShortFormat);
    time.remove(QRegularExpression(QStringLiteral("[:.]ss?")));
    return date + QLatin1Char(' ') + locale.toString(local.time(), time);
}

} // namespace quillo
