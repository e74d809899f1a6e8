#include "browse/MacAddService.h"

#include "core/PathRules.h"
#include "edits/EditNames.h"

#include <QFileInfo>
#include <QStringList>

namespace quillo::MacAddService {

QString targetPath(const QString &base, const QString &relativePath)
{
    QStringList pieces;
    for (const QString &piece : base.split(u'/', Qt::SkipEmptyParts))
        pieces << sanitizedFileName(piece);
    QStringList relative = relativePath.split(u'/', Qt::SkipEmptyParts);
    const QString file = relative.isEmpty() ? QStringLiteral("sample") : relative.takeLast();
    for (const QString &folder : std::as_const(relative))
        pieces << sanitizedFileName(folder);
    pieces << sanitizedFileName(QFileInfo(file).completeBaseName()) + QStringLiteral(".wav");
    return PathRules::normalCardPath(u'/' + pieces.join(u'/'));
}

} // namespace quillo::MacAddService
