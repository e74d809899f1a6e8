#pragma once

#include "browse/SetStagingService.h"
#include "cardui/SetSheetDialog.h"

#include <QStringList>

namespace quillo {

class AppSettings;
class BrowseSetsModel;
class LineText;
template <class Line> class M8AnnouncedLine;
class M8Badge;
class M8Dropdown;
class M8GhostButton;
class M8LEDToggle;
class M8PrimaryButton;
class M8ProgressBar;
class SampleFolderPicker;
class SetStageModel;
class WrappedText;

// "Stage Set for Card": a thin view over its SetStageModel, which it owns while it shows. The
// card and folder, "Include Subsets", "Skip Taken Names" (only while a name is taken), the
// planned rows with their badges, targets and "As Is" switches (a list that the arrows read row by
// row, named with its count), the problem line, and a footer
// that reads Stage (Return) and Cancel (Escape), then the progress with Cancel during a run,
// Stage reading "Staging…" (keeping the focus it has, a press doing nothing), then the summary
// with Done (Return or Escape), which takes the focus. 620 × 600. The owner
// closes the sheet. GUI thread.
class SetStageSheet : public SetSheetDialog
{
    Q_OBJECT

public:
    static constexpr int kWidth = 620;
    static constexpr int kHeight = 600;
    static inline const QString kTitle = QStringLiteral("Stage Set for Card");
    static inline const QString kDescription = QStringLiteral(
        "New files only — nothing on the card is replaced. Edited files are rendered with their "
        "saved edit; the rest go as they are. Written as 44.1 kHz · 16-bit.");

    enum class FooterState { summary, running, ready };

    // Takes `model` over; `sets` and `settings` must outlive the sheet.
    SetStageSheet(SetStageModel *model, BrowseSetsModel &sets, const AppSettings &settings,
                  QWidget *parent = nullptr);
    ~SetStageSheet() override;

    // "12 STAGED · 2 SKIPPED · 1 FAILED: kick.wav — reason".
    static QString outcomeSummary(const SetStagingService::Outcome &outcome);
    // The badge of a status: its text and tone.
    static QString badgeText(const SetStagingService::Status &status);
    // The second line of a row ("→ /Samples/a.wav", "NAME TAKEN — SKIPPED", "NAME TAKEN → …");
    // empty without a target.
    static QString targetLine(const SetStagingService::Row &row, bool skipTaken);
    // A row the run leaves out, drawn at 0.6.
    static bool isDimmed(const SetStagingService::Row &row, bool skipTaken);

    SetStageModel *model() const { return m_model; }
    FooterState footerState() const;
    M8Dropdown *cardDropdown() const { return m_card; }
    SampleFolderPicker *folderPicker() const { return m_picker; }
    M8LEDToggle *includeSubsetsToggle() const { return m_subsets; }
    M8LEDToggle *skipTakenToggle() const { return m_skipTaken; }
    M8PrimaryButton *stageButton() const { return m_stage; }
    M8GhostButton *cancelBeforeRun() const { return m_cancel; }
    M8GhostButton *cancelRunButton() const { return m_cancelRun; }
    M8PrimaryButton *doneButton() const { return m_done; }
    M8ProgressBar *progressBar() const { return m_progress; }
    // The footer's text now: "12 OF 14 FILES", "3 OF 14" or the summary.
    QString footerText() const;
    QString problemText() const;
    // The rows as shown: badge, name and second line, "|"-joined; "CHECKING…" alone while it
    // shows.
    QStringList shownRows() const;
    // The "As Is" switch of the row of `itemID`, none when it has none.
    M8LEDToggle *asIsToggle(const QUuid &itemID) const;
    // The opacity the row of `itemID` is drawn at (0 when it is not shown).
    double rowOpacity(const QUuid &itemID) const;
    // The rows' list, the stop a reader reads them in, and its name: "Files to stage, 3 files".
    QWidget *rowList() const;
    static QString listName(qsizetype rows, bool checking);

Q_SIGNALS:
    // Done, or Cancel before a run.
    void closeChosen();

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct RowWidgets;
    void sync();
    void syncCards();
    void syncRows();
    void chooseCard(const QVariant &value);

    SetStageModel *m_model; // a child
    BrowseSetsModel &m_sets;
    const AppSettings &m_settings;
    bool m_shown = false;

    M8Badge *m_setBadge;
    M8Dropdown *m_card;
    SampleFolderPicker *m_picker;
    M8LEDToggle *m_subsets;
    M8LEDToggle *m_skipTaken;
    QWidget *m_rowList;
    QStringList m_rowsKey;
    QList<RowWidgets> m_rows;
    LineText *m_checking;
    WrappedText *m_problem;

    QWidget *m_summaryState;
    // Told as it appears.
    M8AnnouncedLine<WrappedText> *m_summary;
    M8PrimaryButton *m_done;
    QWidget *m_runningState;
    M8ProgressBar *m_progress;
    LineText *m_runCount;
    M8GhostButton *m_cancelRun;
    QWidget *m_readyState;
    M8GhostButton *m_cancel;
    LineText *m_count;
    M8PrimaryButton *m_stage;
};

} // namespace quillo
