#pragma once

#include <QString>

namespace quillo {

// The private folder a staging run writes its files into before the pending-edit store takes
// them: "<base>/.edits/<set>/.work-<UUID>" on the backup drive, so the store's moves stay
// renames and a space check measures the drive that fills. Locked (flock) for its life and
// removed with everything in it when it goes; a folder no run holds is an orphan of a killed
// run. Any thread; move-only.
class StagingWorkFolder
{
public:
    // Makes and locks the folder (and "<base>/.edits/<set>" when missing). The backup
    // location is checked by the caller first (MacAddService::makeWorkFolder), as the check
    // lives with the backup engine above this area. Throws a UserFacingError.
    static StagingWorkFolder create(const QString &baseURL, const QString &setFolderName);

    StagingWorkFolder() = default;
    ~StagingWorkFolder();
    StagingWorkFolder(StagingWorkFolder &&other) noexcept;
    StagingWorkFolder &operator=(StagingWorkFolder &&other) noexcept;
    StagingWorkFolder(const StagingWorkFolder &) = delete;
    StagingWorkFolder &operator=(const StagingWorkFolder &) = delete;

    const QString &path() const { return m_path; }

    // Removes the work folders of "<base>/.edits/<set>" that no run holds; answers how many.
    static int removeOrphans(const QString &setEditsFolder);

private:
    void release();

    QString m_path;
    int m_lockFd = -1;
};

} // namespace quillo
