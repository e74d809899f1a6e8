/*
 * Plans and runs the staging of one sample set for a chosen card, holding the state that listeners
 * reread after changed(). A new card first has its folders listed on a worker and is then planned
 * for; a new folder, subset choice or choice of changed items goes straight to planning. A plan
 * fetches the set's items, turns them into rows on a worker and notes the inputs it was made from.
 * Staging is allowed only while those inputs still match the current ones, and it works on copies
 * of the rows.
 */
#include "browse/SetStageModel.h"

#include "browse/BrowseSessionViewModel.h"
#include "browse/BrowseSetsModel.h"
#include "core/AppSettings.h"
#include "core/ErrorText.h"
#include "core/PathRules.h"
#include "edits/EditNames.h"
#include "edits/staging/StagingFolders.h"

#include <QPointer>

namespace quillo {

namespace {

std::optional<QString> cardID(const std::optional<BackupSet> &card)
{
    return card ? std::optional<QString>(card->id) : std::nullopt;
}

// Relies on the card's versions being sorted newest first; nothing for no card or a card without
// versions.
std::optional<QString> newestVersion(const std::optional<BackupSet> &card)
{
    if (!card || card->versions.isEmpty())
        return std::nullopt;
    return card->versions.first().url;
}

// A row counts as taken when its planned target differs, as a card path, from the one it wanted.
bool isTaken(const SetStageModel::Row &row)
{
    return !PathRules::sameCardPath(row.target, row.desired);
}

} // namespace

SetStageModel::SetStageModel(const QUuid &setID, BrowseSetsModel &sets, const AppSettings &settings,
                             EditManifestStore &store, SetStagingService::Services services,
                             QObject *parent)
    : QObject(parent), m_setID(setID), m_sets(sets), m_settings(settings), m_store(store),
      m_services(std::move(services))
{
    const std::optional<SampleSet> set = sets.sampleSets().findSet(setID);
    m_setName = set ? set->name : QStringLiteral("Set");
    // The suggested folder is named after the set, or "Set" when the id is unknown.
    m_folder = kCardSamplesFolder + u'/' + sanitizedFileName(m_setName);
    m_folders = {kCardSamplesFolder};
    m_includeSubsets = sets.includeSubsets();
    m_card = sets.preferredStagingCard();
    cardDidChange(std::nullopt);
}

SetStageModel::~SetStageModel()
{
    // A staging job holds this flag itself, so it sees the cancel even while the model goes away.
    m_cancelRequested->store(true);
    m_planTask.request_stop();
}

void SetStageModel::setCard(std::optional<BackupSet> card)
{
    std::optional<BackupSet> previous = std::exchange(m_card, std::move(card));
    Q_EMIT changed();
    cardDidChange(previous);
}

void SetStageModel::setFolder(const QString &folder)
{
    if (folder == m_folder)
        return;
    m_folder = folder;
    Q_EMIT changed();
    replan();
}

void SetStageModel::setIncludeSubsets(bool include)
{
    if (include == m_includeSubsets)
        return;
    m_includeSubsets = include;
    Q_EMIT changed();
    replan();
}

void SetStageModel::setIncludeChanged(const QSet<QUuid> &ids)
{
    if (ids == m_includeChanged)
        return;
    m_includeChanged = ids;
    Q_EMIT changed();
    replan();
}

// No new plan is needed: the rows stay the same, and the flag only decides which of them are
// counted and staged.
void SetStageModel::setSkipTaken(bool skip)
{
    if (std::exchange(m_skipTaken, skip) != skip)
        Q_EMIT changed();
}

void SetStageModel::requestCancel()
{
    m_cancelRequested->store(true);
}

void SetStageModel::cardDidChange(const std::optional<BackupSet> &previous)
{
    // Cards are compared by id, so being handed the same card again keeps the present plan.
    if (cardID(m_card) == cardID(previous))
        return;
    m_planTask.request_stop();
    m_rows.clear();
    // Set before the folders are listed, so canStage() stays false until replan() has finished for
    // the new card.
    m_isPlanning = true;
    Q_EMIT changed();
    loadFolders();
}

void SetStageModel::loadFolders()
{
    const std::optional<QString> remembered = cardID(m_card);
    m_workers.run(
        [version = newestVersion(m_card), list = m_services.cardFolders](std::stop_token) {
            return version && list ? list(*version) : QStringList{kCardSamplesFolder};
        },
        [this, remembered](const QStringList &listed) {
            // The card may have changed while the worker was listing; a list for another card is
            // dropped.
            if (cardID(m_card) != remembered)
                return;
            // The choices are worked out from file paths, so the current folder goes in as the
            // parent of a made-up file: "A/Kit" becomes "A/Kit/x.wav".
            const QStringList targets{m_folder + QStringLiteral("/x.wav")};
            m_folders = m_services.folderChoices
                            ? m_services.folderChoices(listed, targets)
                            : StagingFolders::sampleFolderChoices(listed, targets);
            Q_EMIT changed();
            replan();
        });
}

void SetStageModel::replan()
{
    m_planTask.request_stop();
    // From here until a plan is delivered no inputs count as planned, which also blocks staging.
    m_plannedFor.reset();
    if (!m_card) {
        m_rows.clear();
        m_isPlanning = false;
        m_problem = QStringLiteral("NO M8 CARD TO STAGE FOR");
        Q_EMIT changed();
        return;
    }
    m_isPlanning = true;
    m_problem.reset();
    Q_EMIT changed();

    // A stop source cannot be reset once stopped, so each plan gets its own. The copy below lets
    // the callbacks test their own plan's source, not that of a later one.
    m_planTask = std::stop_source();
    const std::stop_source stop = m_planTask;
    const PlanKey key = currentPlanKey();
    QPointer<SetStageModel> self(this);
    m_sets.stagingItems(
        m_setID, m_includeSubsets, m_card,
        [self, stop, key, folder = m_folder, context = *makeContext(),
         includeChanged = m_includeChanged](QList<SetStagingService::Item> members) {
            // The items may arrive after the model is gone or a newer plan has begun, hence the
            // guarded pointer and the stop test.
            if (!self || stop.stop_requested())
                return;
            // Exactly kMemberLimit items still pass; one more gives a message and no rows.
            if (members.size() > kMemberLimit) {
                if (self->currentPlanKey() != key)
                    return;
                self->m_rows.clear();
                self->m_plannedFor = key;
                self->m_problem =
                    QStringLiteral("MORE THAN %1 FILES — STAGE A SMALLER SET").arg(kMemberLimit);
                self->m_isPlanning = false;
                Q_EMIT self->changed();
                return;
            }
            self->m_workers.run(
                stop,
                [plan = self->m_services.plan, members, folder, context, includeChanged](
                    std::stop_token) { return plan(members, folder, context, includeChanged); },
                [self, key](QList<Row> rows) {
                    // Rows made for inputs that have changed since are discarded, as the later
                    // change started its own plan.
                    if (self->currentPlanKey() != key)
                        return;
                    self->m_rows = std::move(rows);
                    self->m_plannedFor = key;
                    self->m_problem.reset();
                    self->m_isPlanning = false;
                    Q_EMIT self->changed();
                },
                [self](const std::exception_ptr &error) {
                    self->m_rows.clear();
                    self->m_problem = describeException(error);
                    self->m_isPlanning = false;
                    Q_EMIT self->changed();
                });
        },
        stop);
}

SetStageModel::PlanKey SetStageModel::currentPlanKey() const
{
    return PlanKey{cardID(m_card), m_folder, m_includeSubsets, m_includeChanged};
}

// Counts the rows that staging would write. Of 5 rows, 1 without a target and 2 taken, it gives 4,
// or 2 when taken names are skipped.
int SetStageModel::stageCount() const
{
    return int(std::count_if(m_rows.cbegin(), m_rows.cend(), [&](const Row &row) {
        return !row.target.isEmpty() && !(m_skipTaken && isTaken(row));
    }));
}

int SetStageModel::takenNameCount() const
{
    return int(std::count_if(m_rows.cbegin(), m_rows.cend(),
                             [](const Row &row) { return !row.target.isEmpty() && isTaken(row); }));
}

bool SetStageModel::canStage() const
{
    // A matching key is required besides the flags, so rows planned for another card, folder or
    // choice of items can't be staged.
    return !m_isPlanning && !m_isRunning && stageCount() > 0 && m_rows.size() <= kMemberLimit &&
           m_plannedFor && *m_plannedFor == currentPlanKey();
}

std::optional<SetStagingService::Context> SetStageModel::makeContext() const
{
    if (!m_card)
        return std::nullopt;
    return SetStagingService::Context{&m_store, m_card->folderName, m_setID, newestVersion(m_card),
                                      m_settings.ditherOnExport()};
}

void SetStageModel::runStaging()
{
    if (!canStage())
        return;
    const std::optional<SetStagingService::Context> context = makeContext();
    if (!context)
        return;
    m_isRunning = true;
    // Cleared before the job starts; a cancel left from an earlier run would otherwise end this
    // one at once.
    m_cancelRequested->store(false);
    m_done = 0;
    Q_EMIT changed();

    const std::function<void(int)> showDone = [this](int done) {
        m_done = done;
        Q_EMIT changed();
    };
    // The job gets copies of the rows, skip choice and context, so later edits don't reach a run
    // under way. Only the cancel flag is shared, which is how requestCancel() reaches it.
    m_workers.run(
        [stage = m_services.stage, rows = m_rows, skip = m_skipTaken, context = *context,
         cancel = m_cancelRequested,
         progress = m_workers.reporter(showDone)](std::stop_token stop) {
            // Either the user's cancel or the worker's own stop ends the run.
            const auto cancelled = [cancel, stop] {
                return cancel->load() || stop.stop_requested();
            };
            return stage(rows, skip, context, progress, cancelled, stop);
        },
        [this](SetStagingService::Outcome outcome) {
            m_outcome = std::move(outcome);
            m_isRunning = false;
            Q_EMIT changed();
        });
}

} // namespace quillo
