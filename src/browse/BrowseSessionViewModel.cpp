#include "browse/BrowseSessionViewModel.h"

#include "backup/BackupRepository.h"
#include "core/AppSettings.h"

#include <QLoggingCategory>

namespace quillo {

namespace {

Q_LOGGING_CATEGORY(lcBrowse, "quillo.browse")

} // namespace

BrowseSessionViewModel::BrowseSessionViewModel(AppSettings &settings, QObject *parent)
    : QObject(parent), m_settings(settings)
{
    connect(&m_settings, &AppSettings::settingChanged, this, [this](const QString &key) {
        if (key == AppSettings::kBackupBaseDirPathKey)
            reloadSets();
    });
}

void BrowseSessionViewModel::reloadSets()
{
    const quint64 generation = ++m_generation;
    const ModelWorkers::Poster post = m_workers.poster();
    m_workers.run([post, generation, this, base = m_settings.backupBaseURL()](std::stop_token) {
        QList<BackupSet> sets;
        std::optional<QString> error;
        try {
            sets = BackupRepository(base).listBackupSets();
        } catch (const std::exception &failure) {
            error = QString::fromLocal8Bit(failure.what());
            qCWarning(lcBrowse) << "could not list the backup sets of" << base << ":"
                                << failure.what();
        }
        post([this, generation, sets = std::move(sets), error = std::move(error)] {
            if (generation != m_generation)
                return;
            m_listingError = error;
            // A failed listing leaves the sets as they were.
            if (!error)
                m_availableSets = sets;
            Q_EMIT availableSetsChanged();
        });
    });
}

} // namespace quillo
