#pragma once

#include "core/FileDiff.h"
#include "core/ModelWorkers.h"
#include "restore/RestoreOperation.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <exception>
#include <optional>
#include <stop_token>

namespace quillo {

// What a restore would do: the dry run of one request, its file changes and the files it would
// keep or skip. One dry run at a time; a new one or a reset drops the result of the one before.
// Owned by the restore model; GUI thread.
class RestorePreview : public QObject
{
    Q_OBJECT

public:
    explicit RestorePreview(QObject *parent = nullptr);
    ~RestorePreview() override;

    const std::optional<QList<FileDiff>> &diffResult() const { return m_diffResult; }
    bool isLoadingDiff() const { return m_isLoadingDiff; }
    const QStringList &previewKeptNewer() const { return m_previewKeptNewer; }
    // The songs' sample references that the version does not hold (one leading "/" dropped),
    // as the last preview found them; they are left out of its file list.
    const QStringList &previewMissingSamples() const { return m_previewMissingSamples; }

    // Starts the dry run of `request` off the GUI thread, replacing a running one. A failure
    // empties diffResult and is told by `failed`.
    void load(const RestoreOperation::Request &request, const RestoreOperation::Services &services);
    // Stops a running dry run and forgets every result.
    void reset();

    static QString willKeepNewerText(int count);
    // The preview's line for referenced samples the version does not hold.
    static QString willSkipMissingText(int count);

Q_SIGNALS:
    void diffResultChanged();
    void isLoadingDiffChanged();
    void previewKeptNewerChanged();
    void previewMissingSamplesChanged();
    // The dry run failed with `error`.
    void failed(std::exception_ptr error);

private:
    void publish(const QUuid &generation, RestoreOperation::Preview preview);
    void fail(const QUuid &generation, std::exception_ptr error);
    void finish(const QUuid &generation);

    std::optional<QList<FileDiff>> m_diffResult;
    bool m_isLoadingDiff = false;
    QStringList m_previewKeptNewer;
    QStringList m_previewMissingSamples;

    std::optional<std::stop_source> m_task;
    QUuid m_generation = QUuid::createUuid();

    ModelWorkers m_workers{this};
};

} // namespace quillo
