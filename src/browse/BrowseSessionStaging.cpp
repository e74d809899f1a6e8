#include "browse/BrowseSessionViewModel.h"
#include "chip/ArchiveStore.h"
#include "core/PathRules.h"
#include "edits/EditNames.h"
#include "samples/GeneratedAudioStore.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>

namespace quillo {

namespace {

Q_LOGGING_CATEGORY(lcStaging, "quillo.browse.staging")

using PathRules::standardized;

// How a file taken out of a module or archive is copied and described.
struct GeneratedCopy {
    QString name; // the copy's name in the generated-audio folder
    QString stem; // the module's or archive's name without its extension
    GeneratorInfo generator;
};

// "/samples" itself or a folder below it, in lower case.
bool isSamplesFolder(const QString &lower)
{
    return lower == u"/samples" || lower.startsWith(u"/samples/");
}

QString parentFolder(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

} // namespace

QList<MacAddService::Unpacked> BrowseSessionViewModel::openedUnpacked() const
{
    QList<MacAddService::Unpacked> unpacked;
    for (auto it = m_openedArchives.cbegin(); it != m_openedArchives.cend(); ++it)
        unpacked.append({it.key(), it.value()});
    for (auto it = m_openedModules.cbegin(); it != m_openedModules.cend(); ++it)
        unpacked.append({it.key(), it.value()});
    return unpacked;
}

void BrowseSessionViewModel::openSampleEditor(const SampleEditorRequest &request) const
{
    if (m_openSampleEditor)
        m_openSampleEditor(request);
}

void BrowseSessionViewModel::generatedStagingContext(const QString &url,
                                                     const std::optional<BackupSet> &backupSet,
                                                     StagingDone done)
{
    std::optional<GeneratedCopy> copy;
    if (ChipTuneService::isExtractedModuleSample(url)) {
        for (auto it = m_openedRows.cbegin(); it != m_openedRows.cend() && !copy; ++it) {
            const bool holds = std::any_of(it->cbegin(), it->cend(),
                                           [&](const FileNode &row) { return row.url == url; });
            if (!holds)
                continue;
            const QFileInfo module(it.key());
            const QFileInfo sample(url);
            copy = GeneratedCopy{module.completeBaseName() + u' ' + sample.fileName(),
                                 module.completeBaseName(),
                                 {GeneratorInfo::Kind::moduleSample, standardized(it.key()),
                                  QStringLiteral("SAMPLE ") + sample.completeBaseName().toUpper()}};
        }
    }
    if (!copy && ArchiveService::isExtractedArchivePath(url)) {
        const QString path = standardized(url);
        for (auto it = m_openedArchives.cbegin(); it != m_openedArchives.cend(); ++it) {
            const QString folder = standardized(it.value());
            if (!path.startsWith(folder + u'/'))
                continue;
            const QString inside = path.mid(folder.size() + 1);
            const QString stem = QFileInfo(it.key()).completeBaseName();
            copy = GeneratedCopy{
                stem + u' ' + QString(inside).replace(u'/', u'-'),
                stem,
                {GeneratorInfo::Kind::archiveFile, standardized(it.key()), inside.toUpper()}};
            break;
        }
    }
    if (!copy) {
        done(url, std::nullopt);
        return;
    }
    struct Staged {
        QString url;
        std::optional<MacStagingContext> context;
    };
    m_workers.run(
        [url, backupSet, copy = *copy, generated = *m_generatedStore](std::stop_token) {
            Staged staged{url, std::nullopt};
            try {
                staged.url = generated.importCopy(url, copy.name);
            } catch (const std::exception &failure) {
                // The editor then opens the file where it is, for a copy of its own.
                qCWarning(lcStaging)
                    << "could not copy" << url << "into the generated audio:" << failure.what();
                return staged;
            }
            if (backupSet) {
                const QString name = QFileInfo(staged.url).fileName();
                staged.context = MacStagingContext{
                    *backupSet, macPlaceholderPath(GeneratedAudioStore::folderID(), name),
                    MacAddService::targetPath(
                        QStringLiteral("/Samples/") + sanitizedFileName(copy.stem), name),
                    copy.generator};
            }
            return staged;
        },
        [done](const Staged &staged) { done(staged.url, staged.context); });
}

QStringList BrowseSessionViewModel::sampleFolderChoices(const QStringList &folders,
                                                        const QStringList &files)
{
    QStringList choices{QStringLiteral("/Samples")};
    QSet<QString> seen{QStringLiteral("/samples")};
    const auto offer = [&](const QString &folder) {
        const QString lower = folder.toLower();
        if (!seen.contains(lower)) {
            seen.insert(lower);
            choices.append(folder);
        }
    };
    for (const QString &folder : folders) {
        const QString normal = PathRules::normalCardPath(folder);
        if (isSamplesFolder(normal.toLower()))
            offer(normal);
    }
    for (const QString &file : files) {
        const QString normal = PathRules::normalCardPath(file);
        if (!normal.toLower().startsWith(u"/samples/"))
            continue;
        for (QString folder = parentFolder(normal); isSamplesFolder(folder.toLower());) {
            offer(folder);
            const QString up = parentFolder(folder);
            if (up == folder)
                break;
            folder = up;
        }
    }
    std::sort(choices.begin() + 1, choices.end(), [](const QString &a, const QString &b) {
        return BackupBrowserTree::compareNames(a, b) < 0;
    });
    return choices;
}

} // namespace quillo
