/*
 * Makes a new collator on every call from the default locale of that moment, so a long sort does
 * better to reuse one result.
 */
#include "core/FinderOrder.h"

#include <QLocale>

namespace quillo {

QCollator finderCollator()
{
    const QLocale locale = QLocale().language() == QLocale::C
                               ? QLocale(QLocale::English, QLocale::UnitedStates)
                               : QLocale();
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

} // namespace quillo
