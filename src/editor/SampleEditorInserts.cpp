/*
 * Keeps a plug-in chain matching the recipe's inserts and runs the level measurements that set
 * their gains. An edit goes through the host into the recipe; recipeChanged then calls
 * syncEffectChain, which either pushes values into the running chain or has a new one built on a
 * worker and installed on return. Component keys decide which: the wanted keys are noted when a
 * build starts, the installed ones when it ends, and the chain counts as live only while the
 * installed keys equal the recipe's. Late results are recognized by a stop token for builds and a
 * generation number for measurements.
 */
#include "editor/SampleEditorInserts.h"

#include "audio/SampleEditorTransport.h"
#include "core/ErrorText.h"
#include "editor/SampleEditorEffectMeters.h"
#include "editor/SampleEditorRecipe.h"
#include "samples/EffectChain.h"
#include "samples/SlotLoudness.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

namespace quillo {
namespace {

// Plug-ins are built for blocks of at most this many frames.
constexpr std::size_t kChainBlockFrames = 4096;
// Used by insertEffect when no target is remembered for the plug-in.
constexpr double kDefaultTargetPeakDB = -12;
// Levels below these carry no usable signal for a measurement.
constexpr double kLowestEnergy = 1e-12;
// As a linear peak this is 0.000001.
constexpr double kLowestPeakDB = -120;

// A measurement's result: loudness in and out when matching, the input peak when targeting.
struct Measurement {
    // Linear, not dB: finishEffectMeasurement takes the logarithm.
    double value = 0;
    // Stays 0 when targeting, which needs only one number.
    double other = 0;
};

// The component keys of the first `count` inserts, in order.
std::vector<std::string> keysOf(const std::vector<SampleEffect> &effects,
                                std::size_t count = std::numeric_limits<std::size_t>::max())
{
    // A count past the end takes the whole list. With three inserts, a count of 2 gives the keys
    // of slots 0 and 1.
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < effects.size() && i < count; ++i)
        keys.push_back(effects[i].componentKey());
    return keys;
}

bool hasSlot(const std::vector<SampleEffect> &effects, int slot)
{
    return slot >= 0 && slot < static_cast<int>(effects.size());
}

double clampedGain(double dB)
{
    return std::clamp(dB, -SampleEditorInserts::kEffectGainLimitDB,
                      SampleEditorInserts::kEffectGainLimitDB);
}

} // namespace

SampleEditorInserts::SampleEditorInserts(Host &host, const SampleEditorRecipe &recipe,
                                         SampleEditorEffectMeters &meters,
                                         EffectTargetMemory &targets, QString sourcePath,
                                         QObject *parent)
    : QObject(parent), m_host(host), m_recipe(recipe), m_meters(meters), m_effectTargets(targets),
      m_sourcePath(std::move(sourcePath))
{}

const SampleProcessing &SampleEditorInserts::processing() const
{
    return m_recipe.processing();
}

void SampleEditorInserts::recipeChanged()
{
    // Capturing only copies into the recipe what the plug-ins already hold, so a running
    // measurement and the no-signal mark survive it. Any other change makes both outdated.
    if (!m_capturingEffectStates) {
        cancelEffectMatch();
        setNoSignalEffectSlot(std::nullopt);
    }
    syncEffectChain();
}

// --- The chain ---

EffectChain *SampleEditorInserts::liveEffectChain() const
{
    // During a rebuild the previous chain can still be installed. Comparing keys keeps its slots
    // from being taken for the recipe's new ones.
    if (!m_effectChain || m_installedEffectIdentities != keysOf(processing().effects))
        return nullptr;
    return m_effectChain.get();
}

void SampleEditorInserts::rebuildEffectChain()
{
    // A build under way is not interrupted by this; its completion sees the stopped token and
    // releases the chain instead of installing it.
    m_effectBuildStop.request_stop();
    m_meters.reset();
    // Noted before the build starts, so that syncEffectChain calls made meanwhile find equal keys
    // and do not start another build.
    m_effectChainIdentities = keysOf(processing().effects);
    const double rate = m_host.sampleRate();
    // With no inserts or no known rate an empty chain is installed at once. The keys are already
    // noted by then, so once the rate is known rebuildEffectChain has to be called itself;
    // syncEffectChain would see no difference.
    if (processing().effects.empty() || !(rate > 0)) {
        installEffectChain(nullptr, {}, {}, {});
        return;
    }
    setEffectsLoading(true);
    setMissingEffects({});

    // A fresh source for each build, as a requested stop cannot be taken back. The member is a
    // copy sharing the same stop state, so a later request reaches this build's token.
    const std::stop_source stop;
    m_effectBuildStop = stop;
    // The worker gets its own copy, since the recipe may change on the GUI thread while the
    // plug-ins load.
    const std::vector<SampleEffect> effects = processing().effects;
    // Not stopped with the build: a superseded chain comes back to be released here. Dropped
    // with the model: the chain's plug-ins are released with it.
    m_workers.run(
        [effects, rate](std::stop_token) {
            return std::shared_ptr<EffectChain>(
                EffectChain::make(effects, rate, kChainBlockFrames).chain);
        },
        [this, token = stop.get_token(), effects](const std::shared_ptr<EffectChain> &chain) {
            if (token.stop_requested() || keysOf(effects) != m_effectChainIdentities) {
                chain->uninitializeUnits();
                return;
            }
            std::set<int> missing;
            std::vector<EffectState> applied;
            for (std::size_t i = 0; i < effects.size(); ++i) {
                // An insert whose plug-in could not be made keeps its slot number and is reported
                // as missing, so later slots do not shift.
                if (i >= chain->slots().size() || !chain->slots()[i].unit)
                    missing.insert(static_cast<int>(i));
                // These are the states the chain was built from, not the recipe's present ones;
                // the sync after installing sends whatever has changed since.
                applied.push_back(effects[i].state);
            }
            installEffectChain(chain, keysOf(effects), std::move(missing), std::move(applied));
        });
}

void SampleEditorInserts::installEffectChain(std::shared_ptr<EffectChain> chain,
                                             std::vector<std::string> identities,
                                             std::set<int> missing,
                                             std::vector<EffectState> appliedStates)
{
    // The old chain is held here until the transport has been given the new one, so it can still
    // be released below if no live transport does that.
    const std::shared_ptr<EffectChain> old = std::exchange(m_effectChain, std::move(chain));
    m_installedEffectIdentities = std::move(identities);
    setMissingEffects(std::move(missing));
    m_effectAppliedStates = std::move(appliedStates);
    // The baselines are what the new plug-ins report before anyone edits them. They can differ
    // from the stored bytes, so later edits are detected against these.
    m_effectBaselines.clear();
    if (m_effectChain)
        m_effectBaselines = m_effectChain->currentStates();
    setEffectsLoading(false);
    SampleEditorTransport *transport = m_host.transport();
    if (transport)
        transport->setEffects(m_effectChain, processing());
    // A live transport takes the old chain out of the audio path and releases it itself.
    const bool live = transport && transport->isLive();
    // The comparison with the current chain protects it when the same chain is installed again.
    if (!live && old && old != m_effectChain)
        old->uninitializeUnits();
    // Bypass, gains or states may have changed during the build without changing the keys. This
    // cannot loop through rebuildEffectChain, which noted the recipe's keys before installing.
    syncEffectChain();
}

void SampleEditorInserts::syncEffectChain()
{
    // Only the plug-ins and their order count here. Swapping two inserts of the same plug-in
    // leaves the keys equal, so the chain stays and just the differing values are sent.
    if (keysOf(processing().effects) != m_effectChainIdentities) {
        rebuildEffectChain();
        return;
    }
    EffectChain *chain = liveEffectChain();
    if (!chain)
        return;
    // Nothing renders a chain the transport does not play: its states restore at once.
    const bool held = !m_host.transport() || !m_host.transport()->isLive();
    const std::size_t slots = chain->slots().size();
    for (std::size_t i = 0; i < processing().effects.size(); ++i) {
        const SampleEffect &effect = processing().effects[i];
        if (i < slots)
            chain->setBypassed(i, effect.bypass);
        if (i < EffectChain::kGainedSlots && i < slots)
            chain->setGains(i, effect.inputGainDB, effect.outputGainDB);
        // A state is sent only when it differs from the one last applied. Without this check each
        // gain change would restore the stored state and overwrite what the user has since set in
        // the plug-in.
        if (i >= m_effectAppliedStates.size() || effect.state == m_effectAppliedStates[i])
            continue;
        chain->setState(effect.state, i, held);
        m_effectAppliedStates[i] = effect.state;
        // Read back from the plug-in, whose report may differ from the bytes it was given;
        // otherwise the restore itself would look like a user edit.
        if (i < m_effectBaselines.size())
            m_effectBaselines[i] = chain->state(i);
    }
}

void SampleEditorInserts::shutDown()
{
    // A build still running finds its token stopped when it returns and releases its own chain.
    m_effectBuildStop.request_stop();
    cancelEffectMatch();
    if (m_effectChain)
        m_effectChain->uninitializeUnits();
    m_effectChain.reset();
    m_effectChainIdentities.clear();
    m_installedEffectIdentities.clear();
    setEffectsLoading(false);
}

// --- Plug-in states ---

SampleEditorInserts::CapturedEffects SampleEditorInserts::effectsWithCapturedStates() const
{
    // Without a live chain of the same length, states cannot be assigned to inserts by index, so
    // the recipe's own are returned with no reported states.
    EffectChain *chain = liveEffectChain();
    if (!chain || chain->slots().size() != processing().effects.size())
        return {processing().effects, std::nullopt};
    std::vector<EffectState> states = chain->currentStates();
    std::vector<SampleEffect> effects = processing().effects;
    for (std::size_t i = 0; i < effects.size(); ++i) {
        // Against the baseline, not the recipe: an untouched plug-in keeps the stored bytes.
        if (m_missingEffects.contains(static_cast<int>(i)) || i >= m_effectBaselines.size() ||
            states[i] == m_effectBaselines[i])
            continue;
        effects[i].state = states[i];
    }
    return {std::move(effects), std::move(states)};
}

void SampleEditorInserts::captureEffectStates(bool onlyWhenEdited)
{
    EffectChain *chain = liveEffectChain();
    // The edited flag is asked for even when the capture is unconditional, so this edit does not
    // trigger another capture later.
    const bool edited = chain && chain->takeEdited();
    if (!edited && onlyWhenEdited)
        return;
    CapturedEffects captured = effectsWithCapturedStates();
    if (captured.effects == processing().effects)
        return;
    // Applied states and baselines are updated before the recipe. The sync that follows the change
    // then finds nothing new and does not send the plug-ins their own states back.
    m_effectAppliedStates.clear();
    for (const SampleEffect &effect : captured.effects)
        m_effectAppliedStates.push_back(effect.state);
    m_effectBaselines = captured.states.value_or(std::vector<EffectState>{});
    m_capturingEffectStates = true;
    m_host.mutateProcessing(
        [&captured](SampleProcessing &p) { p.effects = std::move(captured.effects); });
    m_capturingEffectStates = false;
}

// --- Editing the inserts ---

void SampleEditorInserts::setEffectList(std::vector<SampleEffect> effects)
{
    m_host.mutateProcessing([&effects](SampleProcessing &p) { p.effects = std::move(effects); });
}

void SampleEditorInserts::editEffect(int slot, const std::function<void(SampleEffect &)> &change)
{
    // Checked before mutateProcessing, so a bad slot does not enter the edit path at all.
    if (!hasSlot(processing().effects, slot))
        return;
    m_host.mutateProcessing(
        [&](SampleProcessing &p) { change(p.effects[static_cast<std::size_t>(slot)]); });
}

void SampleEditorInserts::insertEffect(const EffectCatalog::Entry &entry, int slot)
{
    // The limit on the slot also limits the list: appending happens only when the slot is at or
    // past the end, so at most three inserts exist then and four afterwards.
    if (slot < 0 || slot >= kMaxEffects)
        return;
    SampleEffect effect;
    effect.type = entry.type;
    effect.subtype = entry.subtype;
    effect.manufacturer = entry.manufacturer;
    effect.name = entry.name;
    effect.manufacturerName = entry.manufacturerName;
    if (!entry.uri.empty())
        effect.uri = entry.uri;
    const auto targets = m_effectTargets.targets();
    // Looked up after the identity fields are filled in, because the component key comes from
    // them.
    const auto remembered = targets.find(effect.componentKey());
    effect.targetPeakDB = remembered != targets.end() ? remembered->second : kDefaultTargetPeakDB;

    // Current plug-in states are taken along, because a changed list usually rebuilds the chain
    // from the recipe and edits held only by the running plug-ins would be lost.
    std::vector<SampleEffect> effects = effectsWithCapturedStates().effects;
    // With two inserts, slot 1 replaces the second, while slot 3 appends and the new insert lands
    // in slot 2.
    if (slot < static_cast<int>(effects.size()))
        effects[static_cast<std::size_t>(slot)] = std::move(effect);
    else
        effects.push_back(std::move(effect));
    setEffectList(std::move(effects));
}

void SampleEditorInserts::removeEffect(int slot)
{
    if (!hasSlot(processing().effects, slot))
        return;
    std::vector<SampleEffect> effects = effectsWithCapturedStates().effects;
    effects.erase(effects.begin() + slot);
    setEffectList(std::move(effects));
}

void SampleEditorInserts::moveEffect(int from, int to)
{
    std::vector<SampleEffect> effects = effectsWithCapturedStates().effects;
    const int n = static_cast<int>(effects.size());
    // The target is the index in the finished list. With A, B, C, moving 0 to 9 gives a target of
    // 2 and the order B, C, A. An empty list is turned away below by the check on the source slot.
    const int t = std::min(n - 1, to);
    if (from < 0 || from >= n || to < 0 || t == from)
        return;
    SampleEffect moved = std::move(effects[static_cast<std::size_t>(from)]);
    effects.erase(effects.begin() + from);
    effects.insert(effects.begin() + t, std::move(moved));
    setEffectList(std::move(effects));
}

void SampleEditorInserts::setEffectBypass(bool bypass, int slot)
{
    editEffect(slot, [bypass](SampleEffect &e) { e.bypass = bypass; });
}

void SampleEditorInserts::setEffectInputGain(int slot, double dB)
{
    // std::clamp passes NaN through unchanged, so it has to be refused before the recipe is
    // touched.
    if (std::isnan(dB))
        return;
    editEffect(slot, [dB](SampleEffect &e) { e.inputGainDB = clampedGain(dB); });
}

void SampleEditorInserts::setEffectOutputGain(int slot, double dB)
{
    if (std::isnan(dB))
        return;
    editEffect(slot, [dB](SampleEffect &e) { e.outputGainDB = clampedGain(dB); });
}

void SampleEditorInserts::setEffectTargetPeak(int slot, double dB)
{
    if (!hasSlot(processing().effects, slot))
        return;
    editEffect(slot, [dB](SampleEffect &e) { e.targetPeakDB = dB; });
    // Stored by component key, so the next insert of this plug-in starts with the same target in
    // whichever slot it goes.
    m_effectTargets.remember(processing().effects[static_cast<std::size_t>(slot)].componentKey(),
                             dB);
}

void SampleEditorInserts::setEffectTail(bool on)
{
    m_host.mutateProcessing([on](SampleProcessing &p) { p.effectTail = on; });
}

// --- Plug-in access ---

Lv2Plugin *SampleEditorInserts::effectUnit(int slot) const
{
    EffectChain *chain = liveEffectChain();
    if (!chain || slot < 0 || slot >= static_cast<int>(chain->slots().size()))
        return nullptr;
    // Still null for a slot whose plug-in is missing.
    return chain->slots()[static_cast<std::size_t>(slot)].unit.get();
}

void SampleEditorInserts::sendMIDI(std::uint32_t message, int slot)
{
    // A unit implies a live chain, so the pointer used below is not null.
    if (!effectUnit(slot))
        return;
    liveEffectChain()->sendMIDI(static_cast<std::size_t>(slot), message);
    if (SampleEditorTransport *transport = m_host.transport())
        transport->wake();
}

// --- Measurements ---

void SampleEditorInserts::matchEffectOutput(int slot)
{
    startEffectMeasurement(slot, true);
}

void SampleEditorInserts::targetEffectInput(int slot)
{
    startEffectMeasurement(slot, false);
}

void SampleEditorInserts::cancelEffectMatch()
{
    // The stop request lets the worker end early; raising the generation also rejects a result
    // that is already on its way back.
    m_effectMatchStop.request_stop();
    ++m_effectMatchGeneration;
    setMatchingEffectSlot(std::nullopt);
    setTargetingEffectSlot(std::nullopt);
}

void SampleEditorInserts::startEffectMeasurement(int slot, bool matching)
{
    if (m_matchingEffectSlot || m_targetingEffectSlot) {
        cancelEffectMatch();
        return;
    }
    // A bypassed, missing or still loading plug-in gives nothing to measure.
    if (!hasSlot(processing().effects, slot) ||
        processing().effects[static_cast<std::size_t>(slot)].bypass ||
        m_missingEffects.contains(slot) || m_effectsLoading)
        return;
    setNoSignalEffectSlot(std::nullopt);
    SampleProcessing recipe = processing();
    // The measurement hears the plug-ins as they are set now, while the recipe itself stays
    // unedited.
    recipe.effects = effectsWithCapturedStates().effects;
    // Only the inserts up to and including the slot can affect its levels. For slot 1 these are
    // the first two keys, so a later insert may change without voiding the result.
    const std::vector<std::string> keys =
        keysOf(recipe.effects, static_cast<std::size_t>(slot) + 1);
    const double target = recipe.effects[static_cast<std::size_t>(slot)].targetPeakDB;
    if (matching)
        setMatchingEffectSlot(slot);
    else
        setTargetingEffectSlot(slot);

    const std::stop_source stop;
    m_effectMatchStop = stop;
    const std::uint64_t generation = ++m_effectMatchGeneration;
    m_workers.run(
        stop,
        [matching, slot, recipe = std::move(recipe), source = m_sourcePath](std::stop_token token) {
            Measurement measured;
            if (matching) {
                std::tie(measured.value, measured.other) =
                    SampleProcessor::measureInsertLoudness(source, recipe, slot, token);
            } else {
                measured.value =
                    SampleProcessor::measureInsertInputPeak(source, recipe, slot, token);
            }
            return measured;
        },
        [this, generation, matching, slot, target, keys](Measurement measured) {
            finishEffectMeasurement(generation, matching, slot, keys, measured.value,
                                    measured.other, target, std::nullopt);
        },
        [this, generation, matching, slot, target, keys](std::exception_ptr error) {
            finishEffectMeasurement(generation, matching, slot, keys, 0, 0, target,
                                    describeException(error));
        });
}

void SampleEditorInserts::finishEffectMeasurement(std::uint64_t generation, bool matching, int slot,
                                                  std::vector<std::string> keys, double value,
                                                  double other, double target,
                                                  std::optional<QString> error)
{
    // A cancelled or replaced measurement ends here without touching the slot marks, which may
    // belong to a newer one.
    if (generation != m_effectMatchGeneration || !(m_matchingEffectSlot || m_targetingEffectSlot))
        return;
    // Cleared before the gain is edited, so the mark is gone by the time the recipe change reaches
    // recipeChanged.
    if (matching)
        setMatchingEffectSlot(std::nullopt);
    else
        setTargetingEffectSlot(std::nullopt);
    if (error) {
        m_host.setRenderError(std::move(error));
        return;
    }
    // Inserts added, removed or reordered meanwhile: the result belongs to another chain.
    if (keysOf(processing().effects, static_cast<std::size_t>(slot) + 1) != keys)
        return;
    if (matching) {
        const double input = value;
        const double output = other;
        // Silence or a non-finite value would make the ratio below meaningless, so the slot is
        // marked and its gain left alone.
        if (!std::isfinite(input) || !std::isfinite(output) || input < kLowestEnergy ||
            output < kLowestEnergy) {
            setNoSignalEffectSlot(slot);
            return;
        }
        // The values are energies, hence the factor 10. An input of 0.04 and an output of 0.01
        // give a ratio of 4 and a gain of about +6 dB.
        const double dB = clampedGain(10 * std::log10(input / output));
        editEffect(slot, [dB](SampleEffect &e) { e.outputGainDB = dB; });
        return;
    }
    // The value is an amplitude, hence the factor 20. A peak of 0 gives minus infinity, which the
    // finite check below catches.
    const double peakDB = 20 * std::log10(value);
    if (!std::isfinite(peakDB) || peakDB < kLowestPeakDB) {
        setNoSignalEffectSlot(slot);
        return;
    }
    // With a target of -12 dB, a peak of 0.5 (about -6 dB) gives a gain of about -6 dB. A peak of
    // -60 dB would need +48 and is clamped to +24.
    const double dB = clampedGain(target - peakDB);
    editEffect(slot, [dB](SampleEffect &e) { e.inputGainDB = dB; });
}

// --- Published fields ---

void SampleEditorInserts::setMissingEffects(std::set<int> missing)
{
    // This setter and the ones below signal only real changes, and assign the member first so that
    // a receiver reads the new value.
    if (m_missingEffects == missing)
        return;
    m_missingEffects = std::move(missing);
    Q_EMIT missingEffectsChanged();
}

void SampleEditorInserts::setEffectsLoading(bool loading)
{
    if (m_effectsLoading == loading)
        return;
    m_effectsLoading = loading;
    Q_EMIT effectsLoadingChanged();
}

void SampleEditorInserts::setMatchingEffectSlot(std::optional<int> slot)
{
    if (m_matchingEffectSlot == slot)
        return;
    m_matchingEffectSlot = slot;
    Q_EMIT matchingEffectSlotChanged();
}

void SampleEditorInserts::setTargetingEffectSlot(std::optional<int> slot)
{
    if (m_targetingEffectSlot == slot)
        return;
    m_targetingEffectSlot = slot;
    Q_EMIT targetingEffectSlotChanged();
}

void SampleEditorInserts::setNoSignalEffectSlot(std::optional<int> slot)
{
    if (m_noSignalEffectSlot == slot)
        return;
    m_noSignalEffectSlot = slot;
    Q_EMIT noSignalEffectSlotChanged();
}

} // namespace quillo
