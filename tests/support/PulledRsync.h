#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <functional>
#include <stop_token>

namespace quillo::test {

// Names rsync gives the files it is still writing: ".<name>.XXXXXX" beside the target,
// "<name>.XXXXXX" in a --temp-dir folder.
bool looksLikeRsyncTemporary(const QString &fileName);

// Every file below `folder` whose name looksLikeRsyncTemporary(), hidden folders included.
QStringList rsyncTemporariesBelow(const QString &folder);

// Waits until a file below `folder` that looksLikeRsyncTemporary() and is not in `before`
// holds data; true then. Returns as waitUntilBelow() does.
bool waitForRsyncTemporaryWithData(const QString &folder, const QStringList &before,
                                   std::stop_token stop, int endedFd = -1);

// Pulls a card from under the rsync run of process group `group` mid-copy: stops the whole run
// (SIGSTOP) once a new temporary file below `card` holds data and, when that file still holds it
// with the run standing still, calls `pull` before the run goes on (SIGCONT); otherwise lets it go
// on until the next one. Returns what `pull` returned; fails the test when the run ends first.
bool pullMidCopy(pid_t group, const QString &card, const QStringList &before,
                 const std::function<bool()> &pull);

// pullMidCopy() of the rsync run that ProcessRunner::run() runs for the calling thread (called from
// its line handler); false, failing the test, when there is none.
bool pullMidCopyOfOwnRsync(const QString &card, const QStringList &before,
                           const std::function<bool()> &pull);

// Runs rsync as a card pulled mid-copy ends it: with "--bwlimit" added so the copy takes a while,
// and with every process of the run killed (SIGKILL) by pullMidCopy(), so rsync cleans up
// nothing. Returns the status the process runner would give (the signal number), or rsync's own
// exit code when it ended first. Blocking.
int runRsyncUntilPulled(const QString &rsyncPath, const QStringList &arguments,
                        const QString &card);

} // namespace quillo::test
