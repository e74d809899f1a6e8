#pragma once

#include "core/BackupSet.h"
#include "core/ModelWorkers.h"
#include "edits/EditEntry.h"
#include "restore/ui/RestoreUiParts.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QStackedWidget;
class QVBoxLayout;

namespace quillo {

class CardRegistry;
class LineText;
class M8GhostButton;
class M8SelectCard;
class PendingEdits;
class PendingEditsSheet;
class RestoreViewModel;

// The restore wizard's set step: the backup sets with MATCH, BACKUP IN PROGRESS and PENDING
// badges, their version bars and an APPLY button for staged edits. A click on a set with
// versions chooses it. GUI thread.
class StepSet : public RestoreUi::StepPage
{
    Q_OBJECT

public:
    enum class State { loading, empty, list };

    // One row as shown.
    struct RowView {
        QString title;
        QStringList badges;
        QString versionLine;
        bool hasVersions = false;
        double opacity = 1;
        QString toolTip;
        M8SelectCard *card = nullptr;
        M8GhostButton *apply = nullptr;
    };

    // The bars of a set with `versions` versions: height and opacity of each, left to right
    // (the selected set's bars are drawn at full opacity instead).
    struct Bar {
        double height;
        double opacity;
        friend bool operator==(const Bar &, const Bar &) = default;
    };
    static QList<Bar> versionBars(int versions);

    // The running backups come from `cards`, the edit store from `pendingEdits`.
    StepSet(RestoreViewModel &vm, CardRegistry &cards, PendingEdits &pendingEdits,
            QWidget *parent = nullptr);

    // Reads one set's pending edits (blocking); by default from the manifest store's folder.
    // Replaceable (tests).
    std::function<QList<EditEntry>(const QString &storeBase, const QString &setFolderName)>
        pendingReader;

    State state() const;
    QList<RowView> rows() const { return m_rowViews; }
    const QHash<QString, int> &pendingEditCounts() const { return m_pending; }
    // Recounts the sets' pending edits on a worker; only the newest recount publishes.
    void refreshPendingCounts();
    // Bumped each time a recount is published.
    quint64 pendingCountsGeneration() const { return m_appliedCounts; }
    // The APPLY button's action for a set: the pending-edits sheet for the target card.
    void openPendingQueue(const BackupSet &set);
    PendingEditsSheet *pendingSheet() const;
    QString emptyText() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // What one set's row shows: the rows are made anew only when these change.
    struct RowFacts {
        BackupSet set;
        std::optional<QString> label;
        bool selected = false;
        bool match = false;
        bool inProgress = false;
        int pending = 0;
        friend bool operator==(const RowFacts &, const RowFacts &) = default;
    };

    void sync();
    void setsListed();

    RestoreViewModel &m_vm;
    CardRegistry &m_cards;
    PendingEdits &m_pendingEdits;
    QHash<QString, int> m_pending;
    QStringList m_countedNames;
    quint64 m_countGeneration = 0;
    quint64 m_appliedCounts = 0;
    QStackedWidget *m_pages;
    LineText *m_noSets;
    LineText *m_emptyPath;
    QVBoxLayout *m_rows;
    QList<RowView> m_rowViews;
    QList<RowFacts> m_shownFacts;
    QPointer<PendingEditsSheet> m_sheet;

    // Last: its end requests stop before the rest goes.
    ModelWorkers m_workers{this};
};

} // namespace quillo
