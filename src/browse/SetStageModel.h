#pragma once

#include "browse/BrowseTypes.h"
#include "browse/SetStagingService.h"
#include "core/BackupSet.h"
#include "core/ModelWorkers.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <atomic>
#include <memory>
#include <optional>
#include <stop_token>

namespace quillo {

class AppSettings;
class BrowseSetsModel;
class EditManifestStore;

// The model behind the sheet that stages a whole sample set onto one card: the inputs the user
// changes (card, folder, subsets, changed files to take as they are, skipping taken names), a
// plan made again whenever one of them changes, the counts, and the run with its progress and
// cancel. One per open sheet; GUI thread, the services run on its workers.
class SetStageModel : public QObject
{
    Q_OBJECT

public:
    using PlanKey = SetStagePlanKey;
    using Row = SetStagingService::Row;

    // The most members one plan covers.
    static constexpr int kMemberLimit = 200;

    // `sets`, `settings` and `store` must outlive the model.
    SetStageModel(const QUuid &setID, BrowseSetsModel &sets, const AppSettings &settings,
                  EditManifestStore &store, SetStagingService::Services services,
                  QObject *parent = nullptr);
    ~SetStageModel() override;

    const QUuid &setID() const { return m_setID; }
    const QString &setName() const { return m_setName; }
    const std::optional<BackupSet> &card() const { return m_card; }
    const QString &folder() const { return m_folder; }
    const QStringList &folders() const { return m_folders; }
    bool includeSubsets() const { return m_includeSubsets; }
    const QSet<QUuid> &includeChanged() const { return m_includeChanged; }
    bool skipTaken() const { return m_skipTaken; }
    const QList<Row> &rows() const { return m_rows; }
    bool isPlanning() const { return m_isPlanning; }
    const std::optional<QString> &problem() const { return m_problem; }
    bool isRunning() const { return m_isRunning; }
    int done() const { return m_done; }
    const std::optional<SetStagingService::Outcome> &outcome() const { return m_outcome; }
    const std::optional<PlanKey> &plannedFor() const { return m_plannedFor; }

    // A changed card lists its folders again and re-plans.
    void setCard(std::optional<BackupSet> card);
    // Each re-plans when the value changed.
    void setFolder(const QString &folder);
    void setIncludeSubsets(bool include);
    void setIncludeChanged(const QSet<QUuid> &ids);
    // Changes only the counts and what the next run stages.
    void setSkipTaken(bool skip);
    // Asks a running staging to stop after the current row.
    void requestCancel();

    void cardDidChange(const std::optional<BackupSet> &previous);
    // Lists the card's folders off the GUI thread, then re-plans; dropped when the card
    // changed meanwhile.
    void loadFolders();
    // Drops the plan and starts a new one; a result for inputs that changed meanwhile is
    // dropped.
    void replan();
    PlanKey currentPlanKey() const;
    // Rows that a run stages now.
    int stageCount() const;
    // Rows whose desired card path was taken.
    int takenNameCount() const;
    bool canStage() const;
    std::optional<SetStagingService::Context> makeContext() const;
    // Stages the planned rows off the GUI thread; nothing unless canStage().
    void runStaging();

Q_SIGNALS:
    // Any published field changed.
    void changed();

private:
    QUuid m_setID;
    QString m_setName;
    BrowseSetsModel &m_sets;
    const AppSettings &m_settings;
    EditManifestStore &m_store;
    SetStagingService::Services m_services;

    std::optional<BackupSet> m_card;
    QString m_folder;
    QStringList m_folders;
    bool m_includeSubsets = false;
    QSet<QUuid> m_includeChanged;
    bool m_skipTaken = false;
    QList<Row> m_rows;
    bool m_isPlanning = false;
    std::optional<QString> m_problem;
    bool m_isRunning = false;
    int m_done = 0;
    std::optional<SetStagingService::Outcome> m_outcome;
    // Read by the running staging before each row; set for good when the model goes.
    std::shared_ptr<std::atomic<bool>> m_cancelRequested = std::make_shared<std::atomic<bool>>();
    std::stop_source m_planTask{std::nostopstate};
    std::optional<PlanKey> m_plannedFor;

    ModelWorkers m_workers{this};
};

} // namespace quillo
