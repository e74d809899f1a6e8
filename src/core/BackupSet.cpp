/*
 * Derives a card's volume name from its set folder name and hashes a set over the same fields that
 * equality compares.
 */
#include "core/BackupSet.h"

#include <QHashFunctions>

namespace quillo {

QString BackupSet::volumeNameFromFolderName(const QString &name)
{
    // MY_CARD_1234 gives MY_CARD, since only the last underscore splits; _1234 has nothing before
    // it and is returned whole.
    const qsizetype underscore = name.lastIndexOf(QLatin1Char('_'));
    if (underscore < 0)
        return name;
    QString before = name.left(underscore);
    // Only spaces and tabs count as white space here.
    qsizetype start = 0, end = before.size();
    while (start < end && (before[start] == u' ' || before[start] == u'\t'))
        ++start;
    while (end > start && (before[end - 1] == u' ' || before[end - 1] == u'\t'))
        --end;
    before = before.mid(start, end - start);
    return before.isEmpty() ? name : before;
}

size_t qHash(const BackupSet &set, size_t seed)
{
    seed = qHashMulti(seed, set.id, set.rootURL, set.folderName, set.volumeName);
    for (const BackupVersion &v : set.versions)
        seed = qHash(v, seed);
    return seed;
}

} // namespace quillo
