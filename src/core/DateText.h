#pragma once

#include <QDateTime>
#include <QString>

namespace quillo {

// A moment as the version lists show it: the abbreviated date ("Dec 13, 2025") and the short
// time in the system locale's words and order. Any thread.
QString abbreviatedDateTimeText(const QDateTime &moment);
// The abbreviated date alone ("Dec 13, 2025"), in the system locale's words. Any thread.
QString abbreviatedDateText(const QDate &date);
// The same of a moment, in local time. Any thread.
QString abbreviatedDateText(const QDateTime &moment);

} // namespace quillo
