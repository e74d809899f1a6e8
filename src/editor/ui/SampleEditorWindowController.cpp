/*
 * Keeps the one editor window and decides whether a new file may take it over. openAndPresent()
 * asks open(), which answers at once or after a dialog, and only a yes leads to present(). That
 * builds the sheet, shows it and records the open file, which windowWillClose() clears again
 * together with the save hook.
 */
#include "editor/ui/SampleEditorWindowController.h"

#include "audio/AudioPlayerService.h"
#include "backup/BackupRepository.h"
#include "backup/BackupVersionsInUse.h"
#include "design/components/M8ConfirmDialog.h"
#include "design/windows/MainWindowPresenter.h"
#include "editor/ui/SampleEditorSheet.h"

#include <QFileInfo>
#include <QWidget>

#include <memory>

namespace quillo {

SampleEditorWindowController &SampleEditorWindowController::shared()
{
    static SampleEditorWindowController controller;
    return controller;
}

SampleEditorWindowController::SampleEditorWindowController()
    : CompanionWindowController({kContentSize, kMinSize, true, kFrameAutosaveName})
{}

void SampleEditorWindowController::bringToFront()
{
    QWidget *editor = window();
    if (!editor)
        return;
    // Clears the minimized bit only, so a maximized or full-screen window comes back as it was.
    if (editor->isMinimized())
        editor->setWindowState(editor->windowState() & ~Qt::WindowMinimized);
    editor->show();
    editor->raise();
    editor->activateWindow();
}

void SampleEditorWindowController::installSaveHook(const void *owner, std::function<bool()> save)
{
    m_saveOwner = owner;
    m_saveOpenEdit = std::move(save);
}

void SampleEditorWindowController::removeSaveHook(const void *owner)
{
    // Only the owner that installed the present hook can remove it, so a late call from an earlier
    // owner leaves its successor's hook in place.
    if (!owner || owner != m_saveOwner)
        return;
    m_saveOwner = nullptr;
    m_saveOpenEdit = {};
}

bool SampleEditorWindowController::saveOpenEdit()
{
    // A copy: the hook may remove itself while it runs.
    const std::function<bool()> save = m_saveOpenEdit;
    // With no hook installed the result is false, the same as a failed save; open() therefore
    // tests for the hook first.
    return save && save();
}

QString SampleEditorWindowController::replaceQuestion(const EditorIdentity &current,
                                                      const EditorIdentity &requested)
{
    return QStringLiteral("SAMPLE EDITOR HAS ") + current.displayName.toUpper() +
           QStringLiteral(" OPEN — OPEN ") + requested.displayName.toUpper() +
           QStringLiteral(" INSTEAD?");
}

// `done` gets true when the caller may present the file. It may run before open() returns or much
// later, once the dialog is answered.
void SampleEditorWindowController::open(const EditorIdentity &identity,
                                        std::function<void(bool)> done)
{
    if (!m_openFile) {
        done(true);
        return;
    }
    if (m_openFile->isSameEdit(identity)) {
        bringToFront();
        done(false);
        return;
    }
    // One question at a time: a further request is refused, not queued.
    if (m_asking) {
        done(false);
        return;
    }
    // A copy, as running the save hook or closing the window could reset m_openFile while the
    // names are still needed.
    const EditorIdentity current = *m_openFile;
    // Set before the save hook runs, so a request made from within the hook is refused too.
    m_asking = true;
    std::optional<QString> message;
    if (m_saveOpenEdit)
        message = saveOpenEdit() ? kSavedMessage : kNotSavedMessage;
    ask(current, identity, message, [this, done = std::move(done)](bool answer) {
        // Cleared first, so `done` may itself call open() again.
        m_asking = false;
        done(answer);
    });
}

void SampleEditorWindowController::ask(const EditorIdentity &current,
                                       const EditorIdentity &requested,
                                       const std::optional<QString> &message,
                                       std::function<void(bool)> done)
{
    QWidget *carrier = MainWindowPresenter::windowInFront();
    if (!carrier)
        carrier = window();
    // With no window to carry the question the answer is no, and the open file stays.
    if (!carrier) {
        done(false);
        return;
    }
    auto *dialog = new M8ConfirmDialog(replaceQuestion(current, requested), message,
                                       QStringLiteral("OPEN ") + requested.displayName,
                                       QStringLiteral("KEEP ") + current.displayName, carrier);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    m_askDialog = dialog;
    // Every way the question goes away answers once: a button, its frame's close, or the
    // carrying window going away with it.
    auto finish = std::make_shared<std::function<void(bool)>>(std::move(done));
    const auto answer = [finish, dialog](bool value) {
        // An empty function means the question has been answered.
        if (!*finish)
            return;
        // Emptied before the dialog is hidden, so signals sent by the lines below find nothing
        // left to call.
        const std::function<void(bool)> resume = std::exchange(*finish, {});
        dialog->hide();
        dialog->deleteLater();
        resume(value);
    };
    connect(dialog, &M8ConfirmDialog::confirmed, this, [answer] { answer(true); });
    connect(dialog, &M8ConfirmDialog::cancelled, this, [answer] { answer(false); });
    connect(dialog, &QDialog::finished, this, [answer] { answer(false); });
    // Captures `finish` alone, because the dialog is already being destroyed at this point.
    connect(dialog, &QObject::destroyed, this, [finish] {
        if (const std::function<void(bool)> resume = std::exchange(*finish, {}))
            resume(false);
    });
    dialog->open();
}

void SampleEditorWindowController::openAndPresent(SampleEditorPresentation presentation)
{
    QPointer<SampleEditorWindowController> controller(&shared());
    // Copied out before the lambda takes `presentation` by move; reading the identity from it in
    // the same call could find it moved from.
    const EditorIdentity identity = presentation.identity;
    controller->open(identity, [controller, presentation = std::move(presentation)](bool go) {
        if (go && controller)
            controller->present(presentation);
    });
}

void SampleEditorWindowController::present(const SampleEditorPresentation &given)
{
    Q_ASSERT(given.player && given.settings);
    SampleEditorPresentation presentation = given;
    presentation.controller = this;
    // What the caller supplies wins; the controller's own objects fill the gaps only.
    if (!presentation.midiHub)
        presentation.midiHub = m_midiHub;
    if (!presentation.sampleEdits)
        presentation.sampleEdits = m_sampleEdits;
    if (!presentation.effectTargets)
        presentation.effectTargets = m_effectTargets;
    auto *sheet = new SampleEditorSheet(presentation);
    QPointer<SampleEditorWindowController> self(this);
    sheet->setCloseWindow([self] {
        if (self)
            self->closeEditorWindow();
    });

    BackupVersionsInUse &versionsInUse =
        m_versionsInUse ? *m_versionsInUse : BackupVersionsInUse::shared();
    // Holds the backup version that contains the file for as long as the sheet is up. It stays
    // empty when no backup base is given or the file lies in no version folder, and the teardown
    // then has nothing to release.
    std::optional<BackupVersionsInUse::Use> claim;
    if (presentation.backupBase) {
        if (const std::optional<QString> version = BackupRepository::versionFolderContaining(
                presentation.identity.url, *presentation.backupBase))
            claim = versionsInUse.acquire(*version);
    }
    QPointer<AudioPlayerService> player(presentation.player);
    QPointer<SampleEditorSheet> shown(sheet);
    // Runs later, when the sheet or the player may be gone, hence the guarded pointers.
    // versionsInUse is held by reference and has to outlive the window.
    auto teardown = [shown, player, claim, &versionsInUse] {
        if (shown)
            shown->disappear();
        if (player)
            player->stop();
        if (claim)
            versionsInUse.release(*claim);
    };
    showThemed(sheet, QFileInfo(presentation.identity.url).fileName(), *presentation.settings,
               std::move(teardown));
    if (QWidget *editor = window(); editor && options().fullScreen)
        editor->setWindowFlag(Qt::WindowFullscreenButtonHint, true);
    m_settings = presentation.settings;
    m_openFile = presentation.identity;
    // Sent after the fields are set, so listeners already see the new file.
    Q_EMIT openFileChanged();
}

SampleEditorSheet *SampleEditorWindowController::sheet() const
{
    return qobject_cast<SampleEditorSheet *>(content());
}

void SampleEditorWindowController::closeEditorWindow()
{
    if (QWidget *editor = window())
        editor->close();
}

void SampleEditorWindowController::windowWillClose(QWidget *closing)
{
    CompanionWindowController::windowWillClose(closing);
    // If a window remains after the base class has handled the close, the state belongs to that
    // one and is kept.
    if (window())
        return;
    // Noted before the reset, so closing without an open file sends no signal.
    const bool hadFile = m_openFile.has_value();
    m_openFile.reset();
    m_saveOwner = nullptr;
    m_saveOpenEdit = {};
    if (hadFile)
        Q_EMIT openFileChanged();
}

} // namespace quillo
