/*
 * Checks the sample editor's loop page and the tempo, preview and grid controls around it. Two
 * tests feed tables of values to static text and parsing helpers and to a standalone readout. The
 * others open a sheet on a generated WAV, drive its widgets with mouse clicks or emitted signals,
 * and read the outcome back from the view model, the sheet's pending tempo text, the settings file
 * or recorded sound. Those tests call open() first, because it fills the pointers they work
 * through. A tempo that is turned, typed or tapped stays pending in the sheet until SET LENGTH
 * turns it into a new trim or another action drops it.
 */
#include "editor/ui/SampleEditorLoopPage.h"

#include "design/components/LineText.h"
#include "design/components/M8Badge.h"
#include "design/components/M8Dropdown.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8Knob.h"
#include "design/components/M8KnobDial.h"
#include "design/components/M8LEDToggle.h"
#include "design/components/M8Slider.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/LoopDetectionReadout.h"
#include "editor/ui/SampleEditorGridControls.h"
#include "editor/ui/SampleEditorSheet.h"
#include "editor/ui/SampleEditorSlicePage.h"
#include "editor/ui/SampleEditorTempoControls.h"
#include "editor/ui/SampleEditorTrimPage.h"
#include "support/PulseServer.h"
#include "support/SoundFiles.h"
#include "support/Wait.h"

#include <QLineEdit>
#include <QTest>

#include "EditorUiFixture.h"

#include <sndfile.h>

namespace quillo::test {

namespace {

using namespace std::chrono_literals;
using Page = SampleEditorSelection::EditorPage;
using Source = LoopDetector::Source;

// Base classes are constructed left to right and destroyed in reverse, so PulseServerFirst is set
// up before EditorUiFixture and outlives it. Swapping the two would reverse both orders.
class SampleEditorLoopPageTest : public PulseServerFirst, public EditorUiFixture
{
protected:
    // Returns void because ASSERT_TRUE needs a plain return. A fatal failure leaves this function
    // but not its caller, so tests wrap the call in ASSERT_NO_FATAL_FAILURE; otherwise they would
    // go on with null pointers.
    void open(double seconds, bool silent = false)
    {
        // Holds the name for the silent file; the tone branch replaces it with the path writeTone
        // returns. The silent buffer is interleaved stereo, so one second takes 44100 * 2 = 88200
        // zero samples.
        QString path = tree.path(QStringLiteral("silence.wav"));
        if (silent)
            EXPECT_TRUE(writeSoundFile(
                path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                std::vector<float>(static_cast<std::size_t>(seconds * 44100 * 2), 0.0f)));
        else
            path = writeTone(QStringLiteral("loop.wav"), seconds);
        presentLoaded(path);
        sheet = controller.sheet();
        ASSERT_TRUE(sheet);
        vm = &sheet->model();
        page = sheet->loopPage();
        tempo = page->tempoControls();
        controller.window()->resize(1100, 760);
        vm->selection().setPage(Page::loop);
        drain();
    }

    // Clicks exactly the widget it is given, so for a knob the tests pass its dial() and not the
    // knob around it.
    static void altClick(QWidget *widget)
    {
        QTest::mouseClick(widget, Qt::LeftButton, Qt::AltModifier, widget->rect().center());
    }

    // Seconds, read afresh from the model at each call, so it can be used before and after a trim
    // change.
    double trimLength() const { return vm->processing().trim.upper - vm->processing().trim.lower; }

    // Null until open() has run. The fixture borrows these pointers and deletes none of them.
    SampleEditorSheet *sheet = nullptr;
    SampleEditorViewModel *vm = nullptr;
    SampleEditorLoopPage *page = nullptr;
    SampleEditorTempoControls *tempo = nullptr;
};

} // namespace

TEST(SampleEditorPageTexts, ReadoutsAndLabels)
{
    EXPECT_EQ(SampleEditorSlicePage::sliceCountText(12), QStringLiteral("12 / 128"));
    // Times are printed with three decimals and an en dash between them, so 1.25 becomes 1.250.
    // The flag adds the ping-pong note without changing the times.
    EXPECT_EQ(SampleEditorLoopPage::sampleLoopText({0.5, 1.25}, false),
              QStringLiteral("Loop 0.500\u20131.250 s"));
    EXPECT_EQ(SampleEditorLoopPage::sampleLoopText({0, 2}, true),
              QStringLiteral("Loop 0.000\u20132.000 s · ping-pong plays forward"));
    EXPECT_EQ(SampleEditorPreviewControls::signatureLabel({12, 8}), QStringLiteral("12/8"));

    // Densities arrive as doubles and are cut down, not rounded: 2.9 still reads BEAT, the label
    // of 2, where rounding would give the 1/2 of 3. Values outside the list, here 9 and -1, fall
    // back to AUTO.
    const std::pair<double, const char *> densities[] = {{0, "AUTO"}, {1, "BAR"},  {2.9, "BEAT"},
                                                         {3, "1/2"},  {6, "1/16"}, {8, "1/64"},
                                                         {9, "AUTO"}, {-1, "AUTO"}};
    for (const auto &[value, label] : densities)
        EXPECT_EQ(SampleEditorGridControls::densityLabel(value), QString::fromUtf8(label)) << value;
    using GridSwitch = SampleEditorViewModel::GridSwitch;
    // The stored numbers are a settings format: 0 automatic, 1 on, 2 off. An unknown number such
    // as 7 reads as automatic.
    const std::pair<int, GridSwitch> switches[] = {{0, GridSwitch::automatic},
                                                   {1, GridSwitch::on},
                                                   {2, GridSwitch::off},
                                                   {7, GridSwitch::automatic}};
    for (const auto &[stored, expected] : switches)
        EXPECT_EQ(SampleEditorGridControls::gridSwitch(stored), expected) << stored;

    // A comma counts as the decimal separator, and text that gives no usable tempo yields nullopt
    // instead of zero. The "nan" row matters because Qt's own string-to-double conversion accepts
    // that word as a number.
    const std::pair<const char *, std::optional<double>> tempos[] = {{"120,5", 120.5},
                                                                     {"100.0", 100.0},
                                                                     {"", std::nullopt},
                                                                     {"fast", std::nullopt},
                                                                     {"nan", std::nullopt}};
    for (const auto &[text, expected] : tempos)
        EXPECT_EQ(SampleEditorTempoControls::parseTempo(QString::fromUtf8(text)), expected) << text;
}

TEST(SampleEditorPageTexts, LoopDetectionReadout)
{
    // The bars field is the count currently set, against which the suggestion is compared: a file
    // suggestion of 2 with 2 set reads FROM FILE, while 4 with 2 set names the differing count. A
    // length guess that disagrees gives no text at all, which nullopt stands for.
    struct Case {
        LoopDetector::Result result;
        int bars;
        std::optional<QString> text;
    };
    const Case cases[] = {
        {{LoopDetector::Suggestion{2, 120, Source::file}, {}}, 2, QStringLiteral("FROM FILE")},
        {{LoopDetector::Suggestion{4, 120, Source::file}, {}},
         2,
         QStringLiteral("FILE SAYS 4 BARS")},
        {{LoopDetector::Suggestion{1, 90, Source::name}, {}}, 1, QStringLiteral("FROM NAME")},
        {{LoopDetector::Suggestion{8, 90, Source::name}, {}},
         1,
         QStringLiteral("NAME SAYS 8 BARS")},
        {{LoopDetector::Suggestion{1, 90, Source::length}, {}}, 1, QStringLiteral("LENGTH GUESS")},
        {{LoopDetector::Suggestion{2, 90, Source::length}, {}}, 1, std::nullopt},
        {{{}, LoopDetector::OffGrid{97.25, Source::file}},
         1,
         QStringLiteral("FILE SAYS 97.2 · OFF GRID")},
        {{{}, LoopDetector::OffGrid{100, Source::length}},
         1,
         QStringLiteral("NAME SAYS 100.0 · OFF GRID")},
        {{}, 1, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LoopDetectionReadout::resultText(c.result, c.bars), c.text)
            << c.text.value_or(QStringLiteral("none")).toStdString();

    // The values are the click flag, then lead and tail silence in seconds. Silence of 0.019 s
    // goes unmentioned and 0.02 s is reported, so these rows pin the limit from both sides.
    // Milliseconds come out whole: 0.1234 s reads 123 MS.
    const std::pair<LoopDetector::Seam, const char *> seams[] = {
        {{false, 0.019, 0.019}, "SEAM OK"},
        {{true, 0, 0}, "CLICK AT SEAM"},
        {{false, 0.02, 0}, "LEAD 20 MS"},
        {{true, 0.1234, 0.05}, "CLICK AT SEAM · LEAD 123 MS · TAIL 50 MS"},
    };
    for (const auto &[seam, text] : seams)
        EXPECT_EQ(LoopDetectionReadout::seamText(seam), QString::fromUtf8(text));

    // This widget is never shown, so isVisible() would be false for its children in every case.
    // isHidden() tells whether a child was hidden explicitly, which is what the checks below need.
    LoopDetectionReadout readout;
    readout.setReadout({}, 1, std::nullopt);
    EXPECT_TRUE(readout.resultLabel()->isHidden());
    EXPECT_TRUE(readout.seamBadge()->isHidden());
    readout.setReadout({LoopDetector::Suggestion{1, 120, Source::file}, {}}, 1,
                       LoopDetector::Seam{false, 0.02, 0});
    EXPECT_FALSE(readout.resultLabel()->isHidden());
    // The same seam that yields LEAD 20 MS as text gives the badge its warning tone; 19 ms at both
    // ends leaves it neutral.
    EXPECT_EQ(readout.seamBadge()->tone(), M8Tone::warn);
    readout.setReadout({}, 1, LoopDetector::Seam{false, 0.019, 0.019});
    EXPECT_EQ(readout.seamBadge()->tone(), M8Tone::neutral);
}

TEST_F(SampleEditorLoopPageTest, M8LoopReplacesTheSampleLoopAndLoopsThePreview)
{
    ASSERT_NO_FATAL_FAILURE(open(2));
    EXPECT_TRUE(page->sampleLoopReadout()->isHidden());
    vm->mutateProcessing([](SampleProcessing &p) { p.loopRegion = SampleLoopRegion{0.5, 1.25}; });
    EXPECT_FALSE(page->sampleLoopReadout()->isHidden());
    EXPECT_EQ(page->sampleLoopBadge()->text(), QStringLiteral("Loop 0.500\u20131.250 s"));

    // Clear, and undo brings the region back.
    QTest::mouseClick(page->clearLoopButton(), Qt::LeftButton);
    EXPECT_FALSE(vm->processing().loopRegion);
    EXPECT_TRUE(page->sampleLoopReadout()->isHidden());
    vm->undo();
    EXPECT_TRUE(vm->processing().loopRegion);
    EXPECT_FALSE(page->sampleLoopReadout()->isHidden());

    // Alt-click on the switch while it is off changes nothing.
    const std::size_t undos = vm->undoCount();
    altClick(page->m8LoopSwitch());
    EXPECT_EQ(vm->undoCount(), undos);

    // On: the whole sample loops, the region goes in the same step and the preview loops.
    EXPECT_FALSE(vm->loopPlayback());
    QTest::mouseClick(page->m8LoopSwitch(), Qt::LeftButton);
    EXPECT_TRUE(vm->processing().loopWholeSample);
    EXPECT_FALSE(vm->processing().loopRegion);
    EXPECT_TRUE(page->sampleLoopReadout()->isHidden());
    EXPECT_TRUE(page->m8LoopSwitch()->isOn());
    EXPECT_TRUE(vm->loopPlayback());
    EXPECT_EQ(vm->undoCount(), undos + 1);

    // Off leaves the preview looping.
    QTest::mouseClick(page->m8LoopSwitch(), Qt::LeftButton);
    EXPECT_FALSE(vm->processing().loopWholeSample);
    EXPECT_TRUE(vm->loopPlayback());
}

TEST_F(SampleEditorLoopPageTest, BarsBpmAndSetLength)
{
    ASSERT_NO_FATAL_FAILURE(open(6));
    vm->trim().setTrimRange(0, 4);
    // The fraction is dropped, giving 2 bars. With no tempo pending, the knob shows the one that
    // follows from the trim: 2 bars of 4 beats are 8 beats in 4 s, which is 120 BPM. SET LENGTH
    // stays disabled because there is nothing to apply.
    tempo->setBars(2.7);
    EXPECT_EQ(vm->loopBars(), 2);
    EXPECT_EQ(tempo->bpmKnob()->formatted(tempo->shownTempo()), QStringLiteral("120.0"));
    EXPECT_FALSE(tempo->setLengthButton()->isEnabled());

    // A turned tempo waits; SET LENGTH trims the loop to it from the same start.
    Q_EMIT tempo->bpmKnob()->valueProposed(100);
    EXPECT_EQ(sheet->bpmField(), QStringLiteral("100.0"));
    EXPECT_TRUE(tempo->setLengthButton()->isEnabled());
    // At 100 BPM the 8 beats take 8 * 60 / 100 = 4.8 s, which fits in the 6 s file. The pending
    // text is then cleared, and the knob still shows 100 because that is now the tempo read from
    // the trim.
    QTest::mouseClick(tempo->setLengthButton(), Qt::LeftButton);
    EXPECT_NEAR(vm->processing().trim.lower, 0, 1e-9);
    EXPECT_NEAR(trimLength(), 4.8, 1e-6);
    EXPECT_TRUE(sheet->bpmField().isEmpty());
    EXPECT_DOUBLE_EQ(tempo->shownTempo(), 100.0);

    // A typed tempo is read with a comma too and kept within the knob's range.
    M8Knob &bpm = *tempo->bpmKnob();
    // The editor field is looked up after beginTyping() on each call, since it has to be visible
    // by then. The ASSERT leaves just this lambda, so after a failure the test carries on to the
    // next check.
    const auto type = [&bpm](const QString &text) {
        bpm.beginTyping();
        QLineEdit *field = bpm.findChild<QLineEdit *>();
        ASSERT_TRUE(field && field->isVisible());
        field->setText(text);
        bpm.commitTyped();
    };
    type(QStringLiteral("133,4"));
    EXPECT_EQ(sheet->bpmField(), QStringLiteral("133.4"));
    // Above the range, so 400.0 becomes the pending tempo; the entry is not refused.
    type(QStringLiteral("500"));
    EXPECT_EQ(sheet->bpmField(), QStringLiteral("400.0"));

    // 6/8, one bar, a typed "90,0": two seconds.
    vm->setTimeSignature({6, 8});
    tempo->setBars(1);
    sheet->setBPMField(QStringLiteral("90,0"));
    // The tempo counts quarter notes even in 6/8: six eighths are three quarters, and 3 * 60 / 90
    // = 2 s. Counting eighths would give 4 s.
    tempo->setLengthFromTempo();
    EXPECT_NEAR(trimLength(), 2.0, 1e-6);

    // Past the file's end the loop comes out shorter; a start at the end changes nothing.
    vm->trim().setTrimRange(5, 6);
    sheet->setBPMField(QStringLiteral("30"));
    // One 6/8 bar at 30 BPM lasts 3 * 2 = 6 s and would run from 5 to 11. The end is held at the
    // file's 6 s, and the pending tempo is cleared even though the full length was not reached.
    tempo->setLengthFromTempo();
    EXPECT_NEAR(vm->processing().trim.upper, 6, 1e-6);
    EXPECT_TRUE(sheet->bpmField().isEmpty());

    // A changed BARS drops the pending tempo; Alt-click on BARS goes back to what is read.
    sheet->setBPMField(QStringLiteral("140.0"));
    tempo->setBars(3);
    EXPECT_TRUE(sheet->bpmField().isEmpty());
    altClick(&tempo->barsKnob()->dial());
    // The expected count is taken from the detector's own suggestion, not fixed here; where
    // nothing fits, BARS goes back to 1.
    const LoopDetector::Result read = vm->loopSuggestion();
    EXPECT_EQ(vm->loopBars(), read.fits ? read.fits->bars : 1);
    sheet->setBPMField(QStringLiteral("140.0"));
    altClick(&tempo->bpmKnob()->dial());
    EXPECT_TRUE(sheet->bpmField().isEmpty());
}

TEST_F(SampleEditorLoopPageTest, TapTempoOnTheSteadyClock)
{
    ASSERT_NO_FATAL_FAILURE(open(2));
    // A tempo is already pending, so the check after the first tap can tell "left alone" from
    // "cleared".
    sheet->setBPMField(QStringLiteral("99.0"));
    const auto tap = [&] { QTest::mouseClick(tempo->tapButton(), Qt::LeftButton); };

    tap();
    EXPECT_EQ(tempo->tapButton()->title(), QStringLiteral("TAP"));
    EXPECT_EQ(sheet->bpmField(), QStringLiteral("99.0")) << "the first tap leaves the tempo";
    // The test moves the clock by hand, so intervals are exact and no real time passes: 500 ms
    // between taps is 60 / 0.5 = 120 BPM.
    clock.advance(500ms);
    tap();
    EXPECT_EQ(tempo->tapButton()->title(), QStringLiteral("TAP 120.0"));
    EXPECT_EQ(sheet->bpmField(), QStringLiteral("120.0"));
    EXPECT_TRUE(tempo->setLengthButton()->isEnabled());
    // Now 1.5 s after the last tap, short of the 2 s at which the title resets; the next 500 ms
    // reach it.
    clock.advance(1500ms);
    EXPECT_EQ(tempo->tapButton()->title(), QStringLiteral("TAP 120.0"));
    clock.advance(500ms);
    EXPECT_EQ(tempo->tapButton()->title(), QStringLiteral("TAP")) << "2 s after the last tap";
    EXPECT_EQ(sheet->bpmField(), QStringLiteral("120.0")) << "the tempo stays pending";

    // 2.5 s later a new run starts; then ten taps, the first interval odd: the last 8 count.
    clock.advance(2500ms);
    tap();
    // The tap after the pause has no earlier tap to measure from, so there is no tempo yet.
    EXPECT_FALSE(tempo->tapBPM());
    // Together with the first 500 ms in the loop this makes an 800 ms interval, followed by eight
    // of 500 ms. Averaged over all nine the result would be about 533 ms, or 112.5 BPM; 120.0
    // shows that the oldest taps have dropped out.
    clock.advance(300ms);
    for (int i = 0; i < 9; ++i) {
        clock.advance(500ms);
        tap();
    }
    EXPECT_EQ(sheet->bpmField(), QStringLiteral("120.0"));

    // Fast taps are kept whatever the knob's range.
    clock.advance(3s);
    tap();
    clock.advance(100ms);
    tap();
    EXPECT_EQ(sheet->bpmField(), QStringLiteral("600.0"));
}

TEST_F(SampleEditorLoopPageTest, PreviewControlsActWithM8Loop)
{
    ASSERT_NO_FATAL_FAILURE(open(2));
    SampleEditorPreviewControls &preview = *page->previewControls();
    // Signature, click and volume wait for M8 LOOP, while the grid knob works without it.
    EXPECT_FALSE(preview.signatureColumn()->isEnabled());
    EXPECT_FALSE(preview.clickSwitch()->isEnabled());
    EXPECT_FALSE(preview.volumeKnob()->isEnabled());
    EXPECT_TRUE(preview.gridKnob()->isEnabled());

    vm->setLoopWholeSample(true);
    EXPECT_TRUE(preview.signatureColumn()->isEnabled());
    EXPECT_TRUE(preview.volumeKnob()->isEnabled());
    QTest::mouseClick(preview.clickSwitch(), Qt::LeftButton);
    EXPECT_TRUE(vm->metronome());
    // Fatal, because the next line dereferences the click track.
    ASSERT_TRUE(vm->clickTrack());
    EXPECT_TRUE(vm->clickTrack()->enabled);

    // Emitting the signal stands in for picking an entry from the open list; index 4 is 6/8. The
    // running click track has to follow the change, with 6 beats per bar.
    Q_EMIT preview.signatureDropdown()->selectionPicked(4);
    EXPECT_EQ(vm->timeSignature(), (TimeSignature{6, 8}));
    EXPECT_EQ(vm->clickTrack()->beatsPerBar, 6);

    // One proposed value has to reach both the stored view settings and the model, which keeps it
    // as a float. The Alt-click further down brings back the default of 0.5.
    Q_EMIT preview.volumeKnob()->valueProposed(0.25);
    EXPECT_DOUBLE_EQ(sheet->viewSettings().clickVolume(), 0.25);
    EXPECT_FLOAT_EQ(vm->clickVolume(), 0.25f);
    EXPECT_EQ(preview.volumeKnob()->formatted(0.05), QStringLiteral("5%"));
    altClick(&preview.volumeKnob()->dial());
    EXPECT_DOUBLE_EQ(sheet->viewSettings().clickVolume(), 0.5);

    // Cut down to 5 before it is stored, and 5 reads as 1/8. The check goes to the settings file
    // itself, so a value kept just in the knob would fail.
    preview.setGridDensity(5.9);
    EXPECT_EQ(settingsFile.value(SampleEditorViewSettings::kLoopGrid).toInt(), 5);
    EXPECT_EQ(preview.gridKnob()->formatted(preview.gridKnob()->value()), QStringLiteral("1/8"));
    altClick(&preview.gridKnob()->dial());
    EXPECT_EQ(sheet->viewSettings().loopGridSetting(), 0);
}

TEST_F(SampleEditorLoopPageTest, MetronomeIsHeardAtItsVolumeOnlyWithClickAndM8Loop)
{
    if (!server.whyNot().isEmpty())
        GTEST_SKIP() << "no sound output for the test: " << server.whyNot().toStdString();
    ASSERT_NO_FATAL_FAILURE(open(1, true)); // silence: whatever sounds is the click
    // The transport may not exist yet, so the condition tests the pointer before asking whether it
    // is live.
    ASSERT_TRUE(waitUntil([&] { return vm->transport() && vm->transport()->isLive(); }));
    SampleEditorPreviewControls &preview = *page->previewControls();
    QTest::mouseClick(page->m8LoopSwitch(), Qt::LeftButton);
    QTest::mouseClick(preview.clickSwitch(), Qt::LeftButton);
    ASSERT_TRUE(vm->metronome());

    // Whether a recording ends in a longer silence than the running preview leaves between two
    // clicks (at most its one-second loop: a click sounds at every loop start).
    const auto endsInSilence = [](const std::vector<float> &recorded) {
        // Walks back from the end over the left channel, two samples at a time, until one exceeds
        // 0.01, and counts silent frames. The at >= 2 test comes first to keep the index from
        // wrapping on an empty recording, which counts as zero frames and so makes the caller wait
        // on.
        int silent = 0;
        for (std::size_t at = recorded.size(); at >= 2 && std::fabs(recorded[at - 2]) <= 0.01f;
             at -= 2)
            ++silent;
        return silent > PulseServer::recordRate;
    };
    // Two seconds of the looping preview as the server recorded them (a loaded machine may take
    // longer to record them), and on until the run's end is heard: what the stream held when
    // it stopped still plays, and would otherwise open the next run's recording at the old
    // settings. The click's level on the left channel.
    const auto listen = [&] {
        // Recording starts before playback so that the first click is captured, and ends only
        // after the silence that follows stop(). Other orders would cut sound off or let it leak
        // into the next run.
        EXPECT_TRUE(server.startRecording());
        EXPECT_TRUE(vm->play(PlaybackTarget::all()));
        constexpr std::size_t kTwoSeconds = 2 * 2 * PulseServer::recordRate; // stereo samples
        EXPECT_TRUE(waitUntil([&] { return server.recorded().size() >= kTwoSeconds; }));
        vm->stop();
        EXPECT_TRUE(waitUntil([&] { return endsInSilence(server.recorded()); }));
        return toneFacts(server.stopRecording(), 2, 0, PulseServer::recordRate, 0.01f);
    };
    const ToneFacts loud = listen();
    EXPECT_GT(loud.soundingFrames, 0) << "the click is heard";
    // The volume is changed between runs, and the result is compared as a ratio to the first run,
    // so the test depends on no absolute level.
    Q_EMIT preview.volumeKnob()->valueProposed(0.1);
    const ToneFacts soft = listen();
    EXPECT_GT(soft.soundingFrames, 0);
    EXPECT_LT(soft.rms, loud.rms * 0.5) << "quieter at 10 %";

    // A few frames of the last run's tail may still reach a loaded server: far less than a click.
    const qint64 tail = loud.soundingFrames / 10;
    // The switches are tested one at a time: first click off with M8 LOOP on, then click on with
    // M8 LOOP off. In the second case the preview itself keeps looping, so listen() still gets its
    // two seconds.
    QTest::mouseClick(preview.clickSwitch(), Qt::LeftButton);
    EXPECT_LT(listen().soundingFrames, tail) << "Click off: silence";
    QTest::mouseClick(preview.clickSwitch(), Qt::LeftButton);
    QTest::mouseClick(page->m8LoopSwitch(), Qt::LeftButton);
    EXPECT_LT(listen().soundingFrames, tail) << "without M8 LOOP there is no click";
}

TEST_F(SampleEditorLoopPageTest, GridRowStoresItsSettingsAndShowsTheGrid)
{
    ASSERT_NO_FATAL_FAILURE(open(2));
    SampleEditorGridControls &grid = *sheet->trimPage()->gridControls();
    EXPECT_EQ(grid.contrastReadout()->text(), QStringLiteral("40%"));
    EXPECT_EQ(grid.densityDropdown()->selectedLabel(), QStringLiteral("AUTO"));

    // AUTO with M8 LOOP on: BARS and SIG over the trim make a grid.
    vm->setLoopWholeSample(true);
    // The toggle shows whether there is a grid, not the stored number: it is on here while the
    // setting is still automatic. Clicking therefore stores an explicit 2 for off, then 1 for on,
    // and Alt-click returns to 0.
    EXPECT_TRUE(grid.gridSwitchToggle()->isOn());
    EXPECT_EQ(grid.densityDropdown()->toolTip(), SampleEditorGridControls::kDensityHelp);
    QTest::mouseClick(grid.gridSwitchToggle(), Qt::LeftButton);
    EXPECT_EQ(settingsFile.value(SampleEditorViewSettings::kGridSwitch).toInt(), 2);
    EXPECT_FALSE(grid.gridSwitchToggle()->isOn());
    // With the grid off, the contrast slider's tooltip gives way to the no-grid hint.
    EXPECT_EQ(grid.contrastSlider()->toolTip(), SampleEditorGridControls::kNoGridHint);
    QTest::mouseClick(grid.gridSwitchToggle(), Qt::LeftButton);
    EXPECT_EQ(settingsFile.value(SampleEditorViewSettings::kGridSwitch).toInt(), 1);
    EXPECT_TRUE(grid.gridSwitchToggle()->isOn());
    altClick(grid.gridSwitchToggle());
    EXPECT_EQ(settingsFile.value(SampleEditorViewSettings::kGridSwitch).toInt(), 0);

    // The proposed value is not stored as it comes: 0.07 ends up as 0.05, and the readout agrees
    // with 5%. The reset goes back to 0.4, the 40% seen at the start.
    Q_EMIT grid.contrastSlider()->valueProposed(0.07);
    EXPECT_DOUBLE_EQ(settingsFile.value(SampleEditorViewSettings::kGridIntensity).toDouble(), 0.05);
    EXPECT_EQ(grid.contrastReadout()->text(), QStringLiteral("5%"));
    Q_EMIT grid.contrastSlider()->resetRequested();
    EXPECT_DOUBLE_EQ(sheet->viewSettings().gridContrast(), 0.4);

    // The choice is made on the trim page but stored under the same key as the loop page's grid
    // knob, which has to follow at once.
    Q_EMIT grid.densityDropdown()->selectionPicked(5);
    EXPECT_EQ(settingsFile.value(SampleEditorViewSettings::kLoopGrid).toInt(), 5);
    EXPECT_EQ(page->previewControls()->gridKnob()->value(), 5) << "one setting, two controls";
}

} // namespace quillo::test
