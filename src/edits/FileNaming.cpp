/*
 * Makes text usable as a single file or folder name by replacing forbidden characters one UTF-16
 * unit at a time and then trimming the end.
 */
#include "edits/FileNaming.h"

namespace quillo {

QString sanitizedFileName(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Skipping the LF makes the pair count once: "a\r\nb" becomes "a_b".
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') {
            result += u'_';
            ++i;
        } else if (c.unicode() < 0x20 || QStringView(u":*?\"<>|\\/").contains(c)) {
            result += u'_';
        } else {
            result += c;
        }
    }
    // Only the end is trimmed, so "kick.v2. " becomes "kick.v2".
    while (!result.isEmpty() && (result.endsWith(u'.') || result.endsWith(u' ')))
        result.chop(1);
    if (result.isEmpty() || result == u"." || result == u"..")
        return QStringLiteral("_");
    return result;
}

} // namespace quillo
