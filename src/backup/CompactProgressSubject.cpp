/*
 * Builds the subjects the strip can show and hashes them over the same fields that equality
 * compares.
 */
#include "backup/CompactProgressSubject.h"

#include <QHashFunctions>

namespace quillo {

CompactProgressSubject CompactProgressSubject::backup(const QString &cardID,
                                                      const QString &cardName)
{
    return {Kind::backup, cardID, cardName};
}

CompactProgressSubject CompactProgressSubject::restore(const QString &cardName)
{
    return {Kind::restore, QString(), cardName};
}

QList<CompactProgressSubject>
CompactProgressSubject::activeSubjects(const QList<std::pair<QString, QString>> &runningBackups,
                                       const std::optional<QString> &restoreCardName)
{
    QList<CompactProgressSubject> subjects;
    // One slot more than the backups, for the restore that may follow them.
    subjects.reserve(runningBackups.size() + 1);
    for (const auto &[cardID, cardName] : runningBackups)
        subjects.append(backup(cardID, cardName));
    if (restoreCardName)
        subjects.append(restore(*restoreCardName));
    return subjects;
}

// Equal subjects must hash alike, so this may use no field that operator== ignores; the enum goes
// in as its integer value.
size_t qHash(const CompactProgressSubject &subject, size_t seed)
{
    return qHashMulti(seed, static_cast<int>(subject.kind), subject.cardID, subject.cardName);
}

} // namespace quillo
