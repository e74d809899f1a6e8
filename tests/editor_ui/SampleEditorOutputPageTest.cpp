/*
 * Drives the editor's output page through its own widgets and checks what each gesture leaves in
 * the recipe, which the tests read from the view model's processing(). The fixture opens a
 * two-second tone, switches to the output page and keeps pointers to its cards, so a test starts
 * with the compressor, tape and limiter off. Turns, clicks and Alt-clicks go in at the widgets;
 * the tests then compare stored values, printed text and enabled state, since a neutral setting is
 * often stored as unset while its knob still shows a number. Two tests go past the recipe: one
 * compares the bytes of exported files, the other records what a sound server plays.
 */
#include "editor/ui/SampleEditorOutputPage.h"

#include "design/components/LineText.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8Knob.h"
#include "design/components/M8KnobDial.h"
#include "design/components/M8LEDToggle.h"
#include "design/components/M8ModuleCard.h"
#include "design/components/M8ModuleRack.h"
#include "design/components/M8Segmented.h"
#include "editor/SampleEditorPlayback.h"
#include "editor/SampleEditorTransports.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/SampleExportController.h"
#include "editor/ui/OutputPageRules.h"
#include "editor/ui/SampleEditorCompCard.h"
#include "editor/ui/SampleEditorFooter.h"
#include "editor/ui/SampleEditorLimitCard.h"
#include "editor/ui/SampleEditorOutputMeters.h"
#include "editor/ui/SampleEditorSheet.h"
#include "editor/ui/SampleEditorTapeCard.h"
#include "support/PulseServer.h"
#include "support/Wait.h"

#include <QFile>
#include <QTest>

#include "EditorUiFixture.h"

#include <cmath>
#include <iostream>
#include <limits>

namespace quillo::test {

namespace {

using Page = SampleEditorSelection::EditorPage;
// The knobs print negative numbers with U+2212, not the ASCII hyphen, so every expected negative
// readout is built from this string.
const QString kOutputMinus = QString(QChar(0x2212));

// Runs the knob's own formatter on its current value, so a test sees the words on the dial (AUTO,
// OFF, 4:1) and not just the number behind them.
QString readout(const M8Knob *knob)
{
    return knob->formatted(knob->value());
}

// Emits the knob's proposal signal directly instead of dragging. A disabled widget can still emit,
// which lets the tests prove that a turn on a switched-off card is ignored, and values outside the
// range reach the clamping code.
void turn(M8Knob *knob, double value)
{
    Q_EMIT knob->valueProposed(value);
}

// A click on a switch, as the pointer gives it.
void flip(M8LEDToggle *toggle)
{
    // Aims at the centre of the switch's hit rectangle, which need not be the centre of the
    // widget.
    QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->hitRect().center().toPoint());
}

// Alt-click is the reset gesture. The dial inside the knob receives it, so the event goes there
// and not to the knob around it.
void altClick(M8Knob *knob)
{
    QTest::mouseClick(&knob->dial(), Qt::LeftButton, Qt::AltModifier, knob->dial().rect().center());
}

// Opens one tone on the output page for each test. The pointers below are borrowed from the open
// editor, so a test that closes the window has to fetch what it uses again, as the dither export
// test does.
class SampleEditorOutputPageTest : public EditorUiFixture
{
protected:
    void SetUp() override
    {
        // Exactly two seconds: the tape test relies on a loop of the whole file being just long
        // enough for the wow.
        path = writeTone(QStringLiteral("output.wav"), 2.0);
        presentLoaded(path);
        sheet = controller.sheet();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use the
        // pointers without checking them.
        ASSERT_TRUE(sheet);
        vm = &sheet->model();
        controller.window()->resize(1100, 760);
        // The page is chosen and pending events are handled before the cards are picked up, so
        // each test starts from a settled layout.
        vm->selection().setPage(Page::output);
        drain();
        page = sheet->outputPage();
        comp = page->compCard();
        tape = page->tapeCard();
        limit = page->limitCard();
    }

    QString path;
    SampleEditorSheet *sheet = nullptr;
    SampleEditorViewModel *vm = nullptr;
    SampleEditorOutputPage *page = nullptr;
    SampleEditorCompCard *comp = nullptr;
    SampleEditorTapeCard *tape = nullptr;
    SampleEditorLimitCard *limit = nullptr;
};

} // namespace

TEST_F(SampleEditorOutputPageTest, RackCardsOutGainAndDither)
{
    // The order matters as well as the names: the list is compared with the rack's modules from
    // first to last. The cast relies on every module in this rack being a card.
    QStringList titles;
    for (QWidget *module : page->rack()->modules())
        titles << static_cast<M8ModuleCard *>(module)->title();
    EXPECT_EQ(titles,
              (QStringList{QStringLiteral("Comp"), QStringLiteral("Tape"), QStringLiteral("Out"),
                           QStringLiteral("Limiter"), QStringLiteral("Dither")}));
    // Out is checked to have no switch of its own, unlike the Comp, Tape and Limiter cards, whose
    // switches the tests below use.
    EXPECT_FALSE(page->outCard()->switchWidget());
    EXPECT_TRUE(page->isVisibleTo(sheet));

    // Gain: clamped, signed, true minus; Alt-click is one undoable step back to 0.
    M8Knob *gain = page->outGainKnob();
    EXPECT_EQ(readout(gain), QStringLiteral("+0.0"));
    turn(gain, -3.5);
    EXPECT_EQ(vm->processing().gainDB, -3.5);
    EXPECT_EQ(readout(gain), kOutputMinus + QStringLiteral("3.5"));
    // 40 is beyond the range, so the recipe gets the upper limit of 24.
    turn(gain, 40);
    EXPECT_EQ(vm->processing().gainDB, 24);
    // Counted after the turns, so only the Alt-click can add to it. The undo further down must
    // then bring back 24, the clamped value, and not the 40 that was asked for.
    const std::size_t undos = vm->undoCount();
    altClick(gain);
    EXPECT_EQ(vm->processing().gainDB, 0);
    EXPECT_EQ(vm->undoCount(), undos + 1);
    vm->undo();
    EXPECT_EQ(vm->processing().gainDB, 24);

    // Dither: the stored setting every 16-bit export reads; it outlives the session.
    M8LEDToggle *dither = page->ditherSwitch();
    ASSERT_TRUE(dither);
    EXPECT_TRUE(dither->isOn());
    flip(dither);
    EXPECT_FALSE(settings.ditherOnExport());
    // Written out first, so that a second QSettings object on the same file reads the value as a
    // later session would.
    settingsFile.sync();
    QSettings reread(settingsFile.fileName(), QSettings::IniFormat);
    EXPECT_FALSE(AppSettings::storedDitherOnExport(reread));
    // Changed through the settings this time and not the switch, to show that the switch follows
    // the stored value in that direction too.
    settings.setDitherOnExport(true);
    EXPECT_TRUE(dither->isOn());
}

// Walks the compressor card through its states in one run: off, learning, on in CLEAN, BUS, back
// to CLEAN, then off and on again. Later steps build on values left by earlier ones, so moving a
// block changes what the next one expects.
TEST_F(SampleEditorOutputPageTest, CompSwitchStyleAndEnabling)
{
    // Off: the standard settings stand greyed; turns change nothing.
    EXPECT_FALSE(comp->knobRows()->isEnabled());
    EXPECT_FALSE(comp->styleSelector()->isEnabled());
    EXPECT_FALSE(comp->autoSwitch()->isEnabled());
    // With no compressor in the recipe the knob has no stored value to show and falls back to the
    // standard threshold of −18.
    EXPECT_EQ(readout(comp->thresholdKnob()), kOutputMinus + QStringLiteral("18"));
    turn(comp->thresholdKnob(), -30);
    EXPECT_FALSE(vm->processing().compressor);
    // During MIDI learn the controls with an id stay enabled to be learned; the Auto switch
    // does not, and a turn still changes nothing.
    comp->refresh(true);
    EXPECT_TRUE(comp->knobRows()->isEnabled());
    EXPECT_TRUE(comp->styleSelector()->isEnabled());
    EXPECT_FALSE(comp->autoSwitch()->isEnabled());
    // The knob is enabled here, yet the recipe has no compressor to change, so the turn must not
    // create one.
    turn(comp->ratioKnob(false), 8);
    EXPECT_FALSE(vm->processing().compressor);
    comp->refresh(false);

    flip(comp->compSwitch());
    ASSERT_TRUE(vm->processing().compressor);
    // No settings were kept from an earlier use, so the first switch-on stores the defaults.
    EXPECT_EQ(*vm->processing().compressor, CompressorSettings::defaults());
    EXPECT_TRUE(comp->knobRows()->isEnabled());
    EXPECT_TRUE(comp->autoSwitch()->isOn());
    const struct {
        M8Knob *knob;
        const char *text;
    } fresh[] = {{comp->ratioKnob(false), "4.0:1"},   {comp->attackKnob(false), "10ms"},
                 {comp->releaseKnob(false), "120ms"}, {comp->kneeKnob(false), "6.0"},
                 {comp->makeupKnob(), "AUTO"},        {comp->sidechainKnob(), "OFF"},
                 {comp->mixKnob(), "100%"},           {comp->holdKnob(), "20ms"}};
    for (const auto &c : fresh)
        EXPECT_EQ(readout(c.knob), QString::fromUtf8(c.text)) << c.knob->label().toStdString();
    turn(comp->thresholdKnob(), -60);
    EXPECT_EQ(readout(comp->thresholdKnob()), kOutputMinus + QStringLiteral("60"));

    // BUS: the standard attack moves with the style; a stepped form replaces the CLEAN one and
    // shows the nearest step without changing what is stored.
    vm->dynamics().setCompressorRatio(3);
    // Option 1 is BUS and option 0 is CLEAN. The attack was still at CLEAN's standard 10 ms, so it
    // moves to 30 ms, the standard for BUS.
    comp->styleSelector()->clickOption(1);
    EXPECT_EQ(readout(comp->ratioKnob(true)), QStringLiteral("4:1"));
    EXPECT_EQ(vm->processing().compressor->ratio, 3);
    EXPECT_EQ(vm->processing().compressor->style, CompressorStyle::bus);
    EXPECT_EQ(vm->processing().compressor->attackMS, 30);
    EXPECT_TRUE(comp->ratioKnob(true)->isVisibleTo(comp));
    EXPECT_FALSE(comp->ratioKnob(false)->isVisibleTo(comp));
    // In BUS the knee cannot be set by hand: the knob is disabled and says so instead of giving a
    // number.
    EXPECT_FALSE(comp->kneeKnob(true)->isEnabled());
    EXPECT_EQ(readout(comp->kneeKnob(true)), QStringLiteral("BY RATIO"));
    EXPECT_EQ(readout(comp->attackKnob(true)), QStringLiteral("30ms"));
    EXPECT_EQ(readout(comp->releaseKnob(true)), QStringLiteral("AUTO"));
    EXPECT_EQ(readout(comp->holdKnob()), QStringLiteral("0.0ms"));
    // The BUS knobs carry step numbers, not units. On the release, step 5 is FAST and step 4 is
    // AUTO, which is stored as unset; on the ratio, step 3 is 10:1.
    turn(comp->releaseKnob(true), 5);
    EXPECT_EQ(vm->processing().compressor->busRelease, CompressorBusRelease::autoFast);
    EXPECT_EQ(readout(comp->releaseKnob(true)), QStringLiteral("FAST"));
    turn(comp->releaseKnob(true), 4);
    EXPECT_EQ(vm->processing().compressor->busRelease, std::nullopt);
    turn(comp->ratioKnob(true), 3);
    EXPECT_EQ(vm->processing().compressor->ratio, 10);
    // Reset goes to the standard of the current style, so the same gesture gives 30 here and 10
    // once the card is back in CLEAN.
    altClick(comp->attackKnob(true));
    EXPECT_EQ(vm->processing().compressor->attackMS, 30);
    // 12 ms is not the BUS standard, so it counts as the user's choice and survives the change to
    // CLEAN, where the untouched 30 would have moved.
    vm->dynamics().setCompressorAttackMS(12);
    comp->styleSelector()->clickOption(0);
    EXPECT_EQ(vm->processing().compressor->attackMS, 12);
    EXPECT_EQ(vm->processing().compressor->style, std::nullopt);
    altClick(comp->attackKnob(false));
    EXPECT_EQ(vm->processing().compressor->attackMS, 10);

    // Side-chain filter, mix and hold store their neutral values as unset.
    turn(comp->sidechainKnob(), 30);
    EXPECT_EQ(vm->processing().compressor->sidechainHPFHz, 30);
    // 30 Hz is the lowest value kept as a frequency; one below it means OFF and clears the field.
    turn(comp->sidechainKnob(), 29);
    EXPECT_EQ(vm->processing().compressor->sidechainHPFHz, std::nullopt);
    turn(comp->mixKnob(), 0.99);
    EXPECT_EQ(vm->processing().compressor->mix, 0.99);
    turn(comp->mixKnob(), 1);
    EXPECT_EQ(vm->processing().compressor->mix, std::nullopt);
    // In CLEAN a hold of 20 ms is the reading of a fresh card, yet turning to it stores the number
    // 20.
    turn(comp->holdKnob(), 20);
    EXPECT_EQ(vm->processing().compressor->holdMS, 20);

    // Off keeps the settings for the next time.
    const CompressorSettings before = *vm->processing().compressor;
    // While the switch is off the recipe holds no compressor and the threshold knob shows the
    // standard −18, not the −60 set above. Switching on again must restore the whole set, compared
    // as one value.
    flip(comp->compSwitch());
    EXPECT_FALSE(vm->processing().compressor);
    EXPECT_EQ(readout(comp->thresholdKnob()), kOutputMinus + QStringLiteral("18"));
    flip(comp->compSwitch());
    EXPECT_EQ(vm->processing().compressor, before);
}

// Switching Auto off turns the automatic makeup into a fixed number. The test covers the sources
// for that number: a static estimate when nothing plays, the engine's reading when there is one,
// and the estimate again when the reading is not a number.
TEST_F(SampleEditorOutputPageTest, MakeupAutoFreezesTheLiveReadingOrTheEstimate)
{
    vm->dynamics().setCompressorEnabled(true);
    M8Knob *makeup = comp->makeupKnob();
    // The estimate equals 18 × (1 − 1/4) = 13.5, from the standard threshold of −18 and ratio of
    // 4. The knob stands at that value even while its text says AUTO.
    EXPECT_EQ(makeup->value(), 13.5);
    EXPECT_EQ(readout(makeup), QStringLiteral("AUTO"));

    // Nothing playing: the static estimate is frozen.
    flip(comp->autoSwitch());
    EXPECT_EQ(vm->processing().compressor->makeupDB, 13.5);
    EXPECT_EQ(readout(makeup), QStringLiteral("+13.5"));
    EXPECT_FALSE(comp->autoSwitch()->isOn());
    // Reset clears the fixed makeup, and an unset makeup is what Auto means, so the switch lights
    // again.
    altClick(makeup);
    EXPECT_EQ(vm->processing().compressor->makeupDB, std::nullopt);
    EXPECT_TRUE(comp->autoSwitch()->isOn());

    // A live reading shows and is what gets frozen, to a tenth.
    const auto reading = [this](std::optional<float> makeupDB) {
        // Hands the playback a set of levels with only the makeup filled in, as if the engine had
        // reported it, so no sound has to play.
        EngineLevels levels;
        levels.compressorMakeupDB = makeupDB;
        vm->playback().apply(levels, 0, [](double s) { return s; });
    };
    // 2.46 is shown and frozen as 2.5: the stored value is rounded to match what the user read,
    // not kept at full precision.
    reading(2.46f);
    EXPECT_EQ(readout(makeup), QStringLiteral("AUTO +2.5"));
    flip(comp->autoSwitch());
    EXPECT_EQ(vm->processing().compressor->makeupDB, 2.5);
    turn(makeup, 30);
    EXPECT_EQ(vm->processing().compressor->makeupDB, 24);
    // Back to automatic, so that the next click on the switch freezes a value again instead of
    // releasing one.
    vm->dynamics().setCompressorMakeupDB(std::nullopt);

    // A reading that is not finite counts as none: never stored in the recipe.
    reading(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(readout(makeup), QStringLiteral("AUTO"));
    flip(comp->autoSwitch());
    // Checked before the value is read through the optional; a not-a-number that slipped through
    // would also fail the comparison with 13.5.
    ASSERT_TRUE(vm->processing().compressor->makeupDB);
    EXPECT_EQ(*vm->processing().compressor->makeupDB, 13.5);
}

// Follows the tape card from off to on, through LO-FI and its loop warnings, and back to CLEAN.
// The loop's length is changed by trimming, so the status line depends on the trim as well as on
// the card.
TEST_F(SampleEditorOutputPageTest, TapeCardKnobsStyleAndLoopStatus)
{
    EXPECT_FALSE(tape->knobColumn()->isEnabled());
    tape->refresh(true);
    EXPECT_TRUE(tape->knobColumn()->isEnabled());
    EXPECT_TRUE(tape->styleSelector()->isEnabled());
    turn(tape->hissKnob(), 0.5);
    EXPECT_FALSE(vm->processing().tape);
    tape->refresh(false);
    flip(tape->tapeSwitch());
    ASSERT_TRUE(vm->processing().tape);
    EXPECT_TRUE(tape->knobColumn()->isEnabled());
    const struct {
        M8Knob *knob;
        const char *text;
    } fresh[] = {{tape->driveKnob(), "6.0"},
                 {tape->biasKnob(), "+0.0"},
                 {tape->toneKnob(), "+0.00"},
                 {tape->mixKnob(), "100%"},
                 {tape->speedKnob(), "15"}};
    for (const auto &c : fresh)
        EXPECT_EQ(readout(c.knob), QString::fromUtf8(c.text)) << c.knob->label().toStdString();
    EXPECT_FALSE(tape->wowKnob()->isVisibleTo(tape));
    // The idle status is a single space, not an empty string. The height compared further down
    // must be the same with a warning and without.
    EXPECT_EQ(tape->statusLine()->text(), QStringLiteral(" "));

    turn(tape->biasKnob(), -2.5);
    EXPECT_EQ(readout(tape->biasKnob()), kOutputMinus + QStringLiteral("2.5"));
    // A bias of 0 is neutral and stored as unset. The speed knob does the same with its middle
    // step: 2 means 30 ips, while 1 is the standard 15 and clears the field.
    turn(tape->biasKnob(), 0);
    EXPECT_EQ(vm->processing().tape->biasDB, std::nullopt);
    turn(tape->toneKnob(), -0.35);
    EXPECT_EQ(readout(tape->toneKnob()), kOutputMinus + QStringLiteral("0.35"));
    turn(tape->speedKnob(), 2);
    EXPECT_EQ(vm->processing().tape->speed, TapeSpeed::ips30);
    EXPECT_EQ(readout(tape->speedKnob()), QStringLiteral("30"));
    turn(tape->speedKnob(), 1);
    EXPECT_EQ(vm->processing().tape->speed, std::nullopt);

    // LO-FI shows Wow, Hiss and Drop; the wow needs a loop of two seconds.
    tape->styleSelector()->clickOption(1);
    EXPECT_EQ(vm->processing().tape->mode, TapeMode::lofi);
    EXPECT_TRUE(tape->wowKnob()->isVisibleTo(tape));
    turn(tape->wowKnob(), 0.4);
    EXPECT_EQ(readout(tape->wowKnob()), QStringLiteral("40%"));
    // The whole file loops for 2 s, which is just enough, so no warning shows. Cut to 1 s the wow
    // goes off, and at 0.05 s the flutter goes too.
    vm->setLoopWholeSample(true);
    EXPECT_EQ(tape->statusLine()->text(), QStringLiteral(" "));
    vm->trim().setTrimRange(0, 1);
    EXPECT_EQ(tape->statusLine()->text(), QStringLiteral("WOW OFF — LOOP TOO SHORT"));
    vm->trim().setTrimRange(0, 0.05);
    EXPECT_EQ(tape->statusLine()->text(), QStringLiteral("WOW + FLUTTER OFF — LOOP TOO SHORT"));
    const int lineHeight = tape->statusLine()->height();

    // Off and on again brings LO-FI and its knobs back; CLEAN hides them but keeps them.
    flip(tape->tapeSwitch());
    EXPECT_FALSE(vm->processing().tape);
    EXPECT_EQ(tape->statusLine()->text(), QStringLiteral(" "));
    EXPECT_EQ(tape->statusLine()->height(), lineHeight);
    // A turn while the tape is off is dropped, so it must not bring the tape back into the recipe.
    turn(tape->driveKnob(), 12);
    EXPECT_FALSE(vm->processing().tape);
    flip(tape->tapeSwitch());
    EXPECT_EQ(vm->processing().tape->wowFlutter, 0.4);
    tape->styleSelector()->clickOption(0);
    EXPECT_EQ(vm->processing().tape->mode, std::nullopt);
    EXPECT_FALSE(tape->wowKnob()->isVisibleTo(tape));
    EXPECT_EQ(vm->processing().tape->wowFlutter, 0.4);
    altClick(tape->driveKnob());
    EXPECT_EQ(vm->processing().tape->driveDB, 6);
}

TEST_F(SampleEditorOutputPageTest, LimitCardKnobsAndSwitch)
{
    EXPECT_EQ(readout(limit->ceilingKnob()), kOutputMinus + QStringLiteral("0.3"));
    EXPECT_EQ(readout(limit->releaseKnob()), QStringLiteral("80ms"));
    EXPECT_EQ(readout(limit->styleKnob()), QStringLiteral("CLEAN"));
    // Unlike the compressor and the tape, the limiter's knobs work while it is off, and their
    // values are stored straight away.
    EXPECT_TRUE(limit->ceilingKnob()->isEnabled());

    // Turned while off: stored, and the limiter stays off.
    turn(limit->releaseKnob(), 501);
    EXPECT_EQ(vm->processing().limiterAutoRelease, true);
    EXPECT_EQ(readout(limit->releaseKnob()), QStringLiteral("AUTO"));
    turn(limit->releaseKnob(), 500);
    EXPECT_EQ(vm->processing().limiterReleaseMS, 500);
    EXPECT_EQ(vm->processing().limiterAutoRelease, std::nullopt);
    // Stores a time and then AUTO. The knob must stand at 501, so AUTO wins over the stored 120,
    // and the reset that follows has to clear it to show 80ms.
    vm->dynamics().setLimiterReleaseMS(120, 10, 500);
    vm->dynamics().setLimiterAutoRelease();
    EXPECT_EQ(limit->releaseKnob()->value(), 501);
    altClick(limit->releaseKnob());
    EXPECT_EQ(readout(limit->releaseKnob()), QStringLiteral("80ms"));
    EXPECT_EQ(vm->processing().limiterAutoRelease, std::nullopt);
    turn(limit->ceilingKnob(), -12);
    EXPECT_EQ(readout(limit->ceilingKnob()), kOutputMinus + QStringLiteral("12.0"));
    // A style between two steps is accepted and settles on one of them, here loud.
    limit->setStyle(1.5);
    EXPECT_EQ(vm->processing().limiterStyle, LimiterStyle::loud);
    EXPECT_FALSE(vm->processing().limit);

    flip(limit->limitSwitch());
    EXPECT_TRUE(vm->processing().limit);
    // The limiter's standard state is off, so Alt-click on its lit switch turns it off.
    QTest::mouseClick(limit->limitSwitch(), Qt::LeftButton, Qt::AltModifier,
                      limit->limitSwitch()->rect().center());
    EXPECT_FALSE(vm->processing().limit);
}

TEST_F(SampleEditorOutputPageTest, MetersFollowTheRecipeAndThePlayback)
{
    SampleEditorOutputMeters &meters = *page->meters();
    const SampleEditorPlayback &playback = vm->playback();
    const QString dash = QString(QChar(0x2013));
    EXPECT_EQ(meters.height(), SampleEditorOutputMeters::rowHeight());

    // Off and off: no ceiling, no lanes, both readouts inactive.
    M8LevelMeter::Inputs inputs = SampleEditorOutputMeters::meterInputs(vm->processing(), playback);
    EXPECT_EQ(inputs.ceilingDB, std::nullopt);
    EXPECT_EQ(inputs.reductionsDB, std::nullopt);
    EXPECT_TRUE(inputs.channels.empty());
    EXPECT_EQ(meters.limiterReadout()->text(), dash);
    EXPECT_FALSE(meters.limiterReadout()->isActive());

    vm->dynamics().setCompressorEnabled(true);
    // The inputs are worked out from the recipe and the playback at the time of the call, so they
    // are asked for again after each change. Every processor that is switched on adds one
    // reduction lane.
    inputs = SampleEditorOutputMeters::meterInputs(vm->processing(), playback);
    ASSERT_TRUE(inputs.reductionsDB);
    EXPECT_EQ(inputs.reductionsDB->size(), 1u);
    vm->dynamics().setLimit(true);
    inputs = SampleEditorOutputMeters::meterInputs(vm->processing(), playback);
    EXPECT_EQ(inputs.reductionsDB->size(), 2u);
    EXPECT_DOUBLE_EQ(*inputs.ceilingDB, OutputPageRules::defaultLimiterCeilingDB());
    // The meter on the page must already hold the same ceiling: it follows the recipe without the
    // test draining events.
    EXPECT_EQ(meters.levelMeter()->inputs().ceilingDB, inputs.ceilingDB);
    EXPECT_TRUE(meters.compressorReadout()->isActive());
    EXPECT_TRUE(meters.limiterReadout()->isActive());

    // The clip indicator clears the playback's clip count.
    vm->playback().setClipCount(3);
    EXPECT_TRUE(meters.levelMeter()->inputs().clipped);
    // The indicator is fetched only after the clip count is set, and checked because the click
    // needs a widget to land on.
    ASSERT_TRUE(meters.levelMeter()->clipIndicator());
    QTest::mouseClick(meters.levelMeter()->clipIndicator(), Qt::LeftButton);
    EXPECT_EQ(playback.clipCount(), 0);
    EXPECT_FALSE(meters.levelMeter()->inputs().clipped);
}

namespace {

// Exports to whatever path the test last set.
class OutputExportChooser final : public SampleExportController::Chooser
{
public:
    explicit OutputExportChooser(std::shared_ptr<QString> path) : m_path(std::move(path)) {}
    // Both arguments are ignored. The path is read when the export asks for it, so a test can
    // change the shared string between exports without a new chooser.
    std::optional<QString> chooseSavePath(const QString &, const QString &) override
    {
        return *m_path;
    }
    bool confirmReplace(const QString &) override { return true; }

private:
    std::shared_ptr<QString> m_path;
};

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST_F(SampleEditorOutputPageTest, TheDitherSwitchIsWhatTheNextExportUses)
{
    // The chooser enters through the presentation, so the editor opened by the fixture is closed
    // and the same tone is presented again with it.
    controller.closeEditorWindow();
    drain();
    auto destination = std::make_shared<QString>();
    SampleEditorPresentation p = presentation(path);
    p.exportChooser = [destination] { return std::make_unique<OutputExportChooser>(destination); };
    controller.present(p);
    sheet = controller.sheet();
    ASSERT_TRUE(sheet);
    vm = &sheet->model();
    // present() is used directly here, so the test itself waits until loading has ended and the
    // waveform exists.
    ASSERT_TRUE(waitUntil(
        [this] { return !vm->loader().isLoading() && vm->loader().waveform().has_value(); }));
    vm->dynamics().setGainDB(-3.5); // off the 16-bit grid: dither shows in the low bits
    M8LEDToggle *dither = sheet->outputPage()->ditherSwitch();
    // The export finishes later, so this waits for both the end of the work and the file. Each
    // call needs a new name: a file left by an earlier call would satisfy the second condition at
    // once.
    const auto exported = [&](const QString &name) {
        *destination = tree.path(name);
        vm->exportSample();
        EXPECT_TRUE(waitUntil([&] { return !vm->isExporting() && QFile::exists(*destination); }));
        EXPECT_EQ(vm->renderError(), std::nullopt);
        return fileBytes(*destination);
    };
    flip(dither);
    ASSERT_FALSE(settings.ditherOnExport());
    const QByteArray plain = exported(QStringLiteral("plain.wav"));
    // Two exports without dither must match byte for byte. Without that proof, the difference
    // found at the end could come from something other than dither.
    EXPECT_EQ(exported(QStringLiteral("plain-again.wav")), plain);
    flip(dither);
    ASSERT_TRUE(settings.ditherOnExport());
    const QByteArray dithered = exported(QStringLiteral("dithered.wav"));
    ASSERT_EQ(dithered.size(), plain.size());
    EXPECT_NE(dithered, plain);
}

namespace {

// Base classes are constructed in the order listed and destroyed in reverse, so the sound server's
// part is set up before the editor's and outlasts it.
class SampleEditorOutputSoundTest : public PulseServerFirst, public EditorUiFixture
{
};

} // namespace

TEST_F(SampleEditorOutputSoundTest, ALoweredCompThresholdIsHeardQuieter)
{
    if (!server.whyNot().isEmpty())
        GTEST_SKIP() << "no sound server: " << server.whyNot().toStdString();
    const QString path = writeTone(QStringLiteral("comp.wav"), 4.0);
    presentLoaded(path);
    SampleEditorSheet *sheet = controller.sheet();
    ASSERT_TRUE(sheet);
    SampleEditorViewModel &vm = sheet->model();
    // Looping keeps the tone going for as long as the recording needs it.
    vm.setLoopPlayback(true);
    ASSERT_TRUE(waitUntil([&] { return vm.transport() && vm.transport()->isLive(); }));
    SampleEditorCompCard &comp = *sheet->outputPage()->compCard();
    flip(comp.compSwitch());
    // The reference has the threshold at 0. Makeup is fixed at 0 as well, because automatic makeup
    // would raise the level again as the threshold drops and hide the effect.
    turn(comp.thresholdKnob(), 0);
    turn(comp.makeupKnob(), 0);

    // Records one stretch of playback and returns the left channel's RMS. The same footer button
    // starts and stops it, and it waits for more than half a second of sounding frames, so a slow
    // start does not count as silence.
    const auto heard = [&]() -> double {
        EXPECT_TRUE(server.startRecording());
        QTest::mouseClick(sheet->footer()->playStopButton(), Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] {
            return toneFacts(server.recorded(), 2, 0, PulseServer::recordRate, 0.001f)
                       .soundingFrames > PulseServer::recordRate / 2;
        }));
        QTest::mouseClick(sheet->footer()->playStopButton(), Qt::LeftButton);
        return toneFacts(server.stopRecording(), 2, 0, PulseServer::recordRate, 0.001f).rms;
    };
    const double open = heard();
    turn(comp.thresholdKnob(), -40);
    turn(comp.ratioKnob(false), 20);
    const double compressed = heard();
    // Silence in the reference would make the ratio below meaningless, so it ends the test here.
    ASSERT_GT(open, 0.05);
    // At a ratio of 20, a level 28 dB over the threshold would lose 28 × (1 − 1/20) = 26.6 dB. The
    // test asks for more than 6, about half the amplitude, which leaves room for the attack and
    // the knee.
    const double takenOffDB = 20 * std::log10(open / compressed);
    std::cout << "left RMS " << open << " → " << compressed << " (" << takenOffDB << " dB)\n";
    // The −12 dBFS left channel sits 28 dB over the lowered threshold.
    EXPECT_GT(takenOffDB, 6);
}

} // namespace quillo::test
