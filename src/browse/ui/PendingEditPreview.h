#pragma once

#include "browse/ui/PendingEditActions.h"
#include "edits/EditEntry.h"
#include "edits/PendingEditRow.h"

#include <QScrollArea>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace quillo {

class LineText;
class M8Badge;
class M8GhostButton;
class StagedFileSummary;
class WrappedText;

// The detail pane of the pending-edits panel for the selected edit: its file name, the last
// failure, PLAY/STOP with the staged file's facts (or "THE STAGED FILE IS MISSING"), the facts
// KIND, TARGET, SOURCE, ROTATION or the origin badge, STAGED, a warning when the source is gone,
// and the panel's actions. It draws only: play and the actions go to the panel. GUI thread.
class PendingEditPreview : public QScrollArea
{
    Q_OBJECT

public:
    // What the pane shows.
    struct Shown {
        PendingEditRow row;
        EditEntry entry;
        std::optional<QString> stagedURL;
        bool sourceExists = true;
        bool isPlaying = false;
        QList<PendingEditAction> actions;
    };

    static inline const QString kStagedMissing = QStringLiteral("THE STAGED FILE IS MISSING");

    explicit PendingEditPreview(QWidget *parent = nullptr);

    // The caption and value of each fact line, in order; the origin badge, when shown, as a
    // line with an empty caption.
    static QList<std::pair<QString, QString>> facts(const PendingEditRow &row);
    // The warning under the facts; none while the source is there.
    static std::optional<QString> warning(const PendingEditRow &row, bool sourceExists);

    void show(const Shown &shown);
    const std::optional<Shown> &shown() const { return m_shown; }

    // What the pane shows now, for tests and assistive checks.
    QString headerText() const;
    std::optional<QString> failureText() const;
    std::optional<QString> playTitle() const; // none: no play button
    bool showsStagedMissing() const;
    QStringList factTexts() const; // "KIND TRIM", …, the badge as its text
    std::optional<QString> warningText() const;
    QList<M8GhostButton *> actionButtons() const { return m_actionButtons; }
    StagedFileSummary *summary() const { return m_summary; }
    M8GhostButton *playButton() const { return m_play; }

Q_SIGNALS:
    void playRequested();
    void actionTriggered(PendingEditAction::Kind kind);

private:
    void rebuildFacts();
    void rebuildActions();

    std::optional<Shown> m_shown;
    WrappedText *m_name;
    WrappedText *m_failure;
    M8GhostButton *m_play;
    StagedFileSummary *m_summary;
    LineText *m_missing;
    QVBoxLayout *m_facts;
    QStringList m_factTexts;
    LineText *m_warning;
    QVBoxLayout *m_actions;
    QList<M8GhostButton *> m_actionButtons;
};

} // namespace quillo
