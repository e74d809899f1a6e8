// Copies to a card, drags out and revealing, for the browser model.
#include "browse/BackupBrowserViewModel.h"
#include "browse/BrowseFileError.h"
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

// How long a final message or a refusal stays up before the status is cleared.
constexpr auto kCopyStatusShown = std::chrono::seconds(3);
// A drag folder cannot go right after the drop, since the receiver may still be reading from it,
// so it is left for five minutes and swept by a later export.
constexpr qint64 kDragFolderLifetimeSeconds = 300;

// Rethrows the stored exception to find its type. `failure` must not be null. Handlers are tried
// from top to bottom, so the specific types stand before std::exception, which would otherwise
// take those derived from it and lose their own wording.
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
        // Reached by thrown values that are not derived from std::exception and so carry no text
        // to show.
        return QStringLiteral("Copy failed: Unknown error");
    }
}

// Drag data for a song with samples: the export folder is made only when a receiver asks for
// the URLs, as "m8drag-<UUID>/<song name>/…" so that the drop carries the song's name.
class SongDragData : public QMimeData
{
public:
    // A `refusal` is a failure known before the drag begins; it is kept here and reported when the
    // data is asked for.
    SongDragData(QString song, QStringList samplePaths, QString versionURL,
                 std::optional<QString> refusal, std::function<void(const QString &)> onFailure)
        : m_song(std::move(song)), m_samplePaths(std::move(samplePaths)),
          m_versionURL(std::move(versionURL)), m_refusal(std::move(refusal)),
          m_onFailure(std::move(onFailure))
    {}

    // Answered without touching the disk, so a drag that merely passes over possible receivers
    // makes no export.
    QStringList formats() const override { return {QStringLiteral("text/uri-list")}; }
    bool hasFormat(const QString &format) const override { return format == u"text/uri-list"; }

protected:
    QVariant retrieveData(const QString &format, QMetaType type) const override
    {
        Q_UNUSED(type);
        if (format != u"text/uri-list")
            return {};
        // Receivers may ask several times for one drag. The first outcome is kept, a failure
        // included, so the export runs once and its error is reported once.
        if (!m_exported)
            m_exported = exportFolder();
        if (m_exported->isEmpty())
            return {};
        return QVariant(QList<QVariant>{QUrl::fromLocalFile(*m_exported)});
    }

private:
    // Returns the named folder, or an empty string after passing the reason to m_onFailure. The
    // export is first written flat into its own folder, then its entries are moved one level down
    // into a folder with the song's name.
    QString exportFolder() const
    {
        if (m_refusal) {
            m_onFailure(*m_refusal);
            return {};
        }
        try {
            const QString temporary = FileOps::privateTemporaryFolder();
            BackupBrowserViewModel::removeStaleDragFolders(temporary,
                                                           QDateTime::currentDateTimeUtc());
            // The suggested name lives inside the export folder, as its only entry.
            const QString folder =
                BrowseFileService::dragExport(m_song, m_samplePaths, m_versionURL, temporary);
            // completeBaseName drops just the last suffix: "Night.v2.m8s" gives "Night.v2".
            const QString named = folder + u'/' + QFileInfo(m_song).completeBaseName();
            const QDir exportDir(folder);
            // Listed before the named folder is made; otherwise that folder would be in the list
            // and the loop would try to move it into itself.
            const QStringList top = exportDir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
            // Also fails when the export already has an entry with the song's name. The whole
            // export is removed before throwing, so no partial folder is left behind.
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
        } catch (const BrowseFileError &error) {
            m_onFailure(error.text());
        } catch (const std::exception &error) {
            m_onFailure(QString::fromLocal8Bit(error.what()));
        }
        return {};
    }

    QString m_song;
    QStringList m_samplePaths;
    QString m_versionURL;
    std::optional<QString> m_refusal;
    std::function<void(const QString &)> m_onFailure;
    // Empty optional: not tried yet. Empty string: tried and failed. Otherwise the folder to hand
    // out. Mutable because retrieveData is const.
    mutable std::optional<QString> m_exported;
};

} // namespace

void BackupBrowserViewModel::releaseWhenCopyEnds(std::unique_ptr<BackupBrowserViewModel> model)
{
    if (!model)
        return;
    model->setParent(nullptr);
    // With no copy running, the unique_ptr still owns the model and deletes it on return.
    if (!model->m_copyTask)
        return;
    BackupBrowserViewModel *kept = model.release();
    connect(kept, &BackupBrowserViewModel::copyEnded, kept, &QObject::deleteLater);
}

// Status changes go through here so that copyChanged follows each of them. Set the related flags
// first, as listeners read them during the emit.
void BackupBrowserViewModel::setCopyStatus(std::optional<QString> text)
{
    m_copyStatus = std::move(text);
    Q_EMIT copyChanged();
}

void BackupBrowserViewModel::cancelCopyStatusClear()
{
    // Zero stands for no pending timer.
    if (m_copyStatusTask != 0)
        m_clock->cancel(m_copyStatusTask);
    m_copyStatusTask = 0;
}

void BackupBrowserViewModel::scheduleCopyStatusClear()
{
    // Restarts the countdown for the newest message. With one message at 0 s and another at 2 s,
    // the second stays until 5 s; without this cancel the first timer would remove it at 3 s.
    cancelCopyStatusClear();
    m_copyStatusTask = m_clock->callAfter(kCopyStatusShown, this, [this] {
        // The timer has fired, so its id is dropped before listeners run and nothing tries to
        // cancel it later.
        m_copyStatusTask = 0;
        setCopyStatus(std::nullopt);
    });
}

void BackupBrowserViewModel::copySelectionToVolume(const FileNode &node, const QString &mountURL,
                                                   const std::optional<QString> &volumeUUID,
                                                   const QString &cardName)
{
    // An absent and an empty UUID are treated alike: without one the volume cannot be identified,
    // so no card is built.
    if (!volumeUUID || volumeUUID->isEmpty()) {
        cancelCopyStatusClear();
        setCopyStatus(QStringLiteral("Cannot copy — missing volume UUID"));
        scheduleCopyStatusClear();
        return;
    }
    SDCard card;
    card.mountPath = mountURL;
    // cleanPath removes a trailing slash, after which "/Volumes/M8/" gives "M8"; fileName alone
    // would give an empty name.
    card.volumeName = QFileInfo(QDir::cleanPath(mountURL)).fileName();
    card.diskUtilUUID = *volumeUUID;
    card.kind = SDCard::Kind::m8;
    copySelectionToCard(node, card, cardName);
}

void BackupBrowserViewModel::copySelectionToCard(const FileNode &node, const SDCard &card,
                                                 const QString &cardName)
{
    if (m_rootKind == RootKind::macFolder) {
        cancelCopyStatusClear();
        setCopyStatus(QStringLiteral("Mac folders are never copied to the card this way"));
        scheduleCopyStatusClear();
        return;
    }
    if (m_copyTask) {
        // No clearing is scheduled here: the timer would also blank the running copy's progress.
        // The next progress line or the outcome replaces this text.
        setCopyStatus(QStringLiteral("A copy is already in progress."));
        return;
    }
    if (card.diskUtilUUID.isEmpty()) {
        cancelCopyStatusClear();
        setCopyStatus(QStringLiteral("Cannot copy — missing volume UUID"));
        scheduleCopyStatusClear();
        return;
    }
    // A timer left from an earlier message would otherwise wipe the progress text of this copy.
    cancelCopyStatusClear();
    // Both flags are set before the status, so a listener called by copyChanged already sees a
    // running copy, and a second request made from there is turned away.
    m_isCopying = true;
    m_copyTask = true;
    setCopyStatus(QStringLiteral("Copying ") + node.name + QChar(0x2026));
    // Copied for the completion callback, which may run after the caller's node is gone.
    const QString name = node.name;
    m_copyOperation.run(
        node, m_versionURL, card, m_rsyncPath, m_workers,
        [this](const QString &line) { setCopyStatus(line); },
        [this, name, cardName](const QString &, std::exception_ptr failure) {
            // The flags are cleared before the status is set, so listeners see the copy as over
            // together with its outcome. copyEnded comes last because a released model is
            // scheduled for deletion on it.
            m_isCopying = false;
            m_copyTask = false;
            setCopyStatus(failure ? copyFailureText(failure)
                                  : QStringLiteral("Copied ") + name + QStringLiteral(" to ") +
                                        cardName);
            scheduleCopyStatusClear();
            Q_EMIT copyEnded();
        });
}

// The caller receives ownership of the returned object. Folders, files other than songs and
// anything below a folder on this computer are dragged as their own URL; the suffix test ignores
// case, so "A.M8S" counts as a song.
QMimeData *BackupBrowserViewModel::dragItemProvider(const FileNode &node)
{
    if (m_rootKind == RootKind::macFolder || node.isDirectory ||
        QFileInfo(node.url).suffix().toLower() != u"m8s") {
        auto *data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(node.url)});
        return data;
    }
    const std::optional<M8SongMetadata> metadata = M8SongParser::songMetadata(node.url);
    // A readable song without samples needs no export, so the file itself is dragged. An
    // unreadable one does not stop here; it goes on with a refusal.
    if (metadata && metadata->samplePaths.isEmpty()) {
        auto *data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(node.url)});
        return data;
    }
    // Held weakly, because the drag data belongs to the receiver of the pointer and can outlive
    // this model.
    QPointer<BackupBrowserViewModel> self(this);
    auto onFailure = [self](const QString &text) {
        // Drop data may be asked for on any thread; the status changes on the model's.
        QMetaObject::invokeMethod(self.data(), [self, text] {
            if (!self)
                return;
            self->cancelCopyStatusClear();
            self->setCopyStatus(text);
            self->scheduleCopyStatusClear();
        });
    };
    std::optional<QString> refusal;
    // The drag still starts for an unreadable song; the message appears once a receiver asks for
    // the data.
    if (!metadata)
        refusal = BrowseFileError::invalidSong(node.url).text();
    return new SongDragData(node.url, metadata ? metadata->samplePaths : QStringList(),
                            m_versionURL, std::move(refusal), onFailure);
}

void BackupBrowserViewModel::removeStaleDragFolders(const QString &folder, const QDateTime &now)
{
    // With `now` at 12:00:00 the limit is 11:55:00: a folder made at 11:54:59 is removed, one made
    // at exactly 11:55:00 stays.
    const QDateTime cutOff = now.addSecs(-kDragFolderLifetimeSeconds);
    const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                       QDir::Hidden | QDir::System);
    for (const QString &entry : entries) {
        // The temporary folder may hold other things, so entries without the export prefix are
        // left alone.
        if (!entry.startsWith(QStringLiteral("m8drag-")))
            continue;
        const QString path = folder + u'/' + entry;
        const std::optional<QDateTime> created = FileSystem::creationTime(path);
        // An entry whose creation time cannot be read is kept, as its age is unknown.
        if (created && *created < cutOff)
            FileOps::removeItemIgnoringErrors(path);
    }
}

void BackupBrowserViewModel::revealInFinder(const QString &url) const
{
    revealInFolder(url);
}

} // namespace quillo
