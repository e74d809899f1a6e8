/*
 * Runs copies to a card and drag exports on workers, and turns their results into status text on
 * the GUI thread. A copy goes through checks that can refuse it, then progress lines, then one
 * outcome that frees the next copy. A dragged song with samples is first exported to a temporary
 * folder, which is removed at once when no drag takes it, else by a later export's sweep. Status
 * and reveal failure each own one timer, whose id is 0 while none is pending.
 */
#include "browse/BackupBrowserTransfer.h"

#include "backup/BackupProgressTracker.h"
#include "core/BrowseFileError.h"
#include "core/BrowseFileService.h"
#include "core/Cancellation.h"
#include "core/FileOps.h"
#include "core/M8SongParser.h"
#include "core/OperationLock.h"
#include "edits/EditPathValidator.h"
#include "platform/FileManager.h"
#include "platform/FileSystem.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QPointer>
#include <QUrl>

#include <chrono>

namespace quillo {

namespace {

// Also how long a reveal failure stays shown.
constexpr auto kCopyStatusShown = std::chrono::seconds(3);
constexpr qint64 kDragFolderLifetimeSeconds = 300;

// Rethrows the stored failure to sort it by type. The first matching handler wins, so the specific
// types stand before std::exception; `failure` must not be null.
QString copyFailureText(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Cancelled &) {
        return QStringLiteral("Copy cancelled.");
    } catch (const OperationLockError &error) {
        return QStringLiteral("Busy — ") + rawValue(error.existing) +
               QStringLiteral(" in progress on this SD card");
    } catch (const BrowseFileError &error) {
        return QStringLiteral("Copy failed: ") + error.text();
    } catch (const EditPathValidator::Error &error) {
        return QStringLiteral("Copy failed: ") + error.text();
    } catch (const std::exception &error) {
        return QStringLiteral("Copy failed: ") + QString::fromLocal8Bit(error.what());
    } catch (...) {
        return QStringLiteral("Copy failed: Unknown error");
    }
}

QMimeData *dragDataFor(const QString &path)
{
    auto *data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(path)});
    return data;
}

// The song's export for a drag, as "m8drag-<UUID>/<song name>/…" so that the drop carries the
// song's name; the song itself when it uses no samples. Throws BrowseFileError and
// std::exception.
QString dragExportFolder(const QString &song, const QString &versionURL)
{
    const std::optional<M8SongMetadata> metadata = M8SongParser::songMetadata(song);
    if (!metadata)
        throw BrowseFileError::invalidSong(song);
    // The caller compares the result with the song to tell this case from an export, and so never
    // deletes the folder the song lies in.
    if (metadata->samplePaths.isEmpty())
        return song;
    const QString temporary = FileOps::privateTemporaryFolder();
    // Exports that a drag took are not removed when the drag ends, as the receiver may still be
    // reading them; this sweep collects them later, by age.
    BackupBrowserTransfer::removeStaleDragFolders(temporary, QDateTime::currentDateTimeUtc());
    // The suggested name lives inside the export folder, as its only entry.
    const QString folder =
        BrowseFileService::dragExport(song, metadata->samplePaths, versionURL, temporary);
    // Drops only the last suffix: "my.song.m8s" gives "my.song".
    const QString named = folder + u'/' + QFileInfo(song).completeBaseName();
    const QDir exportDir(folder);
    // Listed before the named folder is made, otherwise that folder would be among the entries to
    // move into itself.
    const QStringList top = exportDir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // mkdir also fails when the export already holds an entry of this name. Each failure removes
    // the whole export here, because the caller gets no path to remove.
    if (!QDir().mkdir(named)) {
        FileOps::removeItemIgnoringErrors(folder);
        throw std::runtime_error("could not create the drag folder");
    }
    for (const QString &entry : top) {
        if (!QDir().rename(folder + u'/' + entry, named + u'/' + entry)) {
            FileOps::removeItemIgnoringErrors(folder);
            throw std::runtime_error("could not fill the drag folder");
        }
    }
    return named;
}

} // namespace

BackupBrowserTransfer::BackupBrowserTransfer(QString versionURL, QString rsyncPath,
                                             BrowseRootKind rootKind, BrowserCardAccess cards,
                                             QObject *parent)
    : QObject(parent), m_copyOperation(BrowseCopyOperation::Dependencies::standard(
                           std::move(cards.confirmIdentity))),
      m_versionURL(std::move(versionURL)), m_rsyncPath(std::move(rsyncPath)), m_rootKind(rootKind)
{
    // Only confirmIdentity was moved out of `cards` above, so the lock can still be read from it
    // here.
    m_copyOperation.dependencies.takeLeasesFrom(*cards.operationLock);
}

BackupBrowserTransfer::~BackupBrowserTransfer()
{
    cancelCopyStatusClear();
    if (m_revealFailureTask != 0)
        m_clock->cancel(m_revealFailureTask);
}

void BackupBrowserTransfer::setCopyStatus(std::optional<QString> text)
{
    // Signals even when the text is unchanged, because copyChanged also announces isCopying:
    // callers set their flags first and then call this.
    m_copyStatus = std::move(text);
    Q_EMIT copyChanged();
}

void BackupBrowserTransfer::cancelCopyStatusClear()
{
    if (m_copyStatusTask != 0)
        m_clock->cancel(m_copyStatusTask);
    m_copyStatusTask = 0;
}

void BackupBrowserTransfer::scheduleCopyStatusClear()
{
    // Without this, the timer of an earlier status would clear the newer one before its 3 seconds
    // are over.
    cancelCopyStatusClear();
    m_copyStatusTask = m_clock->callAfter(kCopyStatusShown, this, [this] {
        // The call has fired, so its id must not be cancelled later.
        m_copyStatusTask = 0;
        setCopyStatus(std::nullopt);
    });
}

void BackupBrowserTransfer::copySelectionToVolume(const FileNode &node, const QString &mountURL,
                                                  const std::optional<QString> &volumeUUID,
                                                  const QString &cardName)
{
    if (!volumeUUID || volumeUUID->isEmpty()) {
        cancelCopyStatusClear();
        setCopyStatus(QStringLiteral("Cannot copy — missing volume UUID"));
        scheduleCopyStatusClear();
        return;
    }
    SDCard card;
    card.mountPath = mountURL;
    // cleanPath drops a trailing slash: "/media/M8/" becomes "/media/M8" and gives "M8", where the
    // uncleaned path would give an empty name.
    card.volumeName = QFileInfo(QDir::cleanPath(mountURL)).fileName();
    card.diskUtilUUID = *volumeUUID;
    card.kind = SDCard::Kind::m8;
    copySelectionToCard(node, card, cardName);
}

void BackupBrowserTransfer::copySelectionToCard(const FileNode &node, const SDCard &card,
                                                const QString &cardName)
{
    if (m_rootKind == BrowseRootKind::macFolder) {
        cancelCopyStatusClear();
        setCopyStatus(QStringLiteral("Mac folders are never copied to the card this way"));
        scheduleCopyStatusClear();
        return;
    }
    if (m_copyTask) {
        // No clearing is scheduled: the running copy's next progress line replaces this text, and
        // its outcome schedules the clearing.
        setCopyStatus(QStringLiteral("A copy is already in progress."));
        return;
    }
    if (card.diskUtilUUID.isEmpty()) {
        cancelCopyStatusClear();
        setCopyStatus(QStringLiteral("Cannot copy — missing volume UUID"));
        scheduleCopyStatusClear();
        return;
    }
    cancelCopyStatusClear();
    // Both flags are set before the status, whose signal tells listeners of them, and before the
    // run, so that a second request is refused from here on.
    m_isCopying = true;
    m_copyTask = true;
    setCopyStatus(copyProgressText(node.name, {}));
    const QString name = node.name;
    m_copyOperation.run(
        node.url, m_versionURL, card, m_rsyncPath, m_workers,
        [this, name](const QString &line) { setCopyStatus(copyProgressText(name, line)); },
        [this, name, cardName](const QString &, std::exception_ptr failure) {
            // The flags fall before the outcome is shown, so a listener to either signal already
            // sees the copy as over and may start another.
            m_isCopying = false;
            m_copyTask = false;
            setCopyStatus(failure ? copyFailureText(failure)
                                  : QStringLiteral("Copied ") + name + QStringLiteral(" to ") +
                                        cardName);
            scheduleCopyStatusClear();
            Q_EMIT copyEnded();
        });
}

QString BackupBrowserTransfer::copyProgressText(const QString &name, QStringView line)
{
    // The copy starts with an empty line, to show the plain text. For "Kick.wav" and a line parsed
    // as 42 percent the result is "Copying Kick.wav… 42 percent".
    QString text = QStringLiteral("Copying ") + name + QChar(0x2026);
    if (const std::optional<RsyncProgressSample> sample =
            BackupProgressTracker::parseProgressLine(line))
        text += QStringLiteral(" %1 percent").arg(sample->percent);
    return text;
}

void BackupBrowserTransfer::dragItemProvider(const FileNode &node, DragReady ready)
{
    // Folders, files other than songs and everything in a Mac folder are dragged as they are, and
    // `ready` is called before this returns. The suffix is compared in lower case, so "A.M8S"
    // counts as a song.
    if (m_rootKind == BrowseRootKind::macFolder || node.isDirectory ||
        QFileInfo(node.url).suffix().toLower() != u"m8s") {
        ready(dragDataFor(node.url));
        return;
    }
    // A receiver asks for the URLs on the GUI thread and must get them at once, so the files
    // are copied before the drag starts, off the GUI thread.
    struct Export {
        QString folder; // empty when it failed
        QString failure;
    };
    m_workers.run(
        [song = node.url, versionURL = m_versionURL](std::stop_token) {
            // Failures become text on the worker, so the GUI side gets a plain value and tells
            // failure by the empty folder alone.
            Export result;
            try {
                result.folder = dragExportFolder(song, versionURL);
            } catch (const BrowseFileError &error) {
                result.failure = error.text();
            } catch (const std::exception &error) {
                result.failure = QString::fromLocal8Bit(error.what());
            }
            return result;
        },
        [this, song = node.url, ready = std::move(ready)](const Export &result) {
            if (result.folder.isEmpty()) {
                cancelCopyStatusClear();
                setCopyStatus(result.failure);
                scheduleCopyStatusClear();
                return;
            }
            // `ready` stands first so that it is called in either case. The second test keeps the
            // song itself from being handled as an export: the parent computed below would then be
            // the version's own folder.
            if (ready(dragDataFor(result.folder)) || result.folder == song)
                return;
            // The result is "…/m8drag-<UUID>/<song name>", so its parent is the export to remove.
            // That runs on a worker because the samples can be many.
            const QString folder = QFileInfo(result.folder).path();
            m_workers.run([folder](std::stop_token) { FileOps::removeItemIgnoringErrors(folder); });
        });
}

void BackupBrowserTransfer::removeStaleDragFolders(const QString &folder, const QDateTime &now)
{
    // With `now` at 12:10:00 the cut-off is 12:05:00: an entry created at 12:04:59 goes, one
    // created at 12:05:00 stays.
    const QDateTime cutOff = now.addSecs(-kDragFolderLifetimeSeconds);
    const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                       QDir::Hidden | QDir::System);
    for (const QString &entry : entries) {
        if (!entry.startsWith(QStringLiteral("m8drag-")))
            continue;
        const QString path = folder + u'/' + entry;
        const std::optional<QDateTime> created = FileSystem::creationTime(path);
        // An entry whose creation time cannot be read is kept, since its age is unknown and a drag
        // may still need it.
        if (created && *created < cutOff)
            FileOps::removeItemIgnoringErrors(path);
    }
}

void BackupBrowserTransfer::revealInFinder(const QString &url)
{
    setRevealFailure(std::nullopt);
    // Held weakly because the opener may report after this object is gone.
    auto unavailable = [self = QPointer<BackupBrowserTransfer>(this), url] {
        if (self)
            self->setRevealFailure(noFileManagerText(url));
    };
    if (m_reveal)
        m_reveal(url, std::move(unavailable));
    else
        revealInFolder(url, std::move(unavailable));
}

void BackupBrowserTransfer::setRevealFailure(std::optional<QString> text)
{
    // The old timer goes even when the same text comes again, so a repeated failure is shown for a
    // full 3 seconds more, though without a second signal.
    if (m_revealFailureTask != 0)
        m_clock->cancel(m_revealFailureTask);
    m_revealFailureTask = 0;
    if (text)
        m_revealFailureTask = m_clock->callAfter(kCopyStatusShown, this, [this] {
            m_revealFailureTask = 0;
            setRevealFailure(std::nullopt);
        });
    if (text == m_revealFailure)
        return;
    m_revealFailure = std::move(text);
    Q_EMIT revealFailureChanged();
}

} // namespace quillo
