#pragma once

#include "browse/AddToCardViewModel.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class QVBoxLayout;

namespace quillo {

class BusyIndicator;
class LineText;
class M8GhostButton;
class M8PrimaryButton;
class M8ProgressBar;
class M8StatRow;
class SampleFolderPicker;
class WrappedText;

// The window-modal sheet that adds files chosen in a folder of this computer to one card's
// pending edits: the plan while it is read and shown, the folder on the card, the sizes and the
// space check, then the run with its progress and cancel, and what was added. Owns its model and
// prepares it when first shown. Escape is CANCEL, except while the run goes on: then nothing
// closes the sheet. GUI thread.
class AddToCardSheet : public QDialog
{
public:
    // The most files the sheet takes in one run.
    static constexpr int kFileLimit = 200;

    // `setLabel` names the card the files go to: the name it goes by (AppSettings::cardName).
    AddToCardSheet(std::unique_ptr<AddToCardViewModel> vm, const QString &setLabel,
                   QWidget *parent = nullptr);
    ~AddToCardSheet() override;

    AddToCardViewModel &model() const { return *m_vm; }
    const QString &setLabel() const { return m_setLabel; }

    // "ADD 3 FILES", "ADD 1 FILE", "ADD 0 FILES".
    static QString addTitle(int accepted);
    // "ADDING 2 OF 5…"
    static QString runningText(int done, int total);
    // "201 FILES — ADD AT MOST 200 AT A TIME"
    static QString overLimitText(int itemCount);
    // "CANCELLED — 3 ADDED · 2 NOT ADDED"; an absent outcome reads as nothing added.
    static QString headline(const std::optional<MacAddService::Outcome> &outcome);
    static QString pendingText(const QString &setLabel);

    // The texts shown now in the body, top to bottom (rows of facts as "LABEL: value"): what a
    // reader of the sheet reads.
    QStringList bodyTexts() const;
    SampleFolderPicker *picker() const { return m_picker; }
    M8GhostButton *cancelButton() const { return m_cancel; }
    M8PrimaryButton *addButton() const { return m_add; }
    M8PrimaryButton *doneButton() const { return m_done; }
    M8ProgressBar *progressBar() const { return m_progress; }
    QList<M8StatRow *> statRows() const { return m_stats; }

    // Escape: CANCEL while preparing or ready, DONE when finished; nothing while running.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *makePreparingBody();
    QWidget *makeReadyBody();
    QWidget *makeRunningBody();
    void phaseChanged();
    void refreshReady();
    void refreshFiles();
    void refreshRunning();
    void showFinished();
    void pressCancel();

    std::unique_ptr<AddToCardViewModel> m_vm;
    QString m_setLabel;

    QWidget *m_preparing;
    QWidget *m_ready;
    QWidget *m_running;
    QWidget *m_finished = nullptr;
    QVBoxLayout *m_phaseColumn;

    LineText *m_overLimit = nullptr;
    QWidget *m_plan = nullptr;
    SampleFolderPicker *m_picker = nullptr;
    QList<M8StatRow *> m_stats;
    LineText *m_spaceLine = nullptr;
    WrappedText *m_problemLine = nullptr;
    LineText *m_noFiles = nullptr;
    QWidget *m_filesSection = nullptr;
    QVBoxLayout *m_fileRows = nullptr;
    QList<MacAddService::File> m_shownFiles;

    LineText *m_runningLine = nullptr;
    M8ProgressBar *m_progress = nullptr;

    M8GhostButton *m_cancel;
    M8PrimaryButton *m_add;
    M8PrimaryButton *m_done;
};

} // namespace quillo
