// Saving a version as a ZIP archive.
#include "core/Cancellation.h"
#include "restore/RestoreOperation.h"
#include "restore/RestoreViewModel.h"

#include <QUuid>

#include <chrono>

namespace quillo {

namespace {

constexpr auto kResultVisibleFor = std::chrono::seconds(2);

} // namespace

QString RestoreViewModel::exportFileName(const BackupVersion &version)
{
    return version.folderName + QStringLiteral(".zip");
}

// Appends .zip unless the path already ends in it, in whatever letter case: Set.ZIP stays, Set
// becomes Set.zip and Set.zip.old becomes Set.zip.old.zip.
QString RestoreViewModel::zipDestination(const QString &chosenPath)
{
    if (chosenPath.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive))
        return chosenPath;
    return chosenPath + QStringLiteral(".zip");
}

void RestoreViewModel::exportVersion(const BackupVersion &version, const QString &destination)
{
    // Set before the task starts, because showFraction drops fractions while this is false.
    m_isExporting = true;
    Q_EMIT isExportingChanged();
    m_exportProgress = QStringLiteral("Calculating size…");
    Q_EMIT exportProgressChanged();
    m_exportPercent.reset();
    Q_EMIT exportPercentChanged();
    const HoldPtr hold = holdVersion(version.url);
    // The model's share, kept until the timer at the end of the export gives it up through
    // releaseHold.
    m_holds.append(hold);

    const std::function<void()> showExporting = [this] {
        m_exportProgress = QStringLiteral("Exporting…");
        Q_EMIT exportProgressChanged();
    };
    const RestoreOperation::ExportProgress showFraction = [this](double fraction) {
        if (!m_isExporting)
            return;
        m_exportPercent = fraction;
        Q_EMIT exportPercentChanged();
    };
    // The hold stays with the task until it ends, should the model go first.
    m_workers.run(
        [reportExporting = m_workers.reporter(showExporting),
         onFraction = RestoreOperation::ExportProgress(m_workers.reporter(showFraction)), hold,
         folder = version.url,
         destination](std::stop_token stop) -> std::optional<RestoreOperation::ExportOutcome> {
            reportExporting();
            try {
                return RestoreOperation::exportVersion(folder, destination, onFraction, stop);
            } catch (const Cancelled &) {
                return std::nullopt; // the model is going away
            }
        },
        [this, key = hold.get()](const std::optional<RestoreOperation::ExportOutcome> &outcome) {
            // A cancelled task brings no outcome; the export state and the hold then stay as they
            // are.
            if (!outcome)
                return;
            // RestoreOperation caps the running fraction at 0.99, so the full 1.0 is set here, and
            // a failed export stays at its last fraction.
            if (outcome->succeeded) {
                m_exportPercent = 1.0;
                Q_EMIT exportPercentChanged();
            }
            m_exportProgress = outcome->text;
            Q_EMIT exportProgressChanged();
            m_exportResult = outcome->text;
            // A new id goes with each result, so two exports that end with the same text can still
            // be told apart.
            m_exportResultID = QUuid::createUuid();
            Q_EMIT exportResultChanged();
            // The result stays up for two seconds with m_isExporting still true; then the flag,
            // the texts and the percent are reset and the hold is given up. The raw pointer in key
            // only identifies the hold and owns nothing.
            m_clock.callAfter(kResultVisibleFor, this, [this, key] {
                m_isExporting = false;
                Q_EMIT isExportingChanged();
                m_exportProgress.reset();
                Q_EMIT exportProgressChanged();
                m_exportResult.reset();
                Q_EMIT exportResultChanged();
                m_exportPercent.reset();
                Q_EMIT exportPercentChanged();
                releaseHold(key);
            });
        });
}

} // namespace quillo
