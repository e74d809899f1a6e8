#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

namespace quillo {

// The item's volume offers no trash we may use (none can be made there, or the item cannot
// be moved into it without copying across file systems). Nothing was changed.
class NoTrashError : public std::runtime_error
{
public:
    explicit NoTrashError(const QString &path);
    const QString &path() const { return m_path; }

private:
    QString m_path;
};

// Moving files and folders to the user's trash. Any thread.
class Trash
{
public:
    virtual ~Trash() = default;

    // Moves the file, folder or link at `path` (never what a link points to) into the trash
    // and returns its new path there, or nothing when the trash does not tell. Throws
    // NoTrashError when the volume has no usable trash, std::system_error for other failures.
    virtual std::optional<QString> trashItem(const QString &path) = 0;

    // The trash of this system.
    static Trash &system();
};

// The freedesktop.org trash. An item on the same file system as $XDG_DATA_HOME goes to
// $XDG_DATA_HOME/Trash; any other item goes to the top folder of its own file system:
// "$topdir/.Trash/$uid" when ".Trash" is a real folder with the sticky bit, else
// "$topdir/.Trash-$uid" (made with mode 0700). Each item gets "info/<name>.trashinfo",
// created exclusively and synced to the disk before the item is renamed to "files/<name>";
// when the rename fails or anything in between throws, the info file is removed again. An
// item is never copied. Environment variables are read at each call.
class FreedesktopTrash : public Trash
{
public:
    std::optional<QString> trashItem(const QString &path) override;

protected:
    // Called between the two steps: the info file at `infoPath` is written, `item` not yet
    // moved. Does nothing here.
    virtual void beforeMove(const QString &infoPath, const QString &item);
};

} // namespace quillo
