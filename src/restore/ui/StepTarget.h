#pragma once

#include "core/ModelWorkers.h"
#include "restore/ui/RestoreUiParts.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

class QStackedWidget;
class QVBoxLayout;

namespace quillo {

class LineText;
class M8GhostButton;
class M8SelectCard;
class RestoreViewModel;

// The restore wizard's first step: the candidate volumes as selectable cards with their size,
// free space and file system, a scanning row, or the empty state with Refresh. A click on a card
// makes it the target. GUI thread.
class StepTarget : public RestoreUi::StepPage
{
    Q_OBJECT

public:
    // A card's figures as shown: "—" where unknown.
    struct TargetStats {
        QString total;
        QString free;
        QString fileSystem;

        friend bool operator==(const TargetStats &, const TargetStats &) = default;
    };
    enum class State { scanning, list, empty };

    explicit StepTarget(RestoreViewModel &vm, QWidget *parent = nullptr);

    State state() const;
    const QHash<QString, TargetStats> &targetStatsByID() const { return m_stats; }
    QList<M8SelectCard *> cards() const { return m_cards; }
    // The badge text of each card row ("" for none), in list order.
    QStringList badges() const { return m_badges; }
    QStringList names() const { return m_names; } // each card's title
    // The figures of each card row: "SIZE … FREE … FS …", in list order.
    QStringList figureTexts() const;
    M8GhostButton *refreshButton() const { return m_refresh; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void sync();
    void gatherFigures();

    RestoreViewModel &m_vm;
    QHash<QString, TargetStats> m_stats;
    std::optional<QString> m_figuresKey;
    quint64 m_figuresGeneration = 0;
    QStackedWidget *m_pages;
    QWidget *m_list;
    QVBoxLayout *m_rows;
    M8GhostButton *m_refresh;
    QList<M8SelectCard *> m_cards;
    QStringList m_badges;
    QStringList m_names;
    QList<QList<LineText *>> m_figureValues;

    // Last: its end requests stop before the rest goes.
    ModelWorkers m_workers{this};
};

} // namespace quillo
