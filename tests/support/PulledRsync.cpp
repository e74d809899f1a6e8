#include "support/PulledRsync.h"

#include "core/ProcessRunner.h"
#include "support/TreeWatch.h"
#include "support/Wait.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <spawn.h>
#include <thread>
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

namespace {

// Whether a new file below `card` that looksLikeRsyncTemporary() holds data.
bool holdsNewTemporaryData(const QString &card, const QStringList &before)
{
    const QStringList temporaries = rsyncTemporariesBelow(card);
    return std::any_of(temporaries.cbegin(), temporaries.cend(), [&](const QString &path) {
        return !before.contains(path) && QFileInfo(path).size() > 0;
    });
}

// The states of the living processes of process group `group` ("T" for stopped), from
// /proc/<pid>/stat ("pid (comm) state ppid pgrp …").
QList<QChar> groupStates(pid_t group)
{
    QList<QChar> states;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QString line = QString::fromUtf8(stat.readAll());
        const QStringList rest = line.mid(line.lastIndexOf(u')') + 2).split(u' ');
        if (rest.size() >= 3 && rest[2].toInt() == group && rest[0] != u"Z")
            states.append(rest[0].front());
    }
    return states;
}

// Stops every process of `group` and returns once all stand still (false when they do not
// within kEventWaitMs): then nothing of the group changes a file until it goes on.
bool stopGroup(pid_t group)
{
    ::kill(-group, SIGSTOP);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kEventWaitMs);
    for (;;) {
        const QList<QChar> states = groupStates(group);
        if (std::all_of(states.cbegin(), states.cend(), [](QChar state) { return state == u'T'; }))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace

bool waitForRsyncTemporaryWithData(const QString &folder, const QStringList &before,
                                   std::stop_token stop, int endedFd)
{
    return waitUntilBelow(
        folder, [&] { return holdsNewTemporaryData(folder, before); }, std::move(stop), endedFd);
}

bool pullMidCopy(pid_t group, const QString &card, const QStringList &before,
                 const std::function<bool()> &pull)
{
    const int ended = static_cast<int>(::syscall(SYS_pidfd_open, group, 0));
    std::optional<bool> pulled;
    while (!pulled && waitForRsyncTemporaryWithData(card, before, {}, ended)) {
        if (!stopGroup(group)) {
            ADD_FAILURE() << "rsync did not stop";
            break;
        }
        // A small file's temporary may have been renamed between the look and the stop.
        if (holdsNewTemporaryData(card, before))
            pulled = pull();
        ::kill(-group, SIGCONT);
    }
    if (ended >= 0)
        ::close(ended);
    if (!pulled)
        ADD_FAILURE() << "rsync was not pulled mid-copy";
    return pulled.value_or(false);
}

bool pullMidCopyOfOwnRsync(const QString &card, const QStringList &before,
                           const std::function<bool()> &pull)
{
    const std::optional<pid_t> rsync = ProcessRunner::shared().childOf(std::this_thread::get_id());
    if (!rsync) {
        ADD_FAILURE() << "no rsync runs for this thread";
        return false;
    }
    // The run's own process group.
    return pullMidCopy(*rsync, card, before, pull);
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

    // Pulled: every process of the run at once; stopped, none cleans up.
    const bool pulled = pullMidCopy(child, card, before, [child] {
        ::kill(-child, SIGKILL);
        return true;
    });
    if (!pulled)
        ::kill(-child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status);
}

} // namespace quillo::test
