/*
 * Drives the sample editor's window controller through its life: open() is asked for a file, may
 * raise a question first, and answers through a callback, while a separate present step shows the
 * file. The controller is shared between tests, so a test that installs its own hook or services
 * takes them back before its locals go. That dialogs and windows have disappeared is checked after
 * drain(), not straight after the call that dismisses them. The later tests follow what a shown
 * editor holds on to, namely its save hook, its claim on a backup version and its MIDI
 * subscription, until the window closes.
 */
#include "audio/EffectCatalog.h"
#include "backup/BackupVersionsInUse.h"
#include "design/components/M8ConfirmDialog.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8PrimaryButton.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/SampleEditorSheet.h"
#include "midi/MIDIHub.h"
#include "samples/SampleEditStore.h"
#include "support/FakeMIDIInput.h"
#include "support/Wait.h"

#include <QApplication>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include "EditorUiFixture.h"

namespace quillo::test {

namespace {

// What open() answered, if it did yet.
struct Answer {
    // Empty means not answered yet, which the tests must tell apart from an answer of false.
    std::optional<bool> value;
    // The callback captures this, so the Answer has to stay alive and in place until the question
    // is settled.
    std::function<void(bool)> sink()
    {
        return [this](bool v) { value = v; };
    }
};

class SampleEditorWindowControllerTest : public EditorUiFixture
{
protected:
    // These initialisers run after the base fixture is constructed, so its writeTone() is ready to
    // use.
    QString kick = writeTone(QStringLiteral("kick.wav"));
    QString snare = writeTone(QStringLiteral("snare.wav"));
};

} // namespace

TEST_F(SampleEditorWindowControllerTest, OpensAtOnceWithNothingOpen)
{
    int saves = 0;
    // The hook would report a successful save, so only the count can show whether it ran; with
    // nothing open it must stay at 0.
    controller.installSaveHook(this, [&saves] { return ++saves > 0; });
    Answer answer;
    controller.open(identity(kick), answer.sink());
    EXPECT_EQ(answer.value, true);
    EXPECT_EQ(saves, 0);
    EXPECT_FALSE(controller.askDialog());
    // The hook refers to a local counter and has to go before that counter does.
    controller.removeSaveHook(this);
}

TEST_F(SampleEditorWindowControllerTest, PresentShowsTheFileAndRecordsIt)
{
    presentLoaded(kick);
    ASSERT_TRUE(controller.window());
    EXPECT_EQ(controller.window()->windowTitle(), QStringLiteral("kick.wav"));
    EXPECT_EQ(controller.window()->minimumSize(), QSize(900, 600));
    ASSERT_TRUE(controller.openFile());
    EXPECT_TRUE(controller.openFile()->isSameEdit(identity(kick)));
    EXPECT_TRUE(controller.hasSaveHook());
    EXPECT_EQ(controller.settings(), &settings);
}

TEST_F(SampleEditorWindowControllerTest, TheSameEditOnlyComesForward)
{
    presentLoaded(kick);
    controller.window()->showMinimized();
    EditorIdentity renamed = identity(kick);
    renamed.displayName = QStringLiteral("other name");
    // The same file by another spelling of its path, under another display name: neither makes it
    // a different edit.
    renamed.url = tree.path(QStringLiteral("./kick.wav"));
    Answer answer;
    controller.open(renamed, answer.sink());
    EXPECT_EQ(answer.value, false);
    EXPECT_FALSE(controller.window()->isMinimized());
    EXPECT_FALSE(controller.askDialog());
}

TEST_F(SampleEditorWindowControllerTest, AnotherEditIsSavedThenAsked)
{
    enum class Hook { none, saves, fails };
    struct Case {
        const char *name;
        Hook hook;
        bool confirm;
        std::optional<QString> message;
    };
    const Case cases[] = {
        {"no hook, keep", Hook::none, false, std::nullopt},
        {"saved, open", Hook::saves, true, SampleEditorWindowController::kSavedMessage},
        {"not saved, open", Hook::fails, true, SampleEditorWindowController::kNotSavedMessage},
        {"saved, keep", Hook::saves, false, SampleEditorWindowController::kSavedMessage},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        presentLoaded(kick);
        bool askedBeforeSave = false;
        int saves = 0;
        if (c.hook == Hook::none) {
            // The hook that presenting installed is registered under the sheet's model, so removal
            // needs that same key.
            controller.removeSaveHook(&controller.sheet()->model());
        } else {
            // The hook looks for the dialog at the moment it is called. Finding none there is what
            // proves the save comes before the question.
            controller.installSaveHook(this, [&, ok = c.hook == Hook::saves] {
                askedBeforeSave = controller.askDialog() != nullptr;
                ++saves;
                return ok;
            });
        }
        Answer answer;
        controller.open(identity(snare), answer.sink());
        // This tests that the optional is empty, not that the answer was no; the cases that keep
        // the file expect a stored false further down.
        EXPECT_FALSE(answer.value);
        EXPECT_TRUE(controller.asking());
        EXPECT_EQ(saves, c.hook == Hook::none ? 0 : 1);
        EXPECT_FALSE(askedBeforeSave);
        M8ConfirmDialog *dialog = controller.askDialog();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->title(),
                  QStringLiteral("SAMPLE EDITOR HAS KICK.WAV OPEN — OPEN SNARE.WAV INSTEAD?"));
        // Without a hook the message is absent rather than empty, hence the optional in the table.
        EXPECT_EQ(dialog->message(), c.message);
        EXPECT_EQ(dialog->confirmButton()->title(), QStringLiteral("OPEN snare.wav"));
        EXPECT_EQ(dialog->cancelButton()->title(), QStringLiteral("KEEP kick.wav"));
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        if (c.confirm)
            Q_EMIT dialog->confirmed();
        else
            Q_EMIT dialog->cancelled();
        // The answer must be in and asking() cleared as soon as the signal returns; only the
        // dialog itself may linger until drain().
        EXPECT_EQ(answer.value, c.confirm);
        EXPECT_FALSE(controller.asking());
        drain();
        EXPECT_FALSE(controller.askDialog());
        // The open edit stays until the caller presents another.
        EXPECT_TRUE(controller.openFile()->isSameEdit(identity(kick)));
        // The hook captures this round's locals by reference. Removing it and closing the window
        // gives the next case a fresh start.
        controller.removeSaveHook(this);
        controller.closeEditorWindow();
        drain();
    }
}

TEST_F(SampleEditorWindowControllerTest, ARequestDuringTheQuestionIsDropped)
{
    presentLoaded(kick);
    Answer first;
    controller.open(identity(snare), first.sink());
    M8ConfirmDialog *dialog = controller.askDialog();
    ASSERT_TRUE(dialog);
    Answer second;
    // No hat.wav is ever written: the request is turned down on its identity alone, while the
    // first question keeps its dialog.
    controller.open(identity(tree.path(QStringLiteral("hat.wav"))), second.sink());
    EXPECT_EQ(second.value, false);
    EXPECT_EQ(controller.askDialog(), dialog);
    // The open file still only comes forward.
    Answer same;
    controller.open(identity(kick), same.sink());
    EXPECT_EQ(same.value, false);
    Q_EMIT dialog->cancelled();
    EXPECT_EQ(first.value, false);
}

TEST_F(SampleEditorWindowControllerTest, AQuestionThatGoesAwayAnswersNoAndTheNextAsksAgain)
{
    struct Case {
        const char *name;
        // Each way bypasses the confirmed and cancelled signals that the other tests emit, so the
        // answer has to come from the dialog ending.
        std::function<void(M8ConfirmDialog &)> dismiss;
    };
    const Case cases[] = {
        {"closed from its frame", [](M8ConfirmDialog &dialog) { dialog.close(); }},
        {"finished", [](M8ConfirmDialog &dialog) { dialog.done(QDialog::Rejected); }},
        {"destroyed with its window", [](M8ConfirmDialog &dialog) { delete &dialog; }},
    };
    presentLoaded(kick);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Answer answer;
        controller.open(identity(snare), answer.sink());
        ASSERT_TRUE(controller.askDialog());
        c.dismiss(*controller.askDialog());
        drain();
        EXPECT_EQ(answer.value, false);
        EXPECT_FALSE(controller.asking());
        EXPECT_FALSE(controller.askDialog());
    }
    // The editor window closing under the question answers too.
    Answer underClose;
    controller.open(identity(snare), underClose.sink());
    ASSERT_TRUE(controller.askDialog());
    // Deleting the parent widget takes the child dialog with it, so the question ends without any
    // call on the dialog.
    QWidget *carrier = controller.askDialog()->parentWidget();
    ASSERT_TRUE(carrier);
    delete carrier;
    drain();
    EXPECT_EQ(underClose.value, false);
    EXPECT_FALSE(controller.asking());
}

TEST_F(SampleEditorWindowControllerTest, ClosingClearsTheOpenFileAndTheSaveHook)
{
    presentLoaded(kick);
    // Attached after presenting, so the count covers the close alone: one announcement, not one
    // for each thing cleared.
    QSignalSpy announced(&controller, &SampleEditorWindowController::openFileChanged);
    controller.closeEditorWindow();
    drain();
    EXPECT_FALSE(controller.window());
    EXPECT_FALSE(controller.openFile());
    EXPECT_FALSE(controller.hasSaveHook());
    EXPECT_EQ(announced.count(), 1);
    Answer answer;
    controller.open(identity(snare), answer.sink());
    EXPECT_EQ(answer.value, true);
}

TEST_F(SampleEditorWindowControllerTest, AReplacedEditorLeavesTheNewOnesSaveHook)
{
    presentLoaded(kick);
    // Kept as a plain address to compare with, since replacing the editor can destroy the model
    // behind it.
    const void *first = &controller.sheet()->model();
    presentLoaded(snare);
    drain();
    EXPECT_NE(&controller.sheet()->model(), first);
    // The first editor's teardown must not take away the hook its successor has installed.
    // Checking after drain() gives a late teardown the chance to do so.
    EXPECT_TRUE(controller.hasSaveHook());
    EXPECT_TRUE(controller.saveOpenEdit());
    EXPECT_TRUE(controller.openFile()->isSameEdit(identity(snare)));
    EXPECT_EQ(controller.window()->windowTitle(), QStringLiteral("snare.wav"));
}

TEST_F(SampleEditorWindowControllerTest, TheShownVersionStaysInUseUntilTheWindowCloses)
{
    const QString base = tree.mkdir(QStringLiteral("Backups"));
    const QString version = tree.mkdir(QStringLiteral("Backups/M8-1234/backup-2026-01-02-030405"));
    const QString first =
        writeTone(QStringLiteral("Backups/M8-1234/backup-2026-01-02-030405/a.wav"));
    const QString second =
        writeTone(QStringLiteral("Backups/M8-1234/backup-2026-01-02-030405/b.wav"));
    const QString outside = writeTone(QStringLiteral("elsewhere/c.wav"));
    // The registry is asked for the canonical path, so the lookup has to resolve links in the test
    // folder's path as well.
    const auto inUse = [&] {
        return BackupVersionsInUse::shared().snapshot().contains(
            QFileInfo(version).canonicalFilePath());
    };
    // The shared registry may already hold other entries, so sizes are compared with this starting
    // value.
    const qsizetype before = BackupVersionsInUse::shared().snapshot().size();

    presentLoaded(first, base);
    EXPECT_TRUE(inUse());
    presentLoaded(second, base); // replaced: the new claim came first, the old one is gone
    EXPECT_TRUE(inUse());
    // Both files lie in the same version folder, so replacing one with the other still adds a
    // single entry. Were the old claim dropped before the new one was made, the version would be
    // unclaimed for a moment.
    EXPECT_EQ(BackupVersionsInUse::shared().snapshot().size(), before + 1);
    controller.closeEditorWindow();
    drain();
    EXPECT_FALSE(inUse());

    // A file outside the backup base claims nothing, so the size is back at its starting value
    // even with the editor open.
    presentLoaded(outside, base);
    EXPECT_EQ(BackupVersionsInUse::shared().snapshot().size(), before);
}

TEST_F(SampleEditorWindowControllerTest, AnEditorIsShownWithWhatTheShellInstalled)
{
    const QString base = tree.mkdir(QStringLiteral("Backups"));
    const QString version = tree.mkdir(QStringLiteral("Backups/M8-1234/backup-2026-01-02-030405"));
    const QString file =
        writeTone(QStringLiteral("Backups/M8-1234/backup-2026-01-02-030405/a.wav"));
    BackupVersionsInUse registry;
    SampleEditStore edits(tree.mkdir(QStringLiteral("edits")));
    QSettings targetSettings(tree.path(QStringLiteral("targets.ini")), QSettings::IniFormat);
    EffectTargetMemory targets(targetSettings);
    FakeMIDIInputs inputs;
    MIDIHub hub{inputs.factory()};
    // One lambda both installs and clears, so a service added here is also taken back at the end.
    const auto install = [&](bool given) {
        controller.setVersionsInUse(given ? &registry : nullptr);
        controller.setSampleEdits(given ? &edits : nullptr);
        controller.setEffectTargets(given ? &targets : nullptr);
        controller.setMIDIHub(given ? &hub : nullptr);
    };
    // The guard below is declared after the registry, stores and hub, so it runs before they are
    // destroyed and the controller is not left pointing at dead locals.
    install(true);
    // The controller is the tests' shared one: what it was given goes with this test.
    const auto uninstall = qScopeGuard([&] { install(false); });
    const QString canonical = QFileInfo(version).canonicalFilePath();

    presentLoaded(file, base);
    SampleEditorSheet *sheet = controller.sheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->inputs().controller, &controller);
    EXPECT_EQ(sheet->inputs().sampleEdits, &edits);
    EXPECT_EQ(sheet->inputs().effectTargets, &targets);
    EXPECT_EQ(&sheet->controller(), &controller);
    EXPECT_TRUE(hub.isListening());
    EXPECT_TRUE(registry.snapshot().contains(canonical));
    // The claim must go to the installed registry instead of the shared one, not to both.
    EXPECT_FALSE(BackupVersionsInUse::shared().snapshot().contains(canonical));
    controller.closeEditorWindow();
    drain();
    EXPECT_FALSE(registry.snapshot().contains(canonical));
    // Closing the editor must also end its subscription, as the hub is a local of this test.
    EXPECT_EQ(hub.subscriberCount(), 0);
}

} // namespace quillo::test
