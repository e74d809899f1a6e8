/*
 * Builds the dialog that answers a stage request, for the whole edit or for the slice held in
 * m_stagingSlice. It gathers the recipe, the context and any pending edit to replace, then opens
 * either the stage sheet or a notice that there is nothing to stage. The sheet state lasts until
 * the dialog is destroyed, which clears the flag and the slice for the next request.
 */
#include "core/PathRules.h"
#include "design/components/M8ConfirmDialog.h"
#include "design/components/M8GhostButton.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/SampleEditorFooter.h"
#include "editor/ui/SampleEditorSheet.h"
#include "editor/ui/SampleEditorWindowController.h"
#include "edits/ui/staging/StageSheet.h"

namespace quillo {

void SampleEditorSheet::openStageSheet()
{
    // One dialog at a time; the QPointer empties itself when the dialog is deleted, which lets the
    // next one open.
    if (m_stageSheet)
        return;
    SampleEditorViewModel &vm = *m_model;
    const std::optional<SampleProcessing> recipe =
        m_stagingSlice ? vm.sliceProcessing(*m_stagingSlice) : vm.outputProcessing();
    // Slices are indexed from 0 but numbered from 1: index 2 becomes slice number 3.
    const std::optional<int> sliceNumber =
        m_stagingSlice ? std::optional(*m_stagingSlice + 1) : std::nullopt;
    // A single slice is a new file: it replaces no pending edit. Given the reworked edit's id
    // and target, it would take that whole edit's place in the set.
    const std::optional<EditorReplacing> replacing =
        m_stagingSlice ? std::nullopt : m_inputs.replacing;
    const std::optional<QUuid> replacingID =
        replacing ? std::optional(replacing->id) : std::nullopt;
    const std::optional<QString> fixedTarget =
        replacing ? std::optional(replacing->target) : std::nullopt;
    const double fullDuration = vm.loader().durationSeconds();
    ModelWorkers &workers = controller().stagingWorkers();
    const std::optional<QString> relativePath =
        m_inputs.selectedVersion
            ? PathRules::cardRelativePath(m_inputs.identity.url, m_inputs.selectedVersion->url)
            : std::nullopt;

    const std::optional<MacStagingContext> &macContext = m_inputs.identity.macContext;
    QDialog *sheet = nullptr;
    // A Mac context wins over a backup one. The backup branch dereferences the relative path and
    // the selected version; the path has a value only when a version is selected, so testing it
    // covers both.
    if (recipe && m_inputs.editStore && (macContext || (m_inputs.backupSet && relativePath))) {
        StageSheet::Inputs inputs;
        if (macContext) {
            inputs.macContext = macContext;
        } else {
            inputs.backupContext = {m_inputs.backupSet->folderName,
                                    m_inputs.selectedVersion->folderName};
            inputs.sampleRelPath = *relativePath;
            inputs.version = m_inputs.versionReader;
        }
        inputs.sampleURL = m_inputs.identity.url;
        inputs.trimRange = recipe->trim;
        inputs.fullDuration = fullDuration;
        inputs.store = m_inputs.editStore;
        inputs.processing = recipe;
        inputs.sliceNumber = sliceNumber;
        inputs.replacingEditID = replacingID;
        inputs.fixedTarget = fixedTarget;
        StageSheet *stage =
            quillo::presentStageSheet(this, std::move(inputs), workers, *m_inputs.settings);
        // The sheet is gone by then: the editor's status line tells what was staged.
        connect(stage, &StageSheet::staged, this, [this](const QString &text) {
            if (m_footer)
                m_footer->flashSetMessage(text);
        });
        sheet = stage;
    } else {
        auto *notice = new M8ConfirmDialog(kNothingToStage, std::nullopt, QStringLiteral("DISMISS"),
                                           QString(), this);
        notice->cancelButton()->hide();
        // Closing must also delete the notice, since the state below is cleared on destroyed, not
        // on close.
        notice->setAttribute(Qt::WA_DeleteOnClose);
        connect(notice, &M8ConfirmDialog::confirmed, notice, &QDialog::close);
        connect(notice, &M8ConfirmDialog::cancelled, notice, &QDialog::close);
        notice->open();
        sheet = notice;
    }
    m_stageSheet = sheet;
    // Connected for both kinds of dialog. Until it fires, showStageSheet() stays true and
    // stagingSlice() keeps its value.
    connect(sheet, &QObject::destroyed, this, [this] {
        m_showStageSheet = false;
        m_stagingSlice.reset();
    });
}

} // namespace quillo
