#pragma once

#include "core/BackupVersion.h"
#include "core/SDCard.h"
#include "edits/BackupNowRequest.h"
#include "restore/RestoreViewModel.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace quillo {

class BackupBrowserView;
class CardRegistry;
class LineText;
class M8GhostButton;
class M8Label;
class M8PrimaryButton;
class M8WizardStepper;
class NoteEditorPopover;
class PendingApplyBlock;
class PendingEdits;
class PendingEditsSheet;
class StepSet;
class StepTarget;
class StepVersion;
class VersionTrash;

// The RESTORE tab: a header with the five-step stepper, the block of staged edits, the view of
// the wizard's current step (built anew whenever the step's kind changes) and the navigation
// bar. Holds the browser sheet, the note editor and the pending-edits sheet of a card, keeps
// the card list fresh on the target step and the sets on the version to preview steps. GUI
// thread.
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
    // A detected card with staged edits and their number.
    struct ConnectedPending {
        SDCard card;
        int count = 0;

        friend bool operator==(const ConnectedPending &, const ConnectedPending &) = default;
    };

    // The detected cards and their states come from `cards`, the staged edits of each card and
    // the edit store from `pendingEdits`; `versionTrash` moves versions to the Trash. All three
    // outlive the tab.
    RestoreView(RestoreViewModel &restore, CardRegistry &cards, PendingEdits &pendingEdits,
                VersionTrash &versionTrash, QList<PendingSet> disconnectedPending,
                QWidget *parent = nullptr);

    RestoreViewModel &restore() const { return m_restore; }
    const QList<PendingSet> &disconnectedPending() const { return m_disconnectedPending; }
    void setDisconnectedPending(const QList<PendingSet> &sets);
    // The pending-edits sheet's BACKUP NOW.
    void setBackupNow(BackupNowRequest request) { m_backupNow = std::move(request); }

    // The wizard position of a step (0 to 4) and the number the bar shows (1 to 5; none while
    // running or done).
    static int stepIndex(RestoreViewModel::Step::Kind kind);
    static std::optional<int> stepNumber(RestoreViewModel::Step::Kind kind);
    int stepIndex() const;
    // The stepper's jump: to an earlier or the current position only; nothing else changes.
    void jumpToStep(int index);
    void goBack();
    void goNext();
    bool canGoNext() const;

    QList<ConnectedPending> connectedPending() const;
    // The pending-edits sheet of a connected card; its closing reloads the pending edits and
    // then posts editsDidChange.
    void openPendingEdits(const SDCard &card);
    // Opens the browser sheet on a version, for the target card when one is chosen.
    void showBrowser(const BackupVersion &version);
    // Opens the note editor on a version, starting from its stored note.
    void editNote(const BackupVersion &version);

    // The result page's eject error, kept while the tab lives.
    const std::optional<QString> &ejectError() const { return m_ejectError; }
    void setEjectError(const std::optional<QString> &error) { m_ejectError = error; }
    const QString &noteDraft() const { return m_noteDraft; }
    const std::optional<BackupVersion> &editingNoteVersion() const { return m_editingNoteVersion; }

    QWidget *currentStepView() const { return m_stepView; }
    StepTarget *stepTarget() const;
    StepSet *stepSet() const;
    StepVersion *stepVersion() const;
    M8WizardStepper *stepper() const { return m_stepper; }
    M8Label *kicker() const { return m_kicker; }
    PendingApplyBlock *pendingBlock() const { return m_pendingBlock; }
    // The navigation bar: shown, and its controls.
    bool showsNavigationBar() const;
    M8GhostButton *backButton() const { return m_back; }
    M8PrimaryButton *nextButton() const { return m_next; }
    M8PrimaryButton *startButton() const { return m_start; }
    QString positionText() const;
    // 1, or 0.4 while dimmed.
    static double opacity(const QWidget *widget);

    PendingEditsSheet *pendingSheet() const;
    BackupBrowserView *browser() const;
    NoteEditorPopover *notePopover() const;

    QSize sizeHint() const override { return {900, 600}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Lists the sets again while the wizard shows a version or builds on one, so that it
    // follows backups made, pruned or trashed.
    void reloadVersions();
    void stepChanged();
    // The stop the focus takes in the shown step, when not its first.
    QWidget *firstStop() const;
    // Gives the focus to the shown step's stop; false while it has none to take it yet.
    bool focusFirstStop();
    void takeWaitingFocus();
    void syncBar();
    void syncPendingBlock();
    QWidget *makeStep(RestoreViewModel::Step::Kind kind);
    QWidget *makeLaterStep(const RestoreViewModel::Step &step);

    RestoreViewModel &m_restore;
    CardRegistry &m_cards;
    PendingEdits &m_pendingEdits;
    VersionTrash &m_versionTrash;
    QList<PendingSet> m_disconnectedPending;
    std::optional<QString> m_ejectError;
    QString m_noteDraft;
    std::optional<BackupVersion> m_editingNoteVersion;

    M8Label *m_kicker;
    M8WizardStepper *m_stepper;
    QWidget *m_pendingArea;
    PendingApplyBlock *m_pendingBlock;
    QVBoxLayout *m_stepHolder;
    QPointer<QWidget> m_stepView;
    QPointer<QWidget> m_retiredStep; // the step replaced last, hidden (KeyboardFocus::retire)
    std::optional<RestoreViewModel::Step::Kind> m_shownKind;
    // The focus waits on the shown step's place in the stepper for the step's controls.
    bool m_focusWaits = false;
    // A run started by keys: Start Restore, shown as "Restoring…", keeps the focus until the
    // outcome takes it.
    bool m_startKeepsFocus = false;
    QWidget *m_navigation;
    M8GhostButton *m_back;
    LineText *m_position;
    M8PrimaryButton *m_next;
    M8PrimaryButton *m_start;
    QPointer<PendingEditsSheet> m_pendingSheet;
    BackupNowRequest m_backupNow;
    QPointer<BackupBrowserView> m_browser;
    QPointer<NoteEditorPopover> m_notePopover;
};

} // namespace quillo
