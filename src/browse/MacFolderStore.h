#pragma once

#include "browse/VolumeLocation.h"
#include "core/MountTable.h"
#include "core/UserFacingError.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <optional>

namespace quillo {

class AppSettings;

// A folder of this computer that the user added for browsing. A value; equal when all fields
// are.
struct MacFolder {
    QUuid id;
    QString path; // absolute, standardised ("." and ".." resolved, links kept), as last known
    // A bookmark read from settings written elsewhere; kept and written back as it is, never
    // made here.
    std::optional<QByteArray> bookmark = std::nullopt;
    // On a removable drive: where the folder lies on that drive.
    std::optional<VolumeLocation> volume = std::nullopt;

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

// What a folder store reads of the system; tests point it at their own.
struct MacFolderSources {
    QString mountInfoPath = MountTable::kMountInfoPath;
    VolumeLocator::Sources volumes;
};

// The folders of this computer listed in the browse tab, in the user's order. A store over the
// settings keeps them under "m8MacFolders" as one compact JSON array ({"id", "path",
// "bookmark" (Base64, optional), "volume" ({"uuid", "path"}, optional)}; unknown members are
// ignored, an element without a readable "id" or "path" is dropped) and writes it after every
// change; a store without settings keeps them in memory. GUI thread; check() and resolve() touch
// the disk and run on a worker.
class MacFolderStore : public QObject
{
    Q_OBJECT

public:
    using Sources = MacFolderSources;

    explicit MacFolderStore(QList<MacFolder> folders = {}, QObject *parent = nullptr);
    // Reads the list from `settings`, which must outlive the store.
    MacFolderStore(AppSettings &settings, Sources sources, QObject *parent = nullptr);

    const QList<MacFolder> &folders() const { return m_folders; }
    // What check() and resolve() read for this store.
    const Sources &sources() const { return m_sources; }
    // A new folder for `path` when it is an existing folder not at or below the backup folder
    // `backupBase` (links resolved on both sides), not on a drive whose root holds an M8 card
    // ("System/STARTUP.m8s", or "Songs" and "Instruments"; the root file system "/" is never
    // one) and not one of `existing`; else throws MacFolderAddError. Blocking; any thread.
    static MacFolder check(const QString &path, const QString &backupBase,
                           const QList<MacFolder> &existing, const Sources &sources = {});
    // Appends a checked folder and saves; throws MacFolderAddError (alreadyAdded) when its
    // path was added since the check.
    void append(const MacFolder &folder);
    // Drops the folder with `id` and saves, also when there is none.
    void remove(const QUuid &id);
    // Records that the folder `id` is now at `path` and saves; nothing for an unknown id.
    void updateLocation(const QUuid &id, const QString &path);

    // Where the folder is now: its stored path while that is a folder, else the same folder on
    // its drive mounted elsewhere; else nothing. Blocking; any thread.
    static std::optional<QString> resolve(const MacFolder &folder, const Sources &sources = {});

    // What the user is told of a folder no longer at `path`.
    static QString notFoundText(const QString &path);

    // The stored form of `folders`, and the folders read back from it.
    static QString encode(const QList<MacFolder> &folders);
    static QList<MacFolder> decode(const QString &json);

Q_SIGNALS:
    void foldersChanged();

private:
    void save();

    QPointer<AppSettings> m_settings;
    Sources m_sources;
    QList<MacFolder> m_folders;
};

} // namespace quillo
