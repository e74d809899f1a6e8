#include "browse/SampleEditorOpening.h"

#include "browse/MacAddService.h"
#include "core/PathRules.h"
#include "edits/EditNames.h"

#include <QFileInfo>

namespace quillo::SampleEditorOpenings {

std::optional<MacStagingContext> macSelectionContext(const BrowseMacSelection &selection,
                                                     const QString &url)
{
    const QString folder = PathRules::standardized(selection.url);
    const QString file = PathRules::standardized(url);
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    if (folder.isEmpty() || !file.startsWith(prefix) || file.size() == prefix.size())
        return std::nullopt;
    const QString relative = file.mid(prefix.size());
    const QString folderName = QFileInfo(folder).fileName();
    return MacStagingContext{
        selection.backupSet, macPlaceholderPath(selection.folder.id, relative),
        MacAddService::targetPath(QStringLiteral("/Samples/") + sanitizedFileName(folderName),
                                  relative),
        std::nullopt};
}

std::optional<MacStagingContext>
stagingContext(const std::optional<MacStagingContext> &resolved,
               const std::optional<BrowseMacSelection> &macSelection, const QString &url)
{
    if (resolved)
        return resolved;
    if (macSelection)
        return macSelectionContext(*macSelection, url);
    return std::nullopt;
}

bool takesEditStore(bool isM8Version, const std::optional<MacStagingContext> &context)
{
    return isM8Version || context.has_value();
}

EditorIdentity identity(const QString &resolvedURL, const std::optional<QUuid> &replacingID,
                        const std::optional<MacStagingContext> &context)
{
    return {resolvedURL, QFileInfo(resolvedURL).fileName(), replacingID, context};
}

} // namespace quillo::SampleEditorOpenings
