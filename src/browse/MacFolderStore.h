#pragma once

#include "core/UserFacingError.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace quillo {

// A folder of this computer that the user added for browsing. A value; equal when all three
// fields are.
struct MacFolder {
    QUuid id;
    QString path; // absolute, as added
    // What locates the folder besides its path; absent for folders found by path alone.
    std::optional<QByteArray> bookmark;

    friend bool operator==(const MacFolder &, const MacFolder &) = default;
};

// Why a folder was not added; the text is the user's.
class MacFolderAddError : public UserFacingError
{
public:
    enum class Reason { insideBackups, onM8Card, alreadyAdded, notAFolder };

    explicit MacFolderAddError(Reason reason);
    Reason reason() const { return m_reason; }

private:
    Reason m_reason;
};

// The folders of this computer listed in the browse tab, in the user's order. Holds the list
// in memory. GUI thread; resolve() touches the disk and runs on a worker.
class MacFolderStore : public QObject
{
    Q_OBJECT

public:
    explicit MacFolderStore(QList<MacFolder> folders = {}, QObject *parent = nullptr);

    // The application's one store.
    static MacFolderStore &shared();

    const QList<MacFolder> &folders() const { return m_folders; }
    // A new folder for `path` when it is an existing folder (links followed), not at or below
    // the backup folder `backupBase`, not on a drive holding an M8 card and not one of
    // `existing`; else throws MacFolderAddError. Blocking; any thread.
    static MacFolder check(const QString &path, const QString &backupBase,
                           const QList<MacFolder> &existing);
    // Appends a checked folder; throws MacFolderAddError (alreadyAdded) when its path was
    // added since the check.
    void append(const MacFolder &folder);
    // Drops the folder with `id`; nothing when there is none.
    void remove(const QUuid &id);

    // Where the folder is now: its stored path while that is a folder; else nothing. Blocking;
    // any thread.
    static std::optional<QString> resolve(const MacFolder &folder);

Q_SIGNALS:
    void foldersChanged();

private:
    QList<MacFolder> m_folders;
};

} // namespace quillo
