#pragma once

#include <QString>
#include <QUuid>

namespace quillo {

// A single name that is safe on a card: the nine characters : * ? " < > | \ / and every ASCII
// control character (CR LF counting as one) become "_", trailing dots and spaces go; never
// empty, "." or "..".
QString sanitizedFileName(const QString &text);

// The card's samples folder, as a card path.
inline const QString kCardSamplesFolder = QStringLiteral("/Samples");

// The longest name a FAT or exFAT card holds, in UTF-16 code units.
inline constexpr qsizetype kMaxCardNameUnits = 255;

// `name` cut at the last grapheme boundary that leaves room for `reservedUnits` more units
// within kMaxCardNameUnits, then made safe again (a cut can leave a trailing dot or space);
// unchanged when it fits. Pure.
QString fittedCardName(const QString &name, qsizetype reservedUnits = 0);

// "/.quillo-mac/<FOLDER-ID>/<sanitised pieces>" for a file from outside the backup; "/_" ends
// it when the relative path has no pieces.
QString macPlaceholderPath(const QUuid &folderID, const QString &relativePath);

} // namespace quillo
