#include "core/FileDiff.h"

namespace quillo {

QString FileDiff::rawValue(Kind kind)
{
    return rawValueIn(kindRawValues, kind);
}

std::optional<FileDiff::Kind> FileDiff::kindFromRawValue(const QString &raw)
{
    return fromRawValueIn(kindRawValues, QStringView(raw));
}

size_t qHash(const FileDiff &diff, size_t seed)
{
    return qHashMulti(seed, diff.id, diff.path, static_cast<int>(diff.kind));
}

} // namespace quillo
