#include "support/PulledRsync.h"

#include "support/TreeWatch.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace quillo::test {

bool looksLikeRsyncTemporary(const QString &fileName)
{
    // In a --temp-dir folder the leading dot is left out.
    static const QRegularExpression pattern(QStringLiteral(R"(^\.?.+\.[A-Za-z0-9]{6}$)"));
    return pattern.match(fileName).hasMatch();
}

QStringList rsyncTemporariesBelow(const QString &folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (looksLikeRsyncTemporary(it.fileName()))
            found.append(path);
    }
    found.sort();
    return found;
}

bool waitForRsyncTemporaryWithData(const QString &folder, const QStringList &before,
                                   std::stop_token stop, int endedFd)
{
    return waitUntilBelow(
        folder,
        [&] {
            const QStringList temporaries = rsyncTemporariesBelow(folder);
            return std::any_of(temporaries.cbegin(), temporaries.cend(), [&](const QString &path) {
                return !before.contains(path) && QFileInfo(path).size() > 0;
            });
        },
        std::move(stop), endedFd);
}

int runRsyncUntilPulled(const QString &rsyncPath, const QStringList &arguments, const QString &card)
{
    const QStringList before = rsyncTemporariesBelow(card);
    QStringList slowed = arguments;
    slowed.insert(1, QStringLiteral("--bwlimit=400"));

    std::vector<QByteArray> texts{QFile::encodeName(rsyncPath)};
    for (const QString &argument : slowed)
        texts.push_back(argument.toUtf8());
    std::vector<char *> argv;
    for (QByteArray &text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    // Its own process group, so that every rsync process of the run can be killed at once.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (const int fd : {0, 1, 2})
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY,
                                         0);
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << rsyncPath.toStdString();
        return -1;
    }

    const int ended = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    const bool holdsData = waitForRsyncTemporaryWithData(card, before, {}, ended);
    if (ended >= 0)
        ::close(ended);
    // Pulled: every process of the run at once (also a run the wait gave up on).
    ::kill(-child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!holdsData && WIFEXITED(status))
        ADD_FAILURE() << "rsync ended before it was pulled";
    return WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status);
}

} // namespace quillo::test
