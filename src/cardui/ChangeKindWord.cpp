#include "cardui/ChangeKindWord.h"

namespace quillo {

QString changeKindWord(FileDiff::Kind kind)
{
    switch (kind) {
    case FileDiff::Kind::added:
        return QStringLiteral("added");
    case FileDiff::Kind::modified:
        return QStringLiteral("modified");
    case FileDiff::Kind::deleted:
        return QStringLiteral("deleted");
    }
    return {};
}

} // namespace quillo
