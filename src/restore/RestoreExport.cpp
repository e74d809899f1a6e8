// Saving a version as a ZIP archive.
#include "backup/ZipExporter.h"
#include "core/Cancellation.h"
#include "core/ErrorText.h"
#include "restore/Log.h"
#include "restore/RestoreViewModel.h"

#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace quillo {

namespace {

constexpr auto kResultVisibleFor = std::chrono::seconds(2);
constexpr double kPercentCap = 0.99;

} // namespace

QString RestoreViewModel::exportFileName(const BackupVersion &version)
{
    return version.folderName + QStringLiteral(".zip");
}

QString RestoreViewModel::zipDestination(const QString &chosenPath)
{
    if (chosenPath.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive))
        return chosenPath;
    return chosenPath + QStringLiteral(".zip");
}

void RestoreViewModel::exportVersion(const BackupVersion &version, const QString &destination)
{
    m_isExporting = true;
    Q_EMIT isExportingChanged();
    m_exportProgress = QStringLiteral("Calculating size…");
    Q_EMIT exportProgressChanged();
    m_exportPercent.reset();
    Q_EMIT exportPercentChanged();
    const BackupVersionsInUse::Use use = BackupVersionsInUse::shared().acquire(version.url);
    m_exportUses.append(use);

    startWorker([this, use, folder = version.url, destination](std::stop_token stop) {
        post([this] {
            m_exportProgress = QStringLiteral("Exporting…");
            Q_EMIT exportProgressChanged();
        });
        // Progress from the exporter: bytes written and read back over twice the folder's bytes.
        int lastHundredth = -1;
        const ZipExporter::Progress onProgress = [this, &lastHundredth](qint64 done, qint64 total) {
            if (total <= 0)
                return;
            const double fraction =
                std::min(static_cast<double>(done) / static_cast<double>(total), kPercentCap);
            const int hundredth = static_cast<int>(std::floor(fraction * 100));
            if (hundredth == lastHundredth)
                return;
            lastHundredth = hundredth;
            post([this, fraction] {
                if (!m_isExporting)
                    return;
                m_exportPercent = fraction;
                Q_EMIT exportPercentChanged();
            });
        };

        std::optional<double> finalPercent;
        QString resultText;
        try {
            ZipExporter::exportFolder(folder, destination, stop, onProgress);
            finalPercent = 1.0;
            const qint64 size = std::max<qint64>(QFileInfo(destination).size(), 0);
            resultText = QStringLiteral("Export complete! (") +
                         QLocale(QLocale::English, QLocale::UnitedStates)
                             .formattedDataSize(size, 1, QLocale::DataSizeSIFormat) +
                         u')';
        } catch (const Cancelled &) {
            return; // the model is going away and releases the mark
        } catch (const ZipExporter::Error &error) {
            resultText = QStringLiteral("Export failed: ") + error.text();
        } catch (...) {
            resultText =
                QStringLiteral("Export failed: ") + describeException(std::current_exception());
        }
        qCInfo(lcRestore) << "Export of" << folder << "ended:" << resultText;

        post([this, use, finalPercent, resultText] {
            if (finalPercent) {
                m_exportPercent = finalPercent;
                Q_EMIT exportPercentChanged();
            }
            m_exportProgress = resultText;
            Q_EMIT exportProgressChanged();
            m_clock.callAfter(kResultVisibleFor, this, [this, use] {
                m_isExporting = false;
                Q_EMIT isExportingChanged();
                m_exportProgress.reset();
                Q_EMIT exportProgressChanged();
                m_exportPercent.reset();
                Q_EMIT exportPercentChanged();
                m_exportUses.removeOne(use);
                BackupVersionsInUse::shared().release(use);
            });
        });
    });
}

} // namespace quillo
