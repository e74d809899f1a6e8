/*
 * Applies edits of gain, limiter, compressor and tape to the sample's recipe. Current settings are
 * read from SampleEditorRecipe, but changes go out as functions handed to
 * SampleEditorEditPath::mutateProcessing(). Compressor and tape setters pass through
 * editCompressor() and editTape(), which do nothing while that stage is absent; only the two
 * enabling methods add or remove a stage, remembering its last settings in between. Several
 * standard choices are stored as an absent value, the state that reset() also restores. The loader
 * is needed just for the tape loop status, which depends on the file's length and rate.
 */
#include "editor/SampleEditorDynamics.h"

#include "editor/EditorViewportMath.h"
#include "editor/SampleEditorEditPath.h"
#include "editor/SampleEditorLoader.h"
#include "editor/SampleEditorRecipe.h"
#include "samples/dsp/DynamicsTuning.h"

namespace quillo {
namespace {

using EditorViewportMath::clamped;

} // namespace

SampleEditorDynamics::SampleEditorDynamics(SampleEditorEditPath &edits,
                                           const SampleEditorRecipe &recipe,
                                           const SampleEditorLoader &loader, QObject *parent)
    : QObject(parent), m_edits(edits), m_recipe(recipe), m_loader(loader)
{}

void SampleEditorDynamics::setGainDB(double db)
{
    // Values outside the range are pinned to its nearer end, so 30 dB is stored as 24.
    m_edits.mutateProcessing([db](SampleProcessing &p) { p.gainDB = clamped(db, -24, 24); });
}

void SampleEditorDynamics::setInputGainDB(double db)
{
    // Setting 0 stores an explicit 0, whereas reset() leaves the input gain absent.
    m_edits.mutateProcessing([db](SampleProcessing &p) { p.inputGainDB = clamped(db, -24, 24); });
}

void SampleEditorDynamics::setNormalize(bool on)
{
    m_edits.mutateProcessing([on](SampleProcessing &p) { p.normalize = on; });
}

void SampleEditorDynamics::setLimit(bool on)
{
    m_edits.mutateProcessing([on](SampleProcessing &p) { p.limit = on; });
}

void SampleEditorDynamics::setLimiterCeilingDB(double db, double lowest, double highest)
{
    // The range is the caller's; if its ends cross, clamped() lets `highest` win.
    m_edits.mutateProcessing(
        [=](SampleProcessing &p) { p.limiterCeilingDB = clamped(db, lowest, highest); });
}

void SampleEditorDynamics::setLimiterReleaseMS(double ms, double lowest, double highest)
{
    m_edits.mutateProcessing([=](SampleProcessing &p) {
        p.limiterReleaseMS = clamped(ms, lowest, highest);
        // Choosing a release time by hand ends automatic release; otherwise the flag would stay
        // set beside the new time.
        p.limiterAutoRelease.reset();
    });
}

void SampleEditorDynamics::setLimiterAutoRelease()
{
    // The release time in milliseconds is left as it was; only the flag changes.
    m_edits.mutateProcessing([](SampleProcessing &p) { p.limiterAutoRelease = true; });
}

void SampleEditorDynamics::setLimiterStyle(LimiterStyle style)
{
    m_edits.mutateProcessing([style](SampleProcessing &p) {
        // The clean style is stored as absent, so choosing it leaves the same state as reset().
        p.limiterStyle =
            style == LimiterStyle::clean ? std::nullopt : std::optional<LimiterStyle>(style);
    });
}

void SampleEditorDynamics::editCompressor(const std::function<void(CompressorSettings &)> &change)
{
    // Without a compressor there is nothing to change, so no edit is sent down the edit path at
    // all.
    if (!m_recipe.processing().compressor)
        return;
    // `change` is captured by reference, so the function must run before mutateProcessing()
    // returns. The inner test is on the recipe being edited, which is the object that gets
    // dereferenced.
    m_edits.mutateProcessing([&change](SampleProcessing &p) {
        if (p.compressor)
            change(*p.compressor);
    });
}

void SampleEditorDynamics::editTape(const std::function<void(TapeSettings &)> &change)
{
    // The same guard as in editCompressor(): a tape setter cannot switch the tape stage on.
    if (!m_recipe.processing().tape)
        return;
    m_edits.mutateProcessing([&change](SampleProcessing &p) {
        if (p.tape)
            change(*p.tape);
    });
}

void SampleEditorDynamics::setCompressorThresholdDB(double db)
{
    editCompressor([db](CompressorSettings &c) { c.thresholdDB = clamped(db, -60, 0); });
}

void SampleEditorDynamics::setCompressorRatio(double ratio)
{
    editCompressor([ratio](CompressorSettings &c) { c.ratio = clamped(ratio, 1, 20); });
}

void SampleEditorDynamics::setCompressorAttackMS(double ms)
{
    // The lower end of 0.1 ms keeps the attack above zero.
    editCompressor([ms](CompressorSettings &c) { c.attackMS = clamped(ms, 0.1, 100); });
}

void SampleEditorDynamics::setCompressorReleaseMS(double ms)
{
    editCompressor([ms](CompressorSettings &c) { c.releaseMS = clamped(ms, 10, 1000); });
}

void SampleEditorDynamics::setCompressorKneeDB(double db)
{
    editCompressor([db](CompressorSettings &c) { c.kneeDB = clamped(db, 0, 12); });
}

void SampleEditorDynamics::setCompressorMakeupDB(std::optional<double> db)
{
    editCompressor([db](CompressorSettings &c) {
        // An absent value and 0 dB are kept apart: none clears the setting, while 0 is stored as a
        // number.
        c.makeupDB = db ? std::optional<double>(clamped(*db, 0, 24)) : std::nullopt;
    });
}

void SampleEditorDynamics::setCompressorHoldMS(std::optional<double> ms)
{
    editCompressor([ms](CompressorSettings &c) {
        // Here too 0 ms is a stored value, and only none clears the hold.
        c.holdMS = ms ? std::optional<double>(clamped(*ms, 0, 50)) : std::nullopt;
    });
}

void SampleEditorDynamics::setCompressorSidechainHPFHz(std::optional<double> hz)
{
    editCompressor([hz](CompressorSettings &c) {
        // A frequency below 30, even 0, is raised to 30 Hz; only none clears the setting.
        c.sidechainHPFHz = hz ? std::optional<double>(clamped(*hz, 30, 300)) : std::nullopt;
    });
}

void SampleEditorDynamics::setCompressorMix(double mix)
{
    editCompressor([mix](CompressorSettings &c) {
        // A full mix is stored as absent, so going back to 1.0 by hand equals a reset.
        c.mix = mix == 1.0 ? std::nullopt : std::optional<double>(mix);
    });
}

void SampleEditorDynamics::setCompressorBusRelease(CompressorBusRelease release)
{
    editCompressor([release](CompressorSettings &c) {
        // Automatic release is the absent value, as after reset().
        c.busRelease = release == CompressorBusRelease::automatic
                           ? std::nullopt
                           : std::optional<CompressorBusRelease>(release);
    });
}

void SampleEditorDynamics::setCompressorStyle(CompressorStyle style)
{
    editCompressor([style](CompressorSettings &c) {
        // An absent style counts as clean here, since only the bus style has the 30 ms attack.
        const auto defaultAttack = [](std::optional<CompressorStyle> s) {
            return s == CompressorStyle::bus ? 30.0 : 10.0;
        };
        // The attack follows the style only while it still equals the old style's default: from
        // clean to bus, 10 ms becomes 30 ms, but 12 ms stays. This must come before `c.style` is
        // overwritten, because the comparison needs the old style. A hand-set attack that equals
        // the default moves along too.
        if (c.attackMS == defaultAttack(c.style))
            c.attackMS = defaultAttack(style);
        c.style =
            style == CompressorStyle::clean ? std::nullopt : std::optional<CompressorStyle>(style);
    });
}

void SampleEditorDynamics::setTapeDriveDB(double db)
{
    editTape([db](TapeSettings &t) { t.driveDB = clamped(db, 0, 24); });
}

void SampleEditorDynamics::setTapeTone(double tone)
{
    editTape([tone](TapeSettings &t) { t.tone = clamped(tone, -1, 1); });
}

void SampleEditorDynamics::setTapeMix(double mix)
{
    editTape([mix](TapeSettings &t) { t.mix = clamped(mix, 0, 1); });
}

void SampleEditorDynamics::setTapeSpeed(TapeSpeed speed)
{
    editTape([speed](TapeSettings &t) {
        // 15 ips is the choice stored as absent.
        t.speed = speed == TapeSpeed::ips15 ? std::nullopt : std::optional<TapeSpeed>(speed);
    });
}

void SampleEditorDynamics::setTapeBiasDB(double db)
{
    // Zero bias is stored as absent, matching what reset() leaves.
    editTape(
        [db](TapeSettings &t) { t.biasDB = db == 0 ? std::nullopt : std::optional<double>(db); });
}

void SampleEditorDynamics::setTapeMode(TapeMode mode)
{
    editTape([mode](TapeSettings &t) {
        t.mode = mode == TapeMode::clean ? std::nullopt : std::optional<TapeMode>(mode);
    });
}

namespace {

std::optional<double> noiseAmount(double amount)
{
    // Clamping comes before the zero test, so a negative amount also ends up absent; 1.4 is stored
    // as 1.
    const double value = clamped(amount, 0, 1);
    return value == 0 ? std::nullopt : std::optional<double>(value);
}

} // namespace

void SampleEditorDynamics::setTapeWowFlutter(double amount)
{
    editTape([amount](TapeSettings &t) { t.wowFlutter = noiseAmount(amount); });
}

void SampleEditorDynamics::setTapeHiss(double amount)
{
    editTape([amount](TapeSettings &t) { t.hiss = noiseAmount(amount); });
}

void SampleEditorDynamics::setTapeDropouts(double amount)
{
    editTape([amount](TapeSettings &t) { t.dropouts = noiseAmount(amount); });
}

void SampleEditorDynamics::setCompressorEnabled(bool on)
{
    if (!on) {
        // Remembers settings only when there are some, so switching off twice does not replace the
        // remembered compressor with nothing.
        if (m_recipe.processing().compressor)
            m_lastCompressor = m_recipe.processing().compressor;
        m_edits.mutateProcessing([](SampleProcessing &p) { p.compressor.reset(); });
        return;
    }
    // Current settings come first, then the remembered ones, then the defaults. Switching on an
    // enabled compressor therefore keeps its values. The result is a copy, so the edit does not
    // read from the recipe it is changing.
    const CompressorSettings settings = m_recipe.processing().compressor
                                            ? *m_recipe.processing().compressor
                                        : m_lastCompressor ? *m_lastCompressor
                                                           : CompressorSettings::defaults();
    m_edits.mutateProcessing([&settings](SampleProcessing &p) { p.compressor = settings; });
}

void SampleEditorDynamics::setTapeEnabled(bool on)
{
    if (!on) {
        // As with the compressor, a second switch-off keeps what the first one remembered.
        if (m_recipe.processing().tape)
            m_lastTape = m_recipe.processing().tape;
        m_edits.mutateProcessing([](SampleProcessing &p) { p.tape.reset(); });
        return;
    }
    // Tape has its own remembered settings, chosen in the same order: current, remembered,
    // defaults.
    const TapeSettings settings = m_recipe.processing().tape ? *m_recipe.processing().tape
                                  : m_lastTape               ? *m_lastTape
                                                             : TapeSettings::defaults();
    m_edits.mutateProcessing([&settings](SampleProcessing &p) { p.tape = settings; });
}

TapeLoopStatus SampleEditorDynamics::tapeLoopStatus() const
{
    const auto &tape = m_recipe.processing().tape;
    // Only lofi mode with wow and flutter above 0 can report anything but normal; an absent amount
    // counts as 0.
    if (!tape || tape->mode != TapeMode::lofi || !(tape->wowFlutter.value_or(0) > 0))
        return TapeLoopStatus::normal;
    const double rate = m_loader.sampleRate();
    if (!(rate > 0) || m_loader.frameCount() <= 0)
        return TapeLoopStatus::normal;
    // The loop is worked out on the trimmed part, whose length in frames is `window->second`; an
    // empty window has no loop to judge.
    const auto window = m_recipe.processing().trimWindow(m_loader.frameCount(), rate);
    if (!window || window->second <= 0)
        return TapeLoopStatus::normal;
    const DynamicsTuning tuning = DynamicsTuning::standard().resolved(m_recipe.processing());
    std::optional<TapeLoop> loop;
    if (const auto info = m_recipe.processing().loopFrames(window->second, rate)) {
        // The loop's upper frame is inclusive, hence the + 1: frames 100 to 199 make a length of
        // 100. Loop information without a range of its own means the whole window loops; without
        // any information `loop` stays empty.
        loop = info->loop ? TapeLoop{info->loop->lower, info->loop->upper - info->loop->lower + 1}
                          : TapeLoop{0, window->second};
    }
    // Builds the wow from the recipe's tape settings and resolved tuning just to read its status;
    // the rest is dropped.
    return TapeWow::make(*tape, tuning.tape, loop, rate).status;
}

// Returns whether the control is one handled here, not whether something changed: a compressor
// control gives true even with no compressor present.
bool SampleEditorDynamics::reset(SampleEditorResettableControl control)
{
    using Kind = SampleEditorResettableControl::Kind;
    const auto recipe = [this](const std::function<void(SampleProcessing &)> &change) {
        m_edits.mutateProcessing(change);
    };
    switch (control.kind) {
    case Kind::gain:
        recipe([](SampleProcessing &p) { p.gainDB = 0; });
        return true;
    case Kind::inputGain:
        recipe([](SampleProcessing &p) { p.inputGainDB.reset(); });
        return true;
    case Kind::limiterCeiling:
        recipe([](SampleProcessing &p) { p.limiterCeilingDB.reset(); });
        return true;
    case Kind::limiterRelease:
        // Clears both release fields together, since either one left behind would still decide the
        // release.
        recipe([](SampleProcessing &p) {
            p.limiterReleaseMS.reset();
            p.limiterAutoRelease.reset();
        });
        return true;
    case Kind::compressorThreshold:
        editCompressor([](CompressorSettings &c) { c.thresholdDB = -18; });
        return true;
    case Kind::compressorRatio:
        editCompressor([](CompressorSettings &c) { c.ratio = 4; });
        return true;
    case Kind::compressorAttack:
        // The default depends on the style and must match `defaultAttack` in setCompressorStyle(),
        // which recognises an untouched attack by these very numbers.
        editCompressor(
            [](CompressorSettings &c) { c.attackMS = c.style == CompressorStyle::bus ? 30 : 10; });
        return true;
    case Kind::compressorRelease:
        editCompressor([](CompressorSettings &c) { c.releaseMS = 120; });
        return true;
    case Kind::compressorKnee:
        editCompressor([](CompressorSettings &c) { c.kneeDB = 6; });
        return true;
    case Kind::compressorMakeup:
        editCompressor([](CompressorSettings &c) { c.makeupDB.reset(); });
        return true;
    case Kind::compressorHold:
        editCompressor([](CompressorSettings &c) { c.holdMS.reset(); });
        return true;
    case Kind::compressorSidechainHPF:
        editCompressor([](CompressorSettings &c) { c.sidechainHPFHz.reset(); });
        return true;
    case Kind::compressorMix:
        editCompressor([](CompressorSettings &c) { c.mix.reset(); });
        return true;
    case Kind::compressorStyle:
        // Goes through the setter rather than clearing the field, so an attack at the bus default
        // of 30 ms returns to 10 ms with it.
        setCompressorStyle(CompressorStyle::clean);
        return true;
    case Kind::compressorBusRelease:
        editCompressor([](CompressorSettings &c) { c.busRelease.reset(); });
        return true;
    case Kind::tapeDrive:
        editTape([](TapeSettings &t) { t.driveDB = 6; });
        return true;
    case Kind::tapeBias:
        editTape([](TapeSettings &t) { t.biasDB.reset(); });
        return true;
    case Kind::tapeTone:
        editTape([](TapeSettings &t) { t.tone = 0; });
        return true;
    case Kind::tapeMix:
        // The tape mix is written as 1.0, unlike the compressor mix, which is cleared.
        editTape([](TapeSettings &t) { t.mix = 1.0; });
        return true;
    case Kind::tapeSpeed:
        editTape([](TapeSettings &t) { t.speed.reset(); });
        return true;
    case Kind::tapeMode:
        editTape([](TapeSettings &t) { t.mode.reset(); });
        return true;
    case Kind::tapeWowFlutter:
        editTape([](TapeSettings &t) { t.wowFlutter.reset(); });
        return true;
    case Kind::tapeHiss:
        editTape([](TapeSettings &t) { t.hiss.reset(); });
        return true;
    case Kind::tapeDropouts:
        editTape([](TapeSettings &t) { t.dropouts.reset(); });
        return true;
    case Kind::limiterStyle:
        recipe([](SampleProcessing &p) { p.limiterStyle.reset(); });
        return true;
    case Kind::normalize:
        recipe([](SampleProcessing &p) { p.normalize = false; });
        return true;
    case Kind::limit:
        recipe([](SampleProcessing &p) { p.limit = false; });
        return true;
    default:
        // Tells the caller that nothing was reset here.
        return false;
    }
}

} // namespace quillo
