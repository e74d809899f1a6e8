#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QListWidget;

namespace quillo {

class BackupViewModel;
class LineText;
class RestoreViewModel;
class StepVersion;

// The RESTORE tab's screen over the restore and backup models, with the backup sets that hold
// pending edits while their card is absent. For now: the list of backup sets (listed again
// whenever the backups change) and, for the chosen one, the version step. GUI thread.
class RestoreView : public QWidget
{
    Q_OBJECT

public:
    // A backup set's folder name and its number of pending edits.
    struct PendingSet {
        QString name;
        int count = 0;

        friend bool operator==(const PendingSet &, const PendingSet &) = default;
    };

    RestoreView(RestoreViewModel &restore, BackupViewModel &backup,
                QList<PendingSet> disconnectedPending, QWidget *parent = nullptr);

    RestoreViewModel &restore() const { return m_restore; }
    BackupViewModel &backup() const { return m_backup; }
    const QList<PendingSet> &disconnectedPending() const { return m_disconnectedPending; }
    void setDisconnectedPending(const QList<PendingSet> &sets);

    QListWidget *setList() const { return m_sets; }
    StepVersion *stepVersion() const { return m_step; }

    QSize sizeHint() const override { return {640, 400}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void fillSets();

    RestoreViewModel &m_restore;
    BackupViewModel &m_backup;
    QList<PendingSet> m_disconnectedPending;
    QListWidget *m_sets = nullptr;
    LineText *m_pending = nullptr;
    StepVersion *m_step = nullptr;
};

} // namespace quillo
