#pragma once

#include "edits/EditEntry.h"
#include "edits/EditorIdentity.h"
#include "edits/staging/BrowseContext.h"
#include "edits/staging/EditStagingService.h"
#include "edits/staging/StagingVersionReader.h"
#include "samples/dsp/SampleProcessing.h"

#include <QDialog>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace quillo {

class AppSettings;
class BusyIndicator;
class EditManifestStore;
class LineText;
class M8ConfirmDialog;
class M8GhostButton;
class M8PrimaryButton;
class M8Segmented;
class M8TextField;
class ModelWorkers;
class SampleFolderPicker;
struct StagingSheetFrame;
class WrappedText;

// The sheet that stages one edited sample as a pending edit of a card's backup set, in two forms.
// "STAGE SAMPLE EDIT", for a sample of a backup version: replaces the original on the card or
// makes a new file; lists the songs and instruments that use the sample. "Stage for Card", for a
// file of this computer (a module's sample or render, a chip render, an archive's file): a new
// file of the set, whose typed name is made safe and checked against the newest version on disk.
// When shown it reads the set's pending and applied edits (and the version through its reader)
// and proposes a free name. The staging runs on the caller's long-lived workers, so it outlives
// the sheet; a success closes the sheet, a failure shows its text. Hiding, it hands the keys back
// to the window it came from. GUI thread.
class StageSheet : public QDialog
{
    Q_OBJECT

public:
    // What the presenter gives; constant while the sheet is open.
    struct Inputs {
        BrowseContext backupContext;
        QString sampleURL; // the sample: inside the backup version, or the file of this computer
        QString sampleRelPath; // its card path
        ClosedRange trimRange; // seconds kept
        double fullDuration = 0;
        std::shared_ptr<const EditManifestStore> store;
        StagingVersionReader version; // the version's tree and sample index
        // Set for a file of this computer: "Stage for Card", a new file only; the backup
        // context, card path and version reader above are not used.
        std::optional<MacStagingContext> macContext;
        std::optional<SampleProcessing> processing; // none for a plain trim
        std::optional<int> sliceNumber;             // 1-based
        std::optional<QUuid> replacingEditID;       // the pending edit being reworked
        std::optional<QString> fixedTarget;         // that edit's target
    };

    static inline const QString kTitle = QStringLiteral("STAGE SAMPLE EDIT");
    static inline const QString kMacTitle = QStringLiteral("Stage for Card");
    static inline const QString kPendingWarning =
        QStringLiteral("A PENDING EDIT EXISTS FOR THIS SAMPLE.");
    static constexpr int kShownUsers = 5;

    // `stagingWorkers` belong to an owner that outlives the sheet; `settings` give the dither.
    StageSheet(Inputs inputs, ModelWorkers &stagingWorkers, const AppSettings &settings,
               QWidget *parent = nullptr);
    ~StageSheet() override;

    const Inputs &inputs() const { return m_inputs; }

    // State.
    EditMode mode() const { return m_mode; }
    void setMode(EditMode mode);
    const QString &proposedName() const { return m_proposedName; }
    void setProposedName(const QString &name);
    const QString &targetFolder() const { return m_targetFolder; }
    void setTargetFolder(const QString &folder);
    // The card path a new file gets: the name in the folder; for a file of this computer the
    // name's last component made safe.
    QString targetPath() const;
    const std::optional<QString> &nameError() const { return m_nameError; }
    const QStringList &affectedSongs() const { return m_affectedSongs; }
    const QSet<QString> &pendingPaths() const { return m_pendingPaths; }
    const QSet<QString> &backupPaths() const { return m_backupPaths; }
    const QStringList &appliedPaths() const { return m_appliedPaths; }
    const QList<EditEntry> &pendingEntries() const { return m_pendingEntries; }
    bool isFindingName() const { return m_isFindingName; }
    bool isCheckingSongs() const { return m_isCheckingSongs; }
    bool preparationFailed() const { return m_preparationFailed; }
    bool songCheckFailed() const { return m_songCheckFailed; }
    bool isStaging() const { return m_isStaging; }
    const std::optional<QString> &stageError() const { return m_stageError; }

    // True while staging is not allowed.
    bool stageDisabled() const;
    // The first pending overwrite of this sample, which REPLACE ORIGINAL replaces; only
    // overwrites count, so a new file made from the sample is never replaced by it.
    std::optional<EditEntry> pendingOverwrite() const;
    // Re-checks the SAVE AS NEW target and sets nameError().
    void validateTarget();
    // The stage button: asks before an overwrite that songs use, else stages.
    void requestStage();
    // Builds the request and starts the staging (nothing while stageDisabled()).
    void stage();
    // The request stage() sends now.
    EditStagingService::Request request() const;

    // "Really replace kick.wav?" and its message.
    QString confirmationTitle() const;
    QString confirmationMessage() const;
    // The folder choices of the FOLDER picker now.
    QStringList folderChoices() const;
    // The newest version's folder of the set of a file of this computer; none without versions
    // or for a sample of a version.
    std::optional<QString> newestVersion() const;
    // "FROM FOLDER", "FROM MODULE", "FROM SID", "FROM ZIP" …, "FROM TFMX".
    static QString badge(const std::optional<GeneratorInfo> &generator);
    // "A new file on <card>. The file on this computer is not changed.", the card by the name it
    // goes by.
    QString explanation() const;
    // The name the sheet's card goes by.
    QString cardName() const;
    // What a reader is told once the staging of `request` succeeded: "Staged kick_trim.wav for
    // <card>", the card by the name it goes by.
    QString stagedText(const EditStagingService::Request &request) const;

    // The free name for a variant of `sampleRelPath` among `taken` ("_trim", or "_slice<N>"):
    // the name, and the folder unless it is the card's root; when none is free the first
    // candidate with no folder.
    static std::pair<QString, std::optional<QString>>
    proposal(const QString &sampleRelPath, const QSet<QString> &taken,
             const std::optional<int> &sliceNumber);

    // The set's edits as the start-up reads them off the GUI thread.
    struct SetEdits {
        QList<EditEntry> pending;
        QStringList applied;          // targets of the applied edits
        std::optional<QString> error; // why they could not be read
    };
    // Reads the pending edits, then the applied targets. A failure of the first is the error,
    // with nothing read. A failure of the second is left out for a sample of a version; for a
    // file of this computer (`fromMac`) it is the error, the pending edits kept.
    static SetEdits readSetEdits(const std::function<QList<EditEntry>()> &pending,
                                 const std::function<QStringList()> &applied, bool fromMac);
    // Run by the start-up of sheets shown from now on between those two reads; none: nothing.
    // For tests, which change the set's manifest there.
    static void setBetweenSetReadsForTests(std::function<void()> hook);
    // The usage report: header, at most five rows, the MORE line when there are more.
    static QStringList usageReport(const QStringList &affectedSongs);

    // The texts shown now in the form, top to bottom: what a reader of the sheet reads.
    QStringList bodyTexts() const;
    M8Segmented *modeSwitch() const { return m_modeSwitch; }
    M8TextField *nameField() const { return m_nameField; }
    SampleFolderPicker *folderPicker() const { return m_picker; }
    M8GhostButton *cancelButton() const { return m_cancel; }
    M8PrimaryButton *stageButton() const { return m_stage; }
    // The overwrite question while it is up.
    M8ConfirmDialog *confirmation() const;

Q_SIGNALS:
    // Any state the form shows changed.
    void stateChanged();
    // The staging succeeded and the sheet closed: stagedText().
    void staged(const QString &text);

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    // Tab follows the reading order.
    bool focusNextPrevChild(bool next) override;

private:
    struct Prepared;
    void prepareTargets();
    void readTargets(const StagingVersionReader::Tree &tree);
    void preparedTargets(const Prepared &prepared);
    void checkSongUsage();
    void finishSongCheck(bool failed);
    QString sourceRelativePath() const;
    void confirmOverwrite();
    void refresh();

    Inputs m_inputs;
    ModelWorkers &m_stagingWorkers;
    QPointer<const AppSettings> m_settings;
    std::unique_ptr<ModelWorkers> m_startup;

    EditMode m_mode = EditMode::saveAsNew;
    QString m_proposedName;
    QString m_targetFolder = QStringLiteral("/Samples");
    std::optional<QString> m_nameError;
    QStringList m_affectedSongs;
    QSet<QString> m_pendingPaths;
    QSet<QString> m_backupPaths;
    QStringList m_appliedPaths;
    QList<EditEntry> m_pendingEntries;
    QStringList m_sampleFolders;
    QStringList m_folderFiles;
    bool m_isFindingName = true;
    bool m_isCheckingSongs = true;
    bool m_preparationFailed = false;
    bool m_songCheckFailed = false;
    bool m_isStaging = false;
    std::optional<QString> m_stageError;

    M8Segmented *m_modeSwitch;
    QWidget *m_newSection;
    M8TextField *m_nameField;
    BusyIndicator *m_nameBusy;
    LineText *m_nameStatus;
    SampleFolderPicker *m_picker;
    QWidget *m_replaceSection;
    LineText *m_formatNote;
    BusyIndicator *m_usageBusy;
    LineText *m_usageLine;
    QWidget *m_safeBox;
    QWidget *m_warningBox;
    LineText *m_warningHeader;
    QVBoxLayout *m_warningRows;
    QWidget *m_pendingBox;
    WrappedText *m_errorLine;
    std::unique_ptr<StagingSheetFrame> m_frame;
    M8GhostButton *m_cancel;
    M8PrimaryButton *m_stage;
    QPointer<M8ConfirmDialog> m_confirmation;
};

// Opens the sheet window-modal over `parent`; it deletes itself when closed.
StageSheet *presentStageSheet(QWidget *parent, StageSheet::Inputs inputs,
                              ModelWorkers &stagingWorkers, const AppSettings &settings);

} // namespace quillo
