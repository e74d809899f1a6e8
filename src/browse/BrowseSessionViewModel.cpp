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
    struct Listing {
        QList<BackupSet> sets;
        std::optional<QString> error;
    };
    m_workers.run(
        [base = m_settings.backupBaseURL()](std::stop_token) {
            Listing listing;
            try {
                listing.sets = BackupRepository(base).listBackupSets();
            } catch (const std::exception &failure) {
                listing.error = QString::fromLocal8Bit(failure.what());
                qCWarning(lcBrowse)
                    << "could not list the backup sets of" << base << ":" << failure.what();
            }
            return listing;
        },
        [this, generation](const Listing &listing) {
            if (generation != m_generation)
                return;
            m_listingError = listing.error;
            // A failed listing leaves the sets as they were.
            if (!listing.error)
                m_availableSets = listing.sets;
            Q_EMIT availableSetsChanged();
        });
}

} // namespace quillo
