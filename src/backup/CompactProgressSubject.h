#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace quillo {

// One running operation the compact progress strip can show: the backup of one card or the
// restore. Two subjects are equal when their kind and strings are. A plain value.
struct CompactProgressSubject {
    enum class Kind { backup, restore };

    Kind kind = Kind::backup;
    QString cardID;   // the card's disk UUID; empty for the restore
    QString cardName; // the card's display name

    static CompactProgressSubject backup(const QString &cardID, const QString &cardName);
    static CompactProgressSubject restore(const QString &cardName);

    // One backup subject per (card id, card name) pair, in the given order, then the restore
    // when a name for it is given.
    static QList<CompactProgressSubject>
    activeSubjects(const QList<std::pair<QString, QString>> &runningBackups,
                   const std::optional<QString> &restoreCardName);

    friend bool operator==(const CompactProgressSubject &,
                           const CompactProgressSubject &) = default;
};

size_t qHash(const CompactProgressSubject &subject, size_t seed = 0);

} // namespace quillo
