#pragma once

#include "browse/BackupBrowserTree.h"
#include "browse/BrowseCopyOperation.h"
#include "browse/BrowserCardAccess.h"
#include "browse/FileNode.h"
#include "core/Clock.h"
#include "core/ModelWorkers.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QDateTime;
class QMimeData;

namespace quillo {

struct SDCard;

// What a browser moves out of its version: a copy of an entry onto a card, with its status
// line (cleared 3 s after the outcome), the data of a drag, and the reveal of an entry in the
// file manager, with its failure (cleared 3 s after it came). GUI thread; the copy and a song's
// export for a drag run on workers.
class BackupBrowserTransfer : public QObject
{
    Q_OBJECT

public:
    // Each copy confirms its card through `cards`' identity check and takes its lease from
    // `cards`' lock.
    BackupBrowserTransfer(QString versionURL, QString rsyncPath, BrowseRootKind rootKind,
                          BrowserCardAccess cards, QObject *parent = nullptr);
    ~BackupBrowserTransfer() override;

    bool isCopying() const { return m_isCopying; }
    const std::optional<QString> &copyStatus() const { return m_copyStatus; }

    // Test seams: the copy's collaborators, the clock of the status clearing, and what shows a
    // file in its folder (the desktop's file manager unless set).
    BrowseCopyOperation &copyOperation() { return m_copyOperation; }
    void setClock(Clock &clock) { m_clock = &clock; }
    using Reveal = std::function<void(const QString &path, std::function<void()> unavailable)>;
    void setReveal(Reveal reveal) { m_reveal = std::move(reveal); }

    // The status a line of the copy's rsync output shows while `name` is copied: its share
    // done in words for a progress line, else the copy's own "Copying <name>…".
    static QString copyProgressText(const QString &name, QStringView line);

    // Copies to a card; `cardName` is the name the card goes by, told in the outcome.
    void copySelectionToCard(const FileNode &node, const SDCard &card, const QString &cardName);
    void copySelectionToVolume(const FileNode &node, const QString &mountURL,
                               const std::optional<QString> &volumeUUID, const QString &cardName);

    // Dragging out. Gets the data for a drag of `node` once it is ready (at once but for a song
    // with samples, whose export folder is made on a worker first) and hands it to `ready` on
    // the GUI thread; `ready` owns it and tells whether a drag took it: an export no drag took
    // is removed. An export that fails shows its text as the copy status and calls nothing.
    using DragReady = std::function<bool(QMimeData *data)>;
    void dragItemProvider(const FileNode &node, DragReady ready);
    // Removes "m8drag-" entries of `folder` created more than 300 s before `now`.
    static void removeStaleDragFolders(const QString &folder, const QDateTime &now);
    // Shows `url` selected in the file manager. When nothing could open it, revealFailure()
    // holds "No file manager could open <url>."; a new reveal clears it first.
    void revealInFinder(const QString &url);
    const std::optional<QString> &revealFailure() const { return m_revealFailure; }

Q_SIGNALS:
    // isCopying or copyStatus.
    void copyChanged();
    // Shown once a copy has set its outcome.
    void copyEnded();
    void revealFailureChanged();

private:
    void setCopyStatus(std::optional<QString> text);
    void scheduleCopyStatusClear();
    void cancelCopyStatusClear();
    void setRevealFailure(std::optional<QString> text);

    bool m_isCopying = false;
    bool m_copyTask = false;
    std::optional<QString> m_copyStatus;
    Clock::CallId m_copyStatusTask = 0;
    std::optional<QString> m_revealFailure;
    Clock::CallId m_revealFailureTask = 0;
    Reveal m_reveal;
    BrowseCopyOperation m_copyOperation;
    QString m_versionURL;
    QString m_rsyncPath;
    BrowseRootKind m_rootKind;
    Clock *m_clock = &Clock::steady();
    ModelWorkers m_workers{this};
};

} // namespace quillo
