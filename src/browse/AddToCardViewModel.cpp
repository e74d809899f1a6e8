/*
 * Takes one add-to-card sheet from probing the chosen files to the finished addition. prepare()
 * must come first: on a worker it gathers the files, the taken paths, the folders and the free
 * space, and its handler moves the phase to ready. After that, setBaseFolder() and replan() make
 * new plans from the same probed files, and start() hands the planned rows to the add service and
 * ends in finished. Workers get copies of their input, while a running addition shares the store
 * and the atomic cancel flag with the model.
 */
#include "browse/AddToCardViewModel.h"

#include "browse/BrowseSessionViewModel.h"
#include "core/ErrorText.h"
#include "edits/EditManifestStore.h"
#include "edits/EditNames.h"
#include "edits/staging/StagingFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>

#include <future>

namespace quillo {

namespace {

Q_LOGGING_CATEGORY(lcAddToCard, "quillo.browse.add")

using File = MacAddService::File;
using HandlingKind = MacAddService::Handling::Kind;

// What prepare() reads off the GUI thread.
struct Prepared {
    MacAddService::ScanResult scan;
    MacAddService::OccupancyTest taken;
    std::optional<QString> takenProblem;
    QStringList folders;
    std::optional<qint64> available;
    std::optional<QList<File>> files;
    std::optional<QString> planProblem;
};

// The folder's own name made card-safe, under "/Samples".
QString initialFolder(const QString &macFolder)
{
    // cleanPath drops a trailing slash, which would leave fileName() empty: "/Music/Drums/"
    // becomes "/Music/Drums" and then "Drums", giving "/Samples/Drums".
    return kCardSamplesFolder + u'/' +
           sanitizedFileName(QFileInfo(QDir::cleanPath(macFolder)).fileName());
}

} // namespace

// The base folder is read from m_request, since the parameter has been moved from by then; this
// relies on m_request being declared before m_baseFolder.
AddToCardViewModel::AddToCardViewModel(AddToCardRequest request, EditManifestStore &store,
                                       bool dither, Services services, QObject *parent)
    : QObject(parent), m_request(std::move(request)), m_store(store), m_dither(dither),
      m_services(std::move(services)),
      m_baseFolder(initialFolder(m_request.selection.folder.path)), m_cardFolders{
                                                                        kCardSamplesFolder}
{}

AddToCardViewModel::~AddToCardViewModel()
{
    // The addition holds its own share of this flag, so it can still read the request to stop
    // after the model is gone.
    m_cancelRequested->store(true);
    m_planTask.request_stop();
}

void AddToCardViewModel::prepare()
{
    // The phase stays preparing while the worker runs, so the extra flag is what keeps a second
    // call from starting a second read.
    if (m_phase != Phase::preparing || m_prepareStarted)
        return;
    m_prepareStarted = true;
    m_workers.run(
        [services = m_services, request = m_request, context = context(), version = newestVersion(),
         folder = m_baseFolder](std::stop_token stop) {
            Prepared prepared;
            auto listing = std::make_shared<std::promise<QStringList>>();
            std::future<QStringList> listed = listing->get_future();
            ModelWorkers::runPart(stop, [listing, list = services.cardFolders,
                                         version](std::stop_token) {
                // Both branches fulfil the promise, because listed.get() below waits for a value;
                // a failed listing is logged and falls back to the samples folder alone.
                try {
                    listing->set_value(version ? list(*version) : QStringList{kCardSamplesFolder});
                } catch (...) {
                    qCWarning(lcAddToCard) << "card folders not listed:"
                                           << describeException(std::current_exception());
                    listing->set_value({kCardSamplesFolder});
                }
            });
            prepared.scan =
                services.scan(request.urls, request.selection.url, request.unpacked, stop);
            // A failure here is kept apart from a plan failure, since a later plan that succeeds
            // clears the latter but not this one.
            try {
                prepared.taken = services.occupiedPaths(context);
            } catch (...) {
                prepared.takenProblem = describeException(std::current_exception());
            }
            prepared.folders = StagingFolders::sampleFolderChoices(
                listed.get(), {folder + QStringLiteral("/x.wav")});
            prepared.available = services.availableCapacity(context.store->baseURL());
            // With the taken paths unknown, the plan treats each path as free so that there are
            // still rows to show; takenProblem keeps canStart() false.
            const MacAddService::OccupancyTest taken =
                prepared.taken ? prepared.taken : [](const QString &) { return false; };
            try {
                prepared.files = services.plan(prepared.scan.probed, folder, taken);
            } catch (...) {
                prepared.planProblem = describeException(std::current_exception());
            }
            return prepared;
        },
        [this](Prepared prepared) {
            m_itemCount = prepared.scan.count;
            m_probed = std::move(prepared.scan.probed);
            // An empty test must not replace the default one, because replan() passes m_taken on
            // to be called.
            if (prepared.taken)
                m_taken = std::move(prepared.taken);
            m_takenProblem = std::move(prepared.takenProblem);
            m_cardFolders = std::move(prepared.folders);
            m_availableBytes = prepared.available;
            if (prepared.files)
                m_files = std::move(*prepared.files);
            m_planProblem = std::move(prepared.planProblem);
            Q_EMIT planChanged();
            setPhase(Phase::ready);
        });
}

void AddToCardViewModel::setBaseFolder(const QString &folder)
{
    if (folder == m_baseFolder)
        return;
    m_baseFolder = folder;
    Q_EMIT planChanged();
    replan();
}

void AddToCardViewModel::replan()
{
    if (m_phase != Phase::ready)
        return;
    // The previous plan is asked to stop before a fresh source takes its place; the first time,
    // the source has no state and the request does nothing.
    m_planTask.request_stop();
    m_planTask = std::stop_source();
    // Until the new plan arrives m_files still belongs to the old folder, so this flag holds
    // canStart() at false.
    m_planning = true;
    Q_EMIT planChanged();
    m_workers.run(
        m_planTask,
        [plan = m_services.plan, probed = m_probed, folder = m_baseFolder,
         taken = m_taken](std::stop_token) { return plan(probed, folder, taken); },
        [this](QList<File> files) {
            m_files = std::move(files);
            m_planProblem.reset();
            m_planning = false;
            Q_EMIT planChanged();
        },
        [this](const std::exception_ptr &error) {
            // The old rows stay in m_files, and the problem text keeps them from being added.
            m_planProblem = describeException(error);
            m_planning = false;
            Q_EMIT planChanged();
        });
}

void AddToCardViewModel::start()
{
    if (!canStart())
        return;
    m_cancelRequested->store(false);
    m_done = 0;
    Q_EMIT doneChanged();
    // The phase changes before the worker is started, so a second start() fails canStart().
    setPhase(Phase::running);

    const std::function<void(int)> showDone = [this](int done) {
        m_done = done;
        Q_EMIT doneChanged();
    };
    m_workers.run(
        [add = m_services.add, rows = m_files, context = context(), cancel = m_cancelRequested,
         progress = m_workers.reporter(showDone)](std::stop_token stop) {
            const auto cancelled = [cancel, stop] {
                return cancel->load() || stop.stop_requested();
            };
            return add(rows, context, cancelled, progress);
        },
        [this](MacAddService::Outcome outcome) {
            m_outcome = std::move(outcome);
            setPhase(Phase::finished);
        });
}

void AddToCardViewModel::requestCancel()
{
    m_cancelRequested->store(true);
}

std::optional<QString> AddToCardViewModel::problem() const
{
    return m_takenProblem ? m_takenProblem : m_planProblem;
}

QList<File> AddToCardViewModel::acceptedFiles() const
{
    QList<File> accepted;
    for (const File &file : m_files)
        if (file.handling.kind != HandlingKind::refuse)
            accepted.append(file);
    return accepted;
}

qint64 AddToCardViewModel::sourceBytes() const
{
    qint64 total = 0;
    for (const File &file : m_files)
        if (file.handling.kind != HandlingKind::refuse)
            total += file.item.size;
    return total;
}

qint64 AddToCardViewModel::stagedBytes() const
{
    qint64 total = 0;
    for (const File &file : m_files)
        if (file.handling.kind != HandlingKind::refuse)
            total += file.estimatedBytes;
    return total;
}

int AddToCardViewModel::copiedCount() const
{
    return int(std::count_if(m_files.cbegin(), m_files.cend(), [](const File &file) {
        return file.handling.kind == HandlingKind::copy;
    }));
}

int AddToCardViewModel::convertedCount() const
{
    return int(std::count_if(m_files.cbegin(), m_files.cend(), [](const File &file) {
        return file.handling.kind == HandlingKind::convert;
    }));
}

bool AddToCardViewModel::fitsOnBackupDrive() const
{
    // An unknown capacity counts as enough. Otherwise the comparison is strict: 5,000,000 staged
    // bytes plus the 1,048,576 margin need more than 6,048,576 free, so exactly that amount does
    // not fit.
    return !m_availableBytes || stagedBytes() + kSpaceMargin < *m_availableBytes;
}

bool AddToCardViewModel::canStart() const
{
    // The limit is checked against the count from the scan, not the planned rows. At least one
    // file must be copied or converted, so a list of refusals alone cannot start.
    return m_phase == Phase::ready && !m_planning && m_itemCount <= kFileLimit &&
           copiedCount() + convertedCount() > 0 && fitsOnBackupDrive() && !problem();
}

QString AddToCardViewModel::handlingNote(const File &file)
{
    switch (file.handling.kind) {
    case HandlingKind::copy:
        return QStringLiteral("COPIED AS IT IS");
    case HandlingKind::refuse:
        return file.handling.refusal;
    case HandlingKind::convert:
        break;
    }
    // Only a converted file gets here. With neither mark it reads "CONVERTED"; with clipping it
    // reads "CONVERTED · PEAKS OVER 0 dBFS CLIPPED".
    QStringList parts{QStringLiteral("CONVERTED")};
    if (file.handling.pingPongLoop)
        parts.append(QStringLiteral("PING-PONG LOOP PLAYS FORWARD"));
    if (file.clipsOverFullScale)
        parts.append(QStringLiteral("PEAKS OVER 0 dBFS CLIPPED"));
    return parts.join(QStringLiteral(" \u00B7 "));
}

MacAddService::Context AddToCardViewModel::context() const
{
    return MacAddService::Context{&m_store, m_request.selection.backupSet.folderName,
                                  m_request.selection.folder.id, newestVersion(), m_dither};
}

std::optional<QString> AddToCardViewModel::newestVersion() const
{
    const QList<BackupVersion> &versions = m_request.selection.backupSet.versions;
    // Relies on the versions being ordered newest first. A set without versions gives nothing, and
    // prepare() then uses the samples folder without listing a card.
    return versions.isEmpty() ? std::nullopt : std::optional<QString>(versions.first().url);
}

void AddToCardViewModel::setPhase(Phase phase)
{
    if (std::exchange(m_phase, phase) != phase)
        Q_EMIT phaseChanged();
}
} // namespace quillo
