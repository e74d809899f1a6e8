#pragma once

#include <QString>
#include <QStringList>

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

// Runs rsync as a card pulled mid-copy ends it: with "--bwlimit" added so the copy takes a while,
// stopped (SIGSTOP) once a new temporary file below `card` holds data, and, when that file still
// holds it with the run stopped, with every process of the run killed (SIGKILL), so rsync cleans
// up nothing; otherwise it goes on until the next one. Fails the test when the run ends
// first. Returns the status the process runner would give (the signal number), or rsync's own
// exit code when it ended first. Blocking.
int runRsyncUntilPulled(const QString &rsyncPath, const QStringList &arguments,
                        const QString &card);

} // namespace quillo::test
