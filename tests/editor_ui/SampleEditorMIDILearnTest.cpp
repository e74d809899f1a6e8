#include "editor/ui/SampleEditorMIDILearn.h"

#include "design/M8LearnDimming.h"
#include "design/M8MIDILearnControls.h"
#include "design/components/M8IconButton.h"
#include "design/components/M8KeyButton.h"
#include "design/components/M8Knob.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/SampleEditorKeyboard.h"
#include "editor/ui/SampleEditorPageBar.h"
#include "editor/ui/SampleEditorSheet.h"
#include "editor/ui/SampleEditorTrimPage.h"
#include "keys/KeyEvents.h"
#include "midi/MIDIHub.h"
#include "midi/MIDIMappingStore.h"
#include "midi/MIDIPanel.h"
#include "midi/ui/MIDIWindow.h"
#include "support/FakeMIDIInput.h"
#include "support/JackServer.h"
#include "support/VirtualMIDIController.h"
#include "support/Wait.h"

#include <QKeyEvent>
#include <QScopeGuard>
#include <QTest>

#include "EditorUiFixture.h"

namespace quillo::test {
namespace {

constexpr const char *kLearnKeys = "DEL FORGETS · ESC ENDS";

// The real sheet, router and store over a hub whose input the test plays.
class EditorMIDILearnTest : public EditorUiFixture
{
protected:
    void open(MIDIHub &hub)
    {
        const QString path = writeTone(QStringLiteral("tone.wav"), 2.0);
        SampleEditorPresentation made = presentation(path);
        made.midiHub = &hub;
        made.midiStore = &store;
        sheet = presentLoaded(made);
        ASSERT_TRUE(sheet);
        sheet->midiLearn().midi().environment.appIsActive = [] { return true; };
        sheet->midiLearn().midi().environment.clock = &clock; // the idle end of a turn
    }

    void send(quint8 status, quint8 data1, quint8 data2)
    {
        inputs.callbacks.deliver(MIDIMessage{status, data1, data2}, 1);
        drain();
    }

    void TearDown() override
    {
        // Before the hub goes.
        controller.closeEditorWindow();
        drain();
    }

    void key(quint32 xkbCode)
    {
        QKeyEvent event = keyPress(xkbCode);
        sheet->keyboard().handleKeyDownEvent(event);
        drain();
    }

    M8Knob *fadeIn() const { return sheet->trimPage()->fadeTimeKnob(FadeZone::fadeIn); }
    M8Knob *curve() const { return sheet->trimPage()->fadeCurveKnob(FadeZone::fadeIn); }
    const SampleProcessing &recipe() const { return sheet->model().processing(); }

    FakeMIDIInputs inputs;
    MIDIHub fakeHub{inputs.factory()};
    MIDIMappingStore store{settingsFile};
    SampleEditorSheet *sheet = nullptr;
};

TEST_F(EditorMIDILearnTest, LearnBindPlayForgetAndEnd)
{
    open(fakeHub);
    inputs.names = {QStringLiteral("Knobs")};
    const QString fadeID = QStringLiteral("trim.fadeIn.time");
    const QString curveID = QStringLiteral("trim.fadeIn.curve");

    // MIDI LEARN: the strip says what to do, the MIDI window opens.
    QTest::mouseClick(sheet->pageBar()->learnButton(), Qt::LeftButton);
    drain();
    ASSERT_TRUE(sheet->midiLearn().learning());
    EXPECT_TRUE(sheet->pageBar()->learnButton()->isOn());
    EXPECT_FALSE(sheet->midiLearn().learnStrip()->isHidden());
    EXPECT_EQ(sheet->midiLearn().learnStrip()->text(),
              QStringLiteral("MIDI LEARN — CLICK A KNOB, A SWITCH OR AN ACTION, THEN MOVE A "
                             "CONTROL · ") +
                  QString::fromUtf8(kLearnKeys));
    EXPECT_TRUE(sheet->midiLearn().midiWindow()->isOpen());

    // Fade in clicked: selected and outlined; what has no id is dimmed and deaf.
    QTest::mouseClick(fadeIn(), Qt::LeftButton, {}, fadeIn()->rect().center());
    drain();
    EXPECT_EQ(sheet->midiLearn().midi().selected(), fadeID);
    EXPECT_EQ(fadeIn()->role(), M8MIDILearnContext::Role::selected);
    EXPECT_EQ(sheet->trimPage()->fadeTimeKnob(FadeZone::fadeOut)->role(),
              M8MIDILearnContext::Role::mappable);
    QWidget *trimKeys = sheet->trimPage()->trimStartKey()->parentWidget();
    ASSERT_TRUE(M8LearnDimming::find(trimKeys));
    EXPECT_TRUE(M8LearnDimming::find(trimKeys)->isDimmed());
    EXPECT_TRUE(trimKeys->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(M8LearnDimming::opacity(sheet->trimPage()->trimStartKey()),
              M8LearnDimming::find(trimKeys)->amount());
    EXPECT_EQ(sheet->midiLearn().learnStrip()->text(),
              QStringLiteral("Fade in: MOVE A CONTROL… · ") + QString::fromUtf8(kLearnKeys));

    // A CC binds it.
    send(0xB0, 20, 64);
    ASSERT_TRUE(store.binding(fadeID));
    EXPECT_EQ(sheet->midiLearn().learnStrip()->text(),
              QStringLiteral("Fade in ← CC 20 · CH 1 · CLICK ANOTHER · ") +
                  QString::fromUtf8(kLearnKeys));

    // A note for "Zoom in"; a CC pressed and let go for LIMIT is a button.
    sheet->midiLearn().selectLearnTarget(QStringLiteral("action.editor.zoomIn"));
    EXPECT_EQ(sheet->midiLearn().learnStrip()->text(),
              QStringLiteral("Zoom in: PRESS A BUTTON… · ") + QString::fromUtf8(kLearnKeys));
    send(0x90, 60, 100);
    send(0x80, 60, 0);
    ASSERT_TRUE(store.binding(QStringLiteral("action.editor.zoomIn")));
    EXPECT_TRUE(sheet->midiLearn().learnStrip()->text().startsWith(
        QStringLiteral("Zoom in ← NOTE 60 · CH 1 · CLICK")));
    sheet->midiLearn().selectLearnTarget(QStringLiteral("output.limit"));
    send(0xB0, 30, 127);
    send(0xB0, 30, 0);
    EXPECT_TRUE(sheet->midiLearn().learnStrip()->text().contains(
        QStringLiteral(" (BUTTON) · CLICK ANOTHER")));

    // Delete forgets the selected control's binding; selecting a bound one shows its source.
    sheet->midiLearn().selectLearnTarget(QStringLiteral("trim.fadeOut.curve"));
    send(0xB0, 21, 10);
    ASSERT_TRUE(store.binding(QStringLiteral("trim.fadeOut.curve")));
    sheet->midiLearn().selectLearnTarget(QStringLiteral("trim.fadeOut.curve"));
    EXPECT_TRUE(
        sheet->midiLearn().learnStrip()->text().contains(QStringLiteral(" · NOW CC 21 · CH 1 · ")));
    key(xkb::backspace);
    EXPECT_FALSE(store.binding(QStringLiteral("trim.fadeOut.curve")));

    // Esc ends learning; the window stays; the knob shows its source.
    key(xkb::escape);
    EXPECT_FALSE(sheet->midiLearn().learning());
    EXPECT_FALSE(sheet->pageBar()->learnButton()->isOn());
    EXPECT_TRUE(sheet->midiLearn().learnStrip()->isHidden());
    EXPECT_TRUE(sheet->midiLearn().midiWindow()->isOpen());
    EXPECT_FALSE(M8LearnDimming::find(trimKeys)->isDimmed());
    EXPECT_EQ(fadeIn()->bindingText(), QStringLiteral("CC 20 · CH 1"));

    // A bound absolute CC away from the curve shows a ghost until it picks the curve up; the
    // turn is one undo step.
    sheet->midiLearn().setLearning(true);
    sheet->midiLearn().selectLearnTarget(curveID);
    send(0xB0, 22, 64);
    ASSERT_TRUE(store.binding(curveID));
    sheet->midiLearn().setLearning(false);
    send(0xB0, 22, 100);
    EXPECT_EQ(recipe().fadeInCurve, 0.0);
    EXPECT_TRUE(sheet->midiLearn().midi().ghosts().contains(curveID));
    EXPECT_TRUE(curve()->ghost().has_value());
    const std::size_t undoBefore = sheet->model().undoCount();
    send(0xB0, 22, 64);
    send(0xB0, 22, 96);
    send(0xB0, 22, 127);
    EXPECT_EQ(recipe().fadeInCurve, 1.0);
    EXPECT_FALSE(sheet->midiLearn().midi().ghosts().contains(curveID));
    EXPECT_FALSE(curve()->ghost().has_value());
    // The turn ends after the idle time.
    clock.advance(sheet->midiLearn().midi().environment.idle);
    drain();
    EXPECT_EQ(sheet->model().undoCount(), undoBefore + 1);
    // Undo lets go of the curve: the knob picks it up again.
    EXPECT_TRUE(sheet->midiLearn().midi().pickups().contains(curveID));
    QTest::mouseClick(sheet->pageBar()->undoButton(), Qt::LeftButton);
    EXPECT_EQ(recipe().fadeInCurve, 0.0);
    EXPECT_FALSE(sheet->midiLearn().midi().pickups().value(curveID).lastApplied.has_value());

    // The bound button runs "Zoom in".
    const double zoom = sheet->model().viewport().zoom();
    send(0x90, 60, 100);
    send(0x80, 60, 0);
    EXPECT_GT(sheet->model().viewport().zoom(), zoom);

    // Gone with the editor: a bound knob reaches nothing.
    controller.closeEditorWindow();
    drain();
    send(0xB0, 20, 127);
}

TEST_F(EditorMIDILearnTest, AControllerOverJackIsLearnedAndMovesTheCurve)
{
    JackServer jack;
    if (!jack.whyNot().isEmpty())
        GTEST_SKIP() << jack.whyNot().toStdString();
    MIDIHub jackHub([](MIDIInputBackend::Callbacks callbacks) {
        return makeRtMidiInput(std::move(callbacks), MIDIInputApi::jack);
    });
    // The editor goes before its hub.
    const auto closeFirst = qScopeGuard([this] {
        controller.closeEditorWindow();
        drain();
    });
    open(jackHub);
    VirtualMIDIController knobs(jackHub, MIDIInputApi::jack, &jack);
    ASSERT_TRUE(knobs.connect());

    sheet->midiLearn().setLearning(true);
    sheet->midiLearn().selectLearnTarget(QStringLiteral("trim.fadeIn.curve"));
    knobs.send({0xB0, 7, 64});
    ASSERT_TRUE(
        waitUntil([&] { return store.binding(QStringLiteral("trim.fadeIn.curve")).has_value(); }));
    sheet->midiLearn().setLearning(false);
    // From the middle (0) up to the top: picked up on the way, then at 1. The first move shows
    // the ghost before the rest is sent, and each move has gone through the router before the
    // next is sent, so a loaded machine cannot merge one with the crossing.
    knobs.send({0xB0, 7, 60});
    ASSERT_TRUE(waitUntil([&] {
        return sheet->midiLearn().midi().ghosts().contains(QStringLiteral("trim.fadeIn.curve"));
    }));
    for (int value = 68; value <= 127; value += 8)
        ASSERT_TRUE(knobs.play({0xB0, 7, static_cast<unsigned char>(value)})) << value;
    knobs.send({0xB0, 7, 127});
    EXPECT_TRUE(waitUntil([&] { return sheet->model().processing().fadeInCurve == 1.0; }));
}

} // namespace
} // namespace quillo::test
