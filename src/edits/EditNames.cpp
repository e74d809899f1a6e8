/*
 * Turns free text into names and paths that a FAT or exFAT card can hold. Replacing unsafe
 * characters is the base step: the length cut sends its shortened text through it again, and the
 * placeholder path applies it to every piece between slashes. The functions depend on their
 * arguments alone and keep no changing state between calls.
 */
#include "edits/EditNames.h"

#include "core/UnicodeText.h"

#include <QStringList>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace quillo {

QString sanitizedFileName(const QString &text)
{
    static const QString forbidden = QStringLiteral(":*?\"<>|\\/");
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A surrogate pair is joined first so that hidesInName() judges the whole code point; a
        // refused pair then skips its low half and leaves one "_", not two.
        const bool pair =
            c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const char32_t scalar = pair ? QChar::surrogateToUcs4(c, text[i + 1]) : c.unicode();
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            result.append(u'_');
            ++i;
        } else if (c.unicode() < 0x20 || forbidden.contains(c) ||
                   UnicodeText::hidesInName(scalar)) {
            result.append(u'_');
            i += pair ? 1 : 0;
        } else {
            result.append(c);
        }
    }
    // Trimming also covers the dot names: ".." shrinks to nothing and comes back as "_".
    while (result.endsWith(u'.') || result.endsWith(u' '))
        result.chop(1);
    return result.isEmpty() ? QStringLiteral("_") : result;
}

QString fittedCardName(const QString &name, qsizetype reservedUnits)
{
    // At least one unit stays even when the reservation is 255 or more; reserving 6 leaves 249.
    const qsizetype room = std::max<qsizetype>(1, kMaxCardNameUnits - reservedUnits);
    if (name.size() <= room)
        return name;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    graphemes.setPosition(room);
    if (!graphemes.isAtBoundary())
        graphemes.toPreviousBoundary();
    // If the first grapheme alone exceeds the room, the cut is 0 and the name becomes "_".
    const qsizetype cut = std::max<qsizetype>(graphemes.position(), 0);
    return sanitizedFileName(name.left(cut));
}

QString macPlaceholderPath(const QUuid &folderID, const QString &relativePath)
{
    // Empty parts vanish and ".." is neutralised, so "..//kick.wav" ends as "_/kick.wav".
    QStringList pieces = relativePath.split(u'/', Qt::SkipEmptyParts);
    for (QString &piece : pieces)
        piece = sanitizedFileName(piece);
    const QString folder = folderID.toString(QUuid::WithoutBraces).toUpper();
    return QStringLiteral("/.quillo-mac/") + folder + u'/' +
           (pieces.isEmpty() ? QStringLiteral("_") : pieces.join(u'/'));
}

} // namespace quillo
