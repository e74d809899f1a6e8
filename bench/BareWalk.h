#pragma once

#include <sys/stat.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

// Entries below `name` (opened relative to `parent`): every name read and stated as the tree
// reader does. The anchor the browse readers are measured beside.
inline int bareWalk(int parent, const char *name)
{
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    DIR *listing = ::fdopendir(fd);
    int count = 0;
    while (const dirent *entry = ::readdir(listing)) {
        if (entry->d_name[0] == '.')
            continue;
        struct stat status {
        };
        if (::fstatat(fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        ++count;
        if (S_ISDIR(status.st_mode))
            count += bareWalk(fd, entry->d_name);
    }
    ::closedir(listing);
    return count;
}
