#pragma once

#include <QString>
#include <QStringList>

namespace quillo::StagingFolders {

// "/Samples" and every folder below it in a version folder. Blocking.
QStringList cardFolders(const QString &versionFolder);

// The card folders offered as staging targets: "/Samples" first, then the given folders that
// are "/Samples" or below it and the folders below it that hold the given files, each once
// whatever its case, in their normal card-path form, ordered by name.
QStringList sampleFolderChoices(const QStringList &folders, const QStringList &files);

} // namespace quillo::StagingFolders
