#pragma once

#include <QString>
#include <QtGlobal>

namespace quillo {

// The one rule for a counted noun on every screen: the plural form unless the count is
// exactly 1. `plural` defaults to the singular with "s" appended. Any thread.
QString countNoun(qint64 count, const QString &singular, const QString &plural = {});

// The count in plain digits, a space and its noun: "1 song", "2 songs", "0 versions".
QString countText(qint64 count, const QString &singular, const QString &plural = {});

} // namespace quillo
