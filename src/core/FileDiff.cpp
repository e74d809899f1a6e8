/*
 * Converts a change kind to its text and back, and hashes a record.
 */
#include "core/FileDiff.h"

namespace quillo {

QString FileDiff::rawValue(Kind kind)
{
    switch (kind) {
    case Kind::added:
        return QStringLiteral("added");
    case Kind::modified:
        return QStringLiteral("modified");
    case Kind::deleted:
        break;
    }
    return QStringLiteral("deleted");
}

std::optional<FileDiff::Kind> FileDiff::kindFromRawValue(const QString &raw)
{
    for (Kind kind : allKinds) {
        if (rawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

size_t qHash(const FileDiff &diff, size_t seed)
{
    // The fresh id is hashed too, so two records of one path usually differ, as they do under
    // operator==.
    return qHashMulti(seed, diff.id, diff.path, static_cast<int>(diff.kind));
}

} // namespace quillo
