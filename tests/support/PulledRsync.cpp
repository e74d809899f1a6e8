#include "support/PulledRsync.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <thread>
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

    for (;;) {
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child) {
            ADD_FAILURE() << "rsync ended before it was pulled";
            return WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status);
        }
        for (const QString &path : rsyncTemporariesBelow(card)) {
            if (before.contains(path) || QFileInfo(path).size() == 0)
                continue;
            ::kill(-child, SIGKILL);
            ::waitpid(child, &status, 0);
            return WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace quillo::test
