#include "browse/BrowseCopyOperation.h"

#include "browse/BrowseFileError.h"
#include "browse/BrowseFileService.h"
#include "core/Cancellation.h"
#include "core/CardScratchFolder.h"
#include "core/ProcessRunner.h"
#include "core/RsyncArguments.h"
#include "edits/EditPathValidator.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMetaObject>

#include <cerrno>
#include <system_error>

namespace quillo {

namespace {

// The first component of `relative` below `mount` that exists as a link, or nothing.
std::optional<QString> linkOnPath(const QString &mount, const QString &relative)
{
    QString path = mount;
    for (const QString &component : relative.split(u'/', Qt::SkipEmptyParts)) {
        path += u'/' + component;
        const QFileInfo info(path);
        if (info.isSymLink())
            return component;
        if (!info.exists())
            return std::nullopt;
    }
    return std::nullopt;
}

void verifyTree(const QString &source, const QString &copy, std::stop_token stop)
{
    if (!QFileInfo(source).isDir()) {
        EditPathValidator::verifySameContents(source, copy, stop);
        return;
    }
    QDirIterator files(source, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        // rsync leaves out the excluded names; only what it copies is compared.
        const QString relative = file.mid(source.size() + 1);
        if (RsyncArguments::isExcludedFromRsync(relative))
            continue;
        EditPathValidator::verifySameContents(file, copy + u'/' + relative, stop);
    }
}

} // namespace

BrowseCopyOperation::Dependencies BrowseCopyOperation::Dependencies::standard()
{
    Dependencies deps;
    deps.validateVolume = [](const SDCard &card) {
        if (card.diskUtilUUID.isEmpty())
            throw BrowseFileError::missingVolumeIdentity();
    };
    deps.run = [](const QString &rsyncPath, const QStringList &arguments, std::stop_token stop,
                  const std::function<void(const QString &)> &onLine) {
        return ProcessRunner::shared().run(rsyncPath, arguments, stop, onLine).status;
    };
    deps.verifyContents = verifyTree;
    deps.acquire = [](const VolumeUUID &uuid) {
        return OperationLock::shared().acquire(uuid, OperationKind::browse);
    };
    deps.release = [](const Lease &lease) {
        QMetaObject::invokeMethod(&OperationLock::shared(),
                                  [lease] { OperationLock::shared().release(lease); });
    };
    return deps;
}

void BrowseCopyOperation::run(const FileNode &node, const QString &versionURL, const SDCard &card,
                              const QString &rsyncPath, ModelWorkers &workers, Progress progress,
                              Done done, std::stop_source stop) const
{
    QString relative;
    Lease lease;
    try {
        dependencies.validateVolume(card);
        if (card.diskUtilUUID.isEmpty())
            throw BrowseFileError::missingVolumeIdentity();
        relative = BrowseFileService::relativePath(node.url, versionURL);
        if (const std::optional<QString> link = linkOnPath(card.mountPath, relative))
            throw BrowseFileError::destinationSymlink(*link);
        lease = dependencies.acquire(VolumeUUID{card.diskUtilUUID});
    } catch (...) {
        done({}, std::current_exception());
        return;
    }

    const ModelWorkers::Poster post = workers.poster();
    const ConfirmIdentity confirmCard =
        dependencies.confirmIdentity
            ? CardIdentityCheck::forRun(dependencies.confirmIdentity,
                                        CardIdentityCheck::OnRemount::refuse)
            : ConfirmIdentity();
    const bool isFolder = QFileInfo(node.url).isDir();
    const QString source = QDir::cleanPath(node.url);
    const QString destination = QDir::cleanPath(card.mountPath + u'/' + relative);
    workers.run(stop, [deps = dependencies, post, progress, done, lease, isFolder, source,
                       destination, rsyncPath, card, confirmCard](std::stop_token token) {
        std::exception_ptr failure;
        try {
            if (confirmCard)
                confirmCard(card, token);
            if (!QDir().mkpath(QFileInfo(destination).path()))
                throw std::system_error(EIO, std::generic_category(), destination.toStdString());
            if (confirmCard)
                confirmCard(card, token);
            const CardScratchFolder scratch(card.mountPath);
            const QStringList arguments = scratch.withTempDir(
                isFolder ? RsyncArguments::rsyncCopyFolderArguments(source, destination)
                         : RsyncArguments::rsyncCopyArguments(source, destination));
            const int status = deps.run(rsyncPath, arguments, token, [&](const QString &line) {
                post([progress, line] { progress(line); });
            });
            if (status != 0)
                throw BrowseFileError::transferFailed(status);
            throwIfStopped(token);
            if (confirmCard)
                confirmCard(card, token);
            deps.verifyContents(source, destination, token);
            if (confirmCard)
                confirmCard(card, token);
        } catch (...) {
            failure = std::current_exception();
        }
        deps.release(lease);
        post([done, destination, failure] { done(failure ? QString() : destination, failure); });
    });
}

} // namespace quillo
