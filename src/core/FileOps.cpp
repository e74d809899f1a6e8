#include "core/FileOps.h"

#include <QFile>

#include <filesystem>
#include <system_error>

namespace quillo::FileOps {

void removeItemIgnoringErrors(const QString &path)
{
    if (path.isEmpty())
        return;
    std::error_code error;
    // remove_all looks at the link itself, so a link to a folder loses only the link.
    std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(path).toStdString()),
                                error);
}

} // namespace quillo::FileOps
