#include "cardui/ComparisonViewModel.h"

#include "backup/TransferError.h"
#include "core/Cancellation.h"
#include "core/ErrorText.h"
#include "core/ProcessRunner.h"
#include "core/RsyncArguments.h"
#include "core/RsyncDiffParser.h"
#include "core/RsyncLogStore.h"
#include "core/RsyncVersion.h"
#include "core/TransferFailureCause.h"

#include <QFileInfo>
#include <QLoggingCategory>

#include <utility>

namespace quillo {

Q_LOGGING_CATEGORY(lcComparison, "quillo.cardui.comparison")

struct ComparisonViewModel::Outcome {
    std::optional<QList<FileDiff>> diffs; // present on success
    QString errorMessage;                 // the failure's text otherwise
};

ComparisonViewModel::ComparisonViewModel(QList<BackupVersion> versions, QString rsyncPath,
                                         QObject *parent)
    : QObject(parent), m_versions(std::move(versions)), m_rsyncPath(std::move(rsyncPath))
{
    // The set lists its newest version first: compare the one before it with the newest.
    if (m_versions.size() >= 2) {
        m_versionA = m_versions.at(1);
        m_versionB = m_versions.at(0);
    }
}

void ComparisonViewModel::setVersionA(const std::optional<BackupVersion> &version)
{
    if (m_versionA == version)
        return;
    m_versionA = version;
    Q_EMIT versionAChanged();
}

void ComparisonViewModel::setVersionB(const std::optional<BackupVersion> &version)
{
    if (m_versionB == version)
        return;
    m_versionB = version;
    Q_EMIT versionBChanged();
}

void ComparisonViewModel::compare()
{
    if (!m_versionA || !m_versionB) {
        setErrorMessage(QStringLiteral("Select two versions to compare."));
        return;
    }
    if (m_versionA->id() == m_versionB->id()) {
        setErrorMessage(QStringLiteral("Select two different versions."));
        return;
    }

    setComparing(true);
    setDiffResult(std::nullopt);
    setErrorMessage(std::nullopt);

    // The work gets copies: the pickers may change while it runs.
    m_workers.run(
        [rsyncPath = m_rsyncPath, folderA = m_versionA->url,
         folderB = m_versionB->url](std::stop_token stop) -> std::optional<Outcome> {
            try {
                return runComparison(rsyncPath, folderA, folderB, stop);
            } catch (const Cancelled &) {
                // Only the model's end stops a comparison: nobody is left to tell.
                return std::nullopt;
            }
        },
        [this](const std::optional<Outcome> &outcome) {
            if (outcome)
                finish(*outcome);
        });
}

ComparisonViewModel::Outcome ComparisonViewModel::runComparison(const QString &rsyncPath,
                                                                const QString &folderA,
                                                                const QString &folderB,
                                                                std::stop_token stop)
{
    Outcome outcome;
    // A dry run against a missing folder succeeds and lists everything as changed.
    if (!QFileInfo(folderA).isDir() || !QFileInfo(folderB).isDir()) {
        outcome.errorMessage = TransferError::backupNotFound().text();
        return outcome;
    }
    QStringList lines;
    try {
        const ProcessRunner::Result result = ProcessRunner::shared().run(
            // B is the source: rsync lists what A would need to become B, so a file that only
            // the compared version holds reads as added, one only the base holds as deleted.
            rsyncPath, RsyncArguments::rsyncCompareArguments(folderB, folderA), stop,
            [&lines](const QString &line) { lines.append(line); });
        if (result.status != 0) {
            QStringList errors; // rsync's own lines
            for (const QString &line : lines) {
                if (line.startsWith(QLatin1String("rsync")))
                    errors.append(line);
            }
            qCWarning(lcComparison) << "rsync ended with status" << result.status << errors;
            // Nothing is written: only a version gone can be the cause.
            TransferFailureCause::Facts facts;
            facts.sources = {folderA, folderB};
            facts.output = errors;
            outcome.errorMessage = TransferError::rsyncFailed(
                                       result.status, errors.isEmpty() ? QString() : errors.last(),
                                       TransferFailureCause::explain(facts))
                                       .text();
            return outcome;
        }
    } catch (const Cancelled &) {
        throw;
    } catch (...) {
        outcome.errorMessage = describeException(std::current_exception());
        return outcome;
    }

    // The version is asked only now: an rsync whose output we cannot read still runs to its
    // end, and its output is kept for diagnosis instead of being parsed.
    std::optional<RsyncVersion> version;
    try {
        version = RsyncVersion::detect(rsyncPath, stop);
    } catch (const Cancelled &) {
        throw;
    } catch (...) {
        version.reset();
    }
    if (!version || version->kind() == RsyncVersion::Kind::unsupported) {
        const std::optional<QString> logPath = RsyncLogStore::save(lines.join(u'\n'));
        outcome.errorMessage =
            logPath ? TransferError::parseFailedWithLog(*logPath).text()
                    : QStringLiteral("rsync output parse failed — could not save diagnostic log");
        return outcome;
    }

    outcome.diffs = RsyncDiffParser::parse(lines, false);
    return outcome;
}

void ComparisonViewModel::finish(const Outcome &outcome)
{
    if (outcome.diffs) {
        setDiffResult(outcome.diffs);
    } else {
        setErrorMessage(outcome.errorMessage);
        setDiffResult(std::nullopt);
    }
    setComparing(false);
}

void ComparisonViewModel::setDiffResult(std::optional<QList<FileDiff>> result)
{
    if (m_diffResult == result)
        return;
    m_diffResult = std::move(result);
    Q_EMIT diffResultChanged();
}

void ComparisonViewModel::setComparing(bool comparing)
{
    if (m_isComparing == comparing)
        return;
    m_isComparing = comparing;
    Q_EMIT isComparingChanged();
}

void ComparisonViewModel::setErrorMessage(std::optional<QString> message)
{
    if (m_errorMessage == message)
        return;
    m_errorMessage = std::move(message);
    Q_EMIT errorMessageChanged();
}

} // namespace quillo
