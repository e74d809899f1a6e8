/*
 * Formats a byte count through one fixed US English locale, built on first use.
 */
#include "core/FileSizeText.h"

#include <QLocale>

namespace quillo {

QString fileSizeText(qint64 bytes)
{
    static const QLocale usEnglish(QLocale::English, QLocale::UnitedStates);
    return usEnglish.formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

} // namespace quillo
