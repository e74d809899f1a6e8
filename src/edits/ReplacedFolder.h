#pragma once

#include "core/UserFacingError.h"

#include <QString>
#include <QStringList>

class QDateTime;
class QUuid;

namespace quillo {

// The folders of a backup set where copies onto its card keep the card files they replace:
// "<set>/Replaced/<stamp>", one per run. Blocking; any thread.
namespace ReplacedFolder {

// Why no folder could be made (the file system's own failures come as std::system_error).
class Error : public UserFacingError
{
public:
    enum class Kind {
        linked,     // "<set>/Replaced" is a symbolic link; the payload is "Replaced"
        noFreeName, // all 99 names of the stamp are taken; the payload is "<set>/Replaced"
    };

    Error(Kind kind, QString payload);

    Kind kind() const { return m_kind; }
    const QString &payload() const { return m_payload; }

private:
    Kind m_kind;
    QString m_payload;
};

// A new, empty folder "<set>/Replaced/yyyy-MM-dd HH.mm <first 8 of id>[ n]" (n from 2 to 99
// when the name is taken), "Replaced" made when missing. Throws Error or std::system_error.
QString make(const QString &setFolderURL, const QUuid &id, const QDateTime &date);

// Removes the folders at and below `folder` that hold no file (a link counts as one); true
// when `folder` itself is gone or was never there. Never throws.
bool removeIfEmpty(const QString &folder);

// The folders make() gave `id` under "<set>/Replaced", by name.
QStringList foldersOf(const QString &setFolderURL, const QUuid &id);

// Clears what cut-off runs left under "<set>/Replaced": the temporaries of kept copies that
// never ended (FileOps::isCopyTemporary) and the folders that then hold no file. Whole kept
// files stay. Failures are ignored: what stays goes with a later run. Blocking.
void removeLeftovers(const QString &setFolderURL);

} // namespace ReplacedFolder

} // namespace quillo
