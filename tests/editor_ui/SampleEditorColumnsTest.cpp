#include "design/ControlTesting.h"
#include "design/Theme.h"
#include "design/components/M8Fader.h"
#include "design/components/M8FaderReadout.h"
#include "design/components/M8FaderThumb.h"
#include "design/components/M8Knob.h"
#include "design/components/M8LEDButton.h"
#include "design/components/M8LEDToggle.h"
#include "design/components/M8Segmented.h"
#include "editor/SampleEditorPlayback.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/EditorColumnsMath.h"
#include "editor/ui/EditorMeterViews.h"
#include "editor/ui/SampleEditorInputColumn.h"
#include "editor/ui/SampleEditorLevelColumn.h"
#include "editor/ui/SampleEditorLimiterPopover.h"
#include "editor/ui/SampleEditorOutputColumn.h"
#include "editor/ui/SampleEditorSheet.h"
#include "editor/ui/SampleEditorSlicePage.h"
#include "editor/ui/SampleEditorWaveformRow.h"
#include "editor/ui/SampleLimiterPanel.h"
#include "editor/ui/waveform/SampleEditorWaveform.h"
#include "support/PulseServer.h"
#include "support/Wait.h"

#include <QAccessible>
#include <QHelpEvent>
#include <QLineEdit>
#include <QTest>
#include <QToolTip>

#include "EditorUiFixture.h"

#include <iostream>

namespace quillo::test {

namespace {

using Page = SampleEditorSelection::EditorPage;
const QString kMinusSign(QChar(0x2212));

class SampleEditorColumnsTest : public EditorUiFixture
{
protected:
    void SetUp() override
    {
        path = writeTone(QStringLiteral("columns.wav"), 2.0);
        presentLoaded(path);
        sheet = controller.sheet();
        ASSERT_TRUE(sheet);
        vm = &sheet->model();
        row = sheet->waveformRow();
        controller.window()->resize(1100, 760);
        drain();
    }

    // A drag of a fader thumb's cap from where it stands to `toY` on its track.
    static void dragThumb(M8FaderThumb &thumb, double toY, const std::function<void()> &midway = {})
    {
        QWidget &grab = *thumb.grabZone();
        const double capY = thumb.currentLayout().capY;
        const auto at = [&](double y) { return grab.mapFrom(&thumb, QPointF(16, y)); };
        mouse(grab, QEvent::MouseButtonPress, at(capY), Qt::LeftButton, Qt::LeftButton);
        mouse(grab, QEvent::MouseMove, at((capY + toY) / 2), Qt::NoButton, Qt::LeftButton);
        if (midway)
            midway();
        mouse(grab, QEvent::MouseMove, at(toY), Qt::NoButton, Qt::LeftButton);
        mouse(grab, QEvent::MouseButtonRelease, at(toY), Qt::LeftButton, Qt::NoButton);
    }

    static void altClick(QWidget &widget)
    {
        QTest::mouseClick(&widget, Qt::LeftButton, Qt::AltModifier, widget.rect().center());
    }

    static void type(M8FaderReadout &readout, const QString &text)
    {
        readout.startEntry();
        ASSERT_TRUE(readout.isTyping());
        readout.field()->setText(text);
        QTest::keyClick(readout.field(), Qt::Key_Return);
    }

    QString path;
    SampleEditorSheet *sheet = nullptr;
    SampleEditorViewModel *vm = nullptr;
    SampleEditorWaveformRow *row = nullptr;
};

} // namespace

TEST_F(SampleEditorColumnsTest, RowHandsTheWaveformItsInputs)
{
    EXPECT_GE(row->minimumHeight(), SampleEditorWaveformRow::kMinimumHeight);
    EXPECT_EQ(row->inputColumn()->width(), 70);
    EXPECT_EQ(row->levelColumn()->width(), 70);
    EXPECT_EQ(row->outputColumn()->width(), 160);

    // Nothing stored: automatic grid, contrast 0.4; the threshold line on the SLICE page only.
    const WaveformViewInputs &fresh = sheet->waveform()->inputs();
    EXPECT_FALSE(fresh.gridSetting);
    EXPECT_EQ(fresh.gridSwitch, SampleEditorViewModel::GridSwitch::automatic);
    EXPECT_DOUBLE_EQ(fresh.gridContrast, 0.4);
    EXPECT_FALSE(fresh.thresholdDB);
    EXPECT_EQ(fresh.removeTolerance, 6);
    EXPECT_EQ(fresh.magnetTolerance, 8);
    EXPECT_FALSE(fresh.canStage);
    EXPECT_FALSE(fresh.stageSlice(0));

    // The SLICE page's threshold, followed as it changes.
    vm->selection().setPage(Page::slice);
    EXPECT_EQ(sheet->waveform()->inputs().thresholdDB, sheet->slicePage()->thresholdDB());
    sheet->slicePage()->setThreshold(-24);
    EXPECT_EQ(sheet->waveform()->inputs().thresholdDB, -24);
    vm->selection().setPage(Page::trim);
    EXPECT_FALSE(sheet->waveform()->inputs().thresholdDB);

    // Stored settings reach the waveform when the sheet says they changed.
    settingsFile.setValue(SampleEditorViewSettings::kLoopGrid, 3);
    settingsFile.setValue(SampleEditorViewSettings::kGridSwitch, 2);
    settingsFile.setValue(SampleEditorViewSettings::kGridIntensity, 0.75);
    Q_EMIT sheet->gridSettingsChanged();
    const WaveformViewInputs &stored = sheet->waveform()->inputs();
    EXPECT_EQ(stored.gridSetting, EditorViewportMath::GridLevel::half);
    EXPECT_EQ(stored.gridSwitch, SampleEditorViewModel::GridSwitch::off);
    EXPECT_DOUBLE_EQ(stored.gridContrast, 0.75);

    sheet->setSliceMode(SampleSliceMode::add);
    EXPECT_EQ(sheet->waveform()->inputs().sliceMode, SampleSliceMode::add);
}

TEST_F(SampleEditorColumnsTest, InThumbSetsTheSampleInOrTheSliceItsDragBeganOn)
{
    SampleEditorInputColumn &input = *row->inputColumn();
    M8FaderThumb &thumb = *input.thumb();
    SampleEditorGainCaption &caption = *input.caption();
    EXPECT_EQ(caption.targetText(), QStringLiteral("IN"));
    EXPECT_EQ(caption.valueText(), QStringLiteral("+0.0 dB"));
    EXPECT_DOUBLE_EQ(thumb.value(), 0);
    EXPECT_EQ(thumb.accessibilityValue(), QStringLiteral("+0.0 dB"));

    // One drag to a quarter from the top: +12 dB as one undo step.
    std::size_t undos = vm->undoCount();
    const double track = thumb.bounds().height();
    dragThumb(thumb, track / 4);
    EXPECT_NEAR(vm->processing().inputGainDB.value_or(0), 12, 0.15);
    EXPECT_EQ(vm->undoCount(), undos + 1);
    EXPECT_FALSE(input.gainDrag());
    // Past the bottom it stops at −24.
    dragThumb(thumb, track + 80);
    EXPECT_DOUBLE_EQ(vm->processing().inputGainDB.value_or(0), -24);

    // A selected slice becomes the target; one selected during the drag does not redirect it.
    vm->slices().sliceEvenly(4);
    ASSERT_GE(vm->processing().slices.size(), 3U);
    vm->selection().setSelectedSlice(1);
    EXPECT_EQ(caption.targetText(), QStringLiteral("SLICE 2"));
    EXPECT_EQ(caption.targetColour(), m8Palette().warn);
    const double inBefore = *vm->processing().inputGainDB;
    dragThumb(thumb, track / 2 - track / 8, [this] { vm->selection().setSelectedSlice(0); });
    EXPECT_NEAR(vm->processing().slices[1].gainDB, 6, 0.15);
    EXPECT_DOUBLE_EQ(vm->processing().slices[0].gainDB, 0);
    EXPECT_DOUBLE_EQ(*vm->processing().inputGainDB, inBefore);

    // Over the caption a slice's target turns ink0; away, ink2.
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
    QCoreApplication::sendEvent(&caption, &enter);
    caption.hoverAnimation().finish();
    EXPECT_EQ(caption.captionColour(), m8Palette().ink0);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&caption, &leave);
    caption.hoverAnimation().finish();
    EXPECT_EQ(caption.captionColour(), m8Palette().ink2);

    // The caption writes the slice's gain with the minus sign, as every level.
    vm->slices().setSliceGain(0, -2.5);
    EXPECT_EQ(caption.targetText(), QStringLiteral("SLICE 1"));
    EXPECT_EQ(caption.valueText(), QStringLiteral("\u22122.5 dB"));

    // Alt-click resets the slice's gain only; a click on the caption goes back to IN.
    altClick(*thumb.grabZone());
    EXPECT_DOUBLE_EQ(vm->processing().slices[0].gainDB, 0);
    EXPECT_DOUBLE_EQ(*vm->processing().inputGainDB, inBefore);
    QTest::mouseClick(&caption, Qt::LeftButton);
    EXPECT_FALSE(vm->selection().selectedSlice());
    EXPECT_EQ(caption.targetText(), QStringLiteral("IN"));
    QTest::mouseClick(&caption, Qt::LeftButton); // nothing to go back from
    EXPECT_FALSE(vm->selection().selectedSlice());
    // Without a slice Alt-click unsets IN.
    undos = vm->undoCount();
    altClick(*thumb.grabZone());
    EXPECT_FALSE(vm->processing().inputGainDB);
    EXPECT_EQ(vm->undoCount(), undos + 1);
}

TEST_F(SampleEditorColumnsTest, NormalizeTogglesAndAltClickTurnsItOff)
{
    M8LEDToggle &normalize = *row->inputColumn()->normalizeSwitch();
    EXPECT_EQ(normalize.midiID(), QStringLiteral("output.normalize"));
    const std::size_t undos = vm->undoCount();
    QTest::mouseClick(&normalize, Qt::LeftButton, {}, normalize.rect().center());
    EXPECT_TRUE(vm->processing().normalize);
    EXPECT_TRUE(normalize.isOn());
    altClick(normalize);
    EXPECT_FALSE(vm->processing().normalize);
    EXPECT_EQ(vm->undoCount(), undos + 2);
    altClick(normalize); // already off: the recipe stays equal, no step
    EXPECT_EQ(vm->undoCount(), undos + 2);
}

TEST_F(SampleEditorColumnsTest, LevelColumnZoomsTheDrawingOnly)
{
    SampleEditorLevelColumn &level = *row->levelColumn();
    M8FaderThumb &thumb = *level.thumb();
    const SampleProcessing recipe = vm->processing();
    const std::size_t undos = vm->undoCount();
    EXPECT_EQ(level.readout()->text(), QStringLiteral("1.0×"));
    EXPECT_EQ(level.readoutColour(), m8Palette().ink2);

    dragThumb(thumb, -50); // above the top
    EXPECT_DOUBLE_EQ(vm->viewport().displayZoomDB(), 24);
    EXPECT_EQ(level.readout()->text(), QStringLiteral("16×"));
    EXPECT_EQ(level.readoutColour(), m8Palette().ink0);
    EXPECT_EQ(thumb.accessibilityValue(), QStringLiteral("16×"));

    QTest::mouseDClick(thumb.grabZone(), Qt::LeftButton, {}, thumb.grabZone()->rect().center());
    EXPECT_DOUBLE_EQ(vm->viewport().displayZoomDB(), 0);
    vm->viewport().setDisplayZoomDB(-6);
    altClick(*thumb.grabZone());
    EXPECT_DOUBLE_EQ(vm->viewport().displayZoomDB(), 0);
    EXPECT_EQ(vm->processing(), recipe);
    EXPECT_EQ(vm->undoCount(), undos);
}

TEST_F(SampleEditorColumnsTest, OutIsSetByTypingDragWheelAndKeys)
{
    SampleEditorOutputColumn &out = *row->outputColumn();
    M8FaderReadout &readout = *out.readout();
    M8Fader &fader = *out.fader();
    EXPECT_EQ(readout.formattedValue(), QStringLiteral("+0.0 dB"));

    struct Typed {
        QString text;
        double stored;
    };
    std::size_t undos = vm->undoCount();
    for (const Typed &t :
         {Typed{kMinusSign + QStringLiteral("6,54"), -6.5}, Typed{QStringLiteral("30"), 24},
          Typed{QStringLiteral("-100"), -24}, Typed{QStringLiteral("loud"), -24}}) {
        type(readout, t.text);
        EXPECT_DOUBLE_EQ(vm->processing().gainDB, t.stored) << t.text.toStdString();
    }
    EXPECT_EQ(vm->undoCount(), undos + 3); // one step per typed value, none for no number
    vm->mutateProcessing([](SampleProcessing &p) { p.gainDB = -3.5; });
    EXPECT_EQ(readout.formattedValue(), kMinusSign + QStringLiteral("3.5 dB"));

    // A drag to a quarter from the top is +12 dB in one step.
    undos = vm->undoCount();
    dragThumb(fader.thumb(), fader.bounds().height() / 4);
    EXPECT_NEAR(vm->processing().gainDB, 12, 0.15);
    EXPECT_EQ(vm->undoCount(), undos + 1);

    // The wheel and the arrow keys step 0.1 dB, with Shift 1 dB.
    vm->mutateProcessing([](SampleProcessing &p) { p.gainDB = 0; });
    EXPECT_TRUE(wheel(fader, {0, 120}));
    EXPECT_NEAR(vm->processing().gainDB, 0.1, 1e-9);
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::ShiftModifier);
    QCoreApplication::sendEvent(&fader, &up);
    EXPECT_NEAR(vm->processing().gainDB, 1.1, 1e-9);

    // Alt-click returns OUT to 0 dB.
    altClick(*fader.thumb().grabZone());
    EXPECT_DOUBLE_EQ(vm->processing().gainDB, 0);
}

TEST_F(SampleEditorColumnsTest, OutputMeterFollowsTheLimiterAndComp)
{
    SampleLevelMeter &meter = *row->outputColumn()->levelMeter();
    EXPECT_FALSE(meter.inputs().ceilingDB);
    EXPECT_FALSE(meter.inputs().reductionsDB);
    EXPECT_EQ(meter.inputs().reservedLanes, 2);
    vm->mutateProcessing([](SampleProcessing &p) { p.limit = true; });
    EXPECT_DOUBLE_EQ(meter.inputs().ceilingDB.value_or(0), EditorColumns::kDefaultLimiterCeilingDB);
    ASSERT_TRUE(meter.inputs().reductionsDB);
    EXPECT_EQ(meter.inputs().reductionsDB->size(), 1U);
    vm->mutateProcessing([](SampleProcessing &p) { p.compressor = CompressorSettings{}; });
    EXPECT_EQ(meter.inputs().reductionsDB->size(), 2U);
    vm->mutateProcessing([](SampleProcessing &p) {
        p.compressor.reset();
        p.limit = false;
    });
    EXPECT_FALSE(meter.inputs().ceilingDB);
    EXPECT_FALSE(meter.inputs().reductionsDB);

    // A click on the meter clears the output's clip mark.
    vm->playback().setClipCount(3);
    EXPECT_TRUE(meter.inputs().clipped);
    QTest::mouseClick(&meter, Qt::LeftButton, {}, meter.rect().center());
    EXPECT_EQ(vm->playback().clipCount(), 0);
    EXPECT_FALSE(meter.inputs().clipped);
}

TEST_F(SampleEditorColumnsTest, LimitButtonOpensThePopoverBesideIt)
{
    SampleEditorOutputColumn &out = *row->outputColumn();
    M8LEDButton &limit = *out.limitButton();
    SampleEditorLimiterPopover &popover = *row->limiterPopover();
    SampleLimiterPanel &panel = *popover.panel();
    EXPECT_FALSE(popover.isVisible());

    QTest::mouseClick(&limit, Qt::LeftButton, {}, limit.rect().center());
    ASSERT_TRUE(sheet->showLimiter());
    EXPECT_TRUE(popover.isVisible());
    EXPECT_TRUE(limit.isOpen());
    EXPECT_FALSE(limit.isLit());
    EXPECT_EQ(popover.geometry(), sheet->rect());
    const auto expectPlaced = [&] {
        EXPECT_EQ(QPointF(panel.pos()),
                  EditorColumns::limiterPanelOrigin(popover.anchorRect(), QSizeF(panel.size())));
        EXPECT_GE(panel.y(), 8);
    };
    expectPlaced();
    // A fresh recipe shows −0.3 dBFS, 80 ms and CLEAN.
    EXPECT_EQ(panel.ceilingReadout()->formattedValue(), kMinusSign + QStringLiteral("0.3 dBFS"));
    EXPECT_DOUBLE_EQ(panel.releaseKnob()->value(), 80);
    EXPECT_EQ(panel.styleSelector()->selection(), QVariant(int(LimiterStyle::clean)));

    // The panel's switch lights the button; a click on the panel itself keeps it open.
    M8LEDToggle &toggle = *popover.limitToggle();
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, toggle.rect().center());
    EXPECT_TRUE(vm->processing().limit);
    EXPECT_TRUE(limit.isLit());
    QTest::mouseClick(&panel, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_TRUE(sheet->showLimiter());

    // Styles, the typed ceiling (one step) and the release's AUTO end.
    panel.styleSelector()->clickOption(1);
    EXPECT_EQ(vm->processing().limiterStyle, LimiterStyle::punch);
    panel.styleSelector()->clickOption(0);
    EXPECT_FALSE(vm->processing().limiterStyle);
    const std::size_t undos = vm->undoCount();
    type(*panel.ceilingReadout(), QStringLiteral("0"));
    EXPECT_DOUBLE_EQ(vm->processing().limiterCeilingDB.value_or(0), -0.1);
    EXPECT_EQ(vm->undoCount(), undos + 1);
    vm->mutateProcessing([](SampleProcessing &p) { p.limiterReleaseMS = 120; });
    Q_EMIT panel.releaseKnob()->valueProposed(501);
    EXPECT_EQ(vm->processing().limiterAutoRelease, true);
    EXPECT_EQ(vm->processing().limiterReleaseMS, 120);
    EXPECT_EQ(panel.releaseKnob()->value(), 501);
    Q_EMIT panel.releaseKnob()->valueProposed(5);
    EXPECT_EQ(vm->processing().limiterReleaseMS, 10);
    EXPECT_FALSE(vm->processing().limiterAutoRelease);

    // Alt-click on the ceiling fader unsets the ceiling; on the panel's switch it turns the
    // limiter off.
    altClick(*panel.ceilingFader()->thumb().grabZone());
    EXPECT_FALSE(vm->processing().limiterCeilingDB);
    EXPECT_EQ(panel.ceilingReadout()->formattedValue(), kMinusSign + QStringLiteral("0.3 dBFS"));
    altClick(toggle);
    EXPECT_FALSE(vm->processing().limit);

    // Placed again when the window changes size; a click outside closes it.
    controller.window()->resize(1300, 700);
    drain();
    expectPlaced();
    QTest::mouseClick(&popover, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(sheet->showLimiter());
    EXPECT_FALSE(popover.isVisible());
    EXPECT_FALSE(limit.isOpen());

    // Open again; Esc closes it before it does anything else.
    vm->selection().setSelectedSlice(std::nullopt);
    QTest::mouseClick(&limit, Qt::LeftButton, {}, limit.rect().center());
    EXPECT_TRUE(popover.isVisible());
    EXPECT_TRUE(sheet->handleEscape());
    EXPECT_FALSE(popover.isVisible());
    EXPECT_TRUE(controller.window()->isVisible());
}

// Each row of the output readouts shows its own help under the pointer; assistive technology
// hears both rows' help.
TEST_F(SampleEditorColumnsTest, EachReadoutRowShowsItsOwnHelp)
{
    SampleEditorOutputColumn &out = *row->outputColumn();
    SamplePeakReadout &peak = *out.peakReadout();
    SampleLoudnessReadout &loudness = *out.loudnessReadout();
    struct Case {
        QWidget *readout;
        int row;
        QString help;
    };
    const QList<Case> cases = {
        {&peak, 0, SamplePeakReadout::kTruePeakHelp},
        {&peak, 1, QStringLiteral("RMS, left and right: the last 300 ms, dBFS")},
        {&loudness, 0, SampleLoudnessReadout::kLoudnessHelp},
        {&loudness, 1, SampleLoudnessReadout::kDynamicRangeHelp},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.help.toStdString());
        // The middle of the row, by the readout's two equal lines.
        const QPoint at(c.readout->width() / 2, c.readout->height() * (2 * c.row + 1) / 4);
        QHelpEvent event(QEvent::ToolTip, at, c.readout->mapToGlobal(at));
        QCoreApplication::sendEvent(c.readout, &event);
        EXPECT_EQ(QToolTip::text(), c.help);
        QToolTip::hideText();
    }
    for (QWidget *readout : {static_cast<QWidget *>(&peak), static_cast<QWidget *>(&loudness)}) {
        QAccessibleInterface *element = QAccessible::queryAccessibleInterface(readout);
        ASSERT_NE(element, nullptr);
        const QString description = element->text(QAccessible::Description);
        const QList<Case> own = readout == &peak ? cases.mid(0, 2) : cases.mid(2, 2);
        // After the readings, where there are some: a readout has no number, so its value text
        // leads its description.
        const QString help = own[0].help + QLatin1Char('\n') + own[1].help;
        const QString value = element->text(QAccessible::Value);
        EXPECT_EQ(description, value.isEmpty() ? help : value + QStringLiteral(", ") + help);
    }
}

// The sound server comes first, so the editor's engine plays into it.
class SampleEditorColumnsSoundTest : public PulseServerFirst, public SampleEditorColumnsTest
{
};

// The meters and readouts fed by the editor's own playback through a sound server.
TEST_F(SampleEditorColumnsSoundTest, MetersAndReadoutsFollowThePlayback)
{
    if (!server.whyNot().isEmpty()) {
        std::cout << "no sound output, not played: " << server.whyNot().toStdString() << '\n';
        GTEST_SKIP();
    }
    SampleEditorOutputColumn &out = *row->outputColumn();
    SamplePeakReadout &peak = *out.peakReadout();
    SampleLoudnessReadout &loudness = *out.loudnessReadout();
    SampleLevelMeter &meter = *out.levelMeter();
    SampleEditorPlayback &playback = vm->playback();

    // Stopped: no true peak yet, RMS and DR show "–", the meter has no channels.
    EXPECT_EQ(peak.truePeakTexts()[0].text, QStringLiteral("\u2013"));
    EXPECT_EQ(peak.rmsTexts()[0].text, QStringLiteral("\u2013"));
    EXPECT_EQ(loudness.dynamicRangeText().text, QStringLiteral("\u2013"));
    EXPECT_TRUE(meter.inputs().channels.empty());

    // Loud enough to clip, limiter off.
    vm->mutateProcessing([](SampleProcessing &p) { p.gainDB = 24; });
    ASSERT_TRUE(waitUntil([&] { return vm->transport() && vm->transport()->isLive(); }));
    ASSERT_TRUE(vm->play(PlaybackTarget::all()));
    ASSERT_TRUE(waitUntil(
        [&] { return playback.meter().truePeakMaxL.has_value() && playback.clipCount() > 0; }));
    EXPECT_EQ(meter.inputs().channels.size(), 2U);
    EXPECT_TRUE(meter.inputs().clipped);
    EXPECT_EQ(peak.truePeakTexts()[0].tone, EditorColumns::LevelTone::err);
    EXPECT_NE(peak.rmsTexts()[0].text, QStringLiteral("\u2013"));
    ASSERT_TRUE(waitUntil([&] { return playback.meter().integratedLUFS.has_value(); }));
    EXPECT_NE(loudness.loudnessText().text, QStringLiteral("\u2013"));
    QTest::mouseClick(&meter, Qt::LeftButton, {}, meter.rect().center());
    EXPECT_EQ(playback.clipCount(), 0);

    // With the limiter on its panel shows what it takes off.
    vm->mutateProcessing([](SampleProcessing &p) { p.limit = true; });
    sheet->setShowLimiter(true);
    SampleLimiterPanel &panel = *row->limiterPopover()->panel();
    ASSERT_TRUE(waitUntil([&] { return playback.gainReductionDB().value_or(0) > 1; }));
    EXPECT_TRUE(panel.reduction()->text().startsWith(kMinusSign));
    EXPECT_TRUE(panel.bars()->bars().reduction.has_value());

    // A click on TP starts the hold again: the peak held since comes back lower.
    const float held = playback.meter().truePeakMaxL.value_or(0);
    QTest::mouseClick(&peak, Qt::LeftButton, {}, QPoint(4, 2));
    ASSERT_TRUE(waitUntil([&] { return playback.meter().truePeakMaxL.value_or(held) < held - 3; }));

    vm->stop();
    ASSERT_TRUE(waitUntil([&] { return !playback.isPlaying(); }));
    EXPECT_EQ(peak.rmsTexts()[1].text, QStringLiteral("\u2013"));
    EXPECT_TRUE(meter.inputs().channels.empty());
    EXPECT_EQ(panel.reduction()->text(), QStringLiteral("0.0 dB"));
}

} // namespace quillo::test
