// The guarded rsync steps of a backup and the reading of permission failures from rsync's
// output.
#include "backup/BackupOperation.h"
#include "backup/Log.h"
#include "core/Cancellation.h"
#include "core/PathRules.h"
#include "core/ProcessRunner.h"
#include "core/TransferFailureCause.h"

#include <QDir>

#include <utility>

namespace quillo {

namespace {

const QString kPermissionDenied = QStringLiteral("Permission denied (13)");
const QString kNotPermitted = QStringLiteral("Operation not permitted (1)");

// rsync names the failed call before the quoted path ("opendir "…" failed", "send_files
// failed to open "…"", "recv_generator: mkdir "…" failed"). EPERM from any other call
// (link, chmod, chown, setting times) is what FAT and exFAT answer for what they cannot hold,
// not a question of access.
bool namesOpenOrMkdir(QStringView head)
{
    qsizetype start = -1;
    // Runs one step past the end, where wordChar is false, so a word that reaches the end of
    // `head` is still tested. Whole words are compared: "opendir" matches as itself, not through
    // "open".
    for (qsizetype i = 0; i <= head.size(); ++i) {
        const bool wordChar = i < head.size() && (head[i].isLetterOrNumber() || head[i] == u'_');
        if (wordChar && start < 0)
            start = i;
        if (!wordChar && start >= 0) {
            const QStringView word = head.sliced(start, i - start);
            if (word == u"open" || word == u"opendir" || word == u"mkdir")
                return true;
            start = -1;
        }
    }
    return false;
}

bool isAccessFailure(const QString &line)
{
    if (!line.startsWith(QStringLiteral("rsync:")))
        return false;
    // EACCES counts whichever call failed; EPERM goes on to the check of the call's name.
    if (line.endsWith(kPermissionDenied))
        return true;
    if (!line.endsWith(kNotPermitted))
        return false;
    const qsizetype quote = line.indexOf(u'"');
    // Only the text before the first quote is searched, so a folder called "open" in the path
    // cannot match. A line without a quote names no path and does not count.
    return quote >= 0 && namesOpenOrMkdir(QStringView(line).first(quote));
}

} // namespace

qint32 BackupOperation::runProcessWithSharedRunner(const QString &rsyncPath,
                                                   const QStringList &arguments,
                                                   const LineHandler &onLine, std::stop_token stop)
{
    // Without a handler the runner would collect the output instead of streaming it.
    const LineHandler handler = onLine ? onLine : [](const QString &) {};
    return ProcessRunner::shared().run(rsyncPath, arguments, std::move(stop), handler).status;
}

std::optional<AccessProblem> BackupOperation::accessProblemInRsyncOutput(const QStringList &lines,
                                                                         const SDCard &card,
                                                                         const QString &baseURL)
{
    // Both roots are cleaned of doubled or trailing slashes and dots before the paths are compared
    // with them.
    const QString cardRoot = QDir::cleanPath(card.mountPath);
    const QString backupRoot = QDir::cleanPath(baseURL);
    for (const QString &line : lines) {
        if (!isAccessFailure(line))
            continue;
        // Splitting at the quotes puts the path in piece 1: `rsync: opendir "/a/b" failed: …`
        // gives three pieces. Fewer than three mean that no complete quoted path is there.
        const QStringList pieces = line.split(u'"');
        if (pieces.size() < 3)
            continue;
        const QString &path = pieces[1];
        // The first line with a path under either root decides. The card is tested first, so a
        // backup folder that lies on the card counts as the card; paths under neither root are
        // passed over.
        if (PathRules::isAtOrBelow(path, cardRoot))
            return AccessProblem::card;
        if (PathRules::isAtOrBelow(path, backupRoot))
            return AccessProblem::backupFolder;
    }
    return std::nullopt;
}

void BackupOperation::runGuardedRsync(const Request &request, const QStringList &arguments,
                                      const LineHandler &onLine, const RunProcess &runProcess,
                                      const ConfirmIdentity &confirmIdentity, std::stop_token stop)
{
    throwIfStopped(stop);
    // Comes right before the run and its result is not used, so only an exception from it keeps
    // rsync from starting.
    confirmIdentity(request.card, stop);

    QStringList blocked;
    QStringList errors; // rsync's own lines, the last few
    // `capture` refers to `blocked`, so both have to stay in this scope until runProcess returns.
    const LineHandler capture = blockedLineCapture(blocked, onLine);
    const qint32 status = runProcess(
        request.rsyncPath, arguments,
        [&](const QString &line) {
            if (line.startsWith(QLatin1String("rsync"))) {
                errors.append(line);
                // Keeps the newest 32 lines, so a run with very many errors does not grow the list
                // without end.
                if (errors.size() > 32)
                    errors.removeFirst();
            }
            capture(line);
        },
        stop);
    // Tested before the status, so a stopped run ends as stopped whatever status rsync returned.
    throwIfStopped(stop);
    if (status == 0)
        return;

    qCWarning(lcBackup) << "rsync step ended with status" << status << errors;
    // A recognised access problem takes precedence over the general transfer failure. It is sought
    // in `blocked`, which has no limit of 32 lines, so an early denial is still found.
    if (const std::optional<AccessProblem> problem =
            accessProblemInRsyncOutput(blocked, request.card, request.baseURL))
        throw AccessDeniedError(*problem);
    TransferFailureCause::Facts facts;
    facts.cardRoot = request.card.mountPath;
    // The empty token means that a stop request does not reach this second identity check.
    facts.confirmCard = [&] { confirmIdentity(request.card, {}); };
    facts.destinations = {{TransferFailureCause::Drive::backupDrive, request.baseURL, {}}};
    facts.output = errors;
    throw BackupOperationError::transferFailed(status, TransferFailureCause::explain(facts));
}

// Wider than isAccessFailure(): only the end of the line counts here, and
// accessProblemInRsyncOutput() later sorts out which lines concern access.
bool BackupOperation::isBlockedLine(const QString &line)
{
    return line.endsWith(kPermissionDenied) || line.endsWith(kNotPermitted);
}

BackupOperation::LineHandler BackupOperation::blockedLineCapture(QStringList &blocked,
                                                                 LineHandler forward)
{
    // The handler owns `forward`, which may be empty, but only refers to `blocked`; the list must
    // outlive it. Blocked lines are forwarded too.
    return [&blocked, forward = std::move(forward)](const QString &line) {
        if (isBlockedLine(line))
            blocked.append(line);
        if (forward)
            forward(line);
    };
}

BackupOperation::LineHandler BackupOperation::collector(QStringList &lines)
{
    return [&lines](const QString &line) { lines.append(line); };
}

BackupOperation::LineHandler BackupOperation::verificationLineHandler(QStringList &lines,
                                                                      LineHandler log)
{
    return [&lines, log = std::move(log)](const QString &line) {
        // The list gets the line as it came; only the log's copy has the prefix.
        lines.append(line);
        if (log)
            log(QStringLiteral("[verify] ") + line);
    };
}

} // namespace quillo
