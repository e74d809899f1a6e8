#pragma once

#include "audio/EffectCatalog.h"
#include "core/ModelWorkers.h"
#include "editor/SampleEditorEditPath.h"
#include "samples/dsp/SampleProcessing.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

namespace quillo {

class EffectChain;
class Lv2Plugin;
class SampleEditorEffectMeters;
class SampleEditorRecipe;
class SampleEditorTransport;

// The sample editor's effect inserts: the plug-in chain built for the recipe's inserts and kept
// in step with it, the plug-ins' states, and the two level measurements that set an insert's
// gains. Edits go through the host's edit path; the host calls recipeChanged after each change.
// Owned by the editor's view model. GUI thread.
class SampleEditorInserts : public QObject
{
    Q_OBJECT

public:
    // What the inserts use of the editor they serve.
    class Host : public SampleEditorEditPath
    {
    public:
        virtual SampleEditorTransport *transport() const = 0;
        // The loaded file's sample rate; 0 before the load.
        virtual double sampleRate() const = 0;
    };

    using EffectState = std::optional<std::vector<std::uint8_t>>;
    // The recipe's inserts with the plug-ins' current states where a plug-in was edited, and
    // the states the chain reported (absent without a live chain of the same length).
    struct CapturedEffects {
        std::vector<SampleEffect> effects;
        std::optional<std::vector<EffectState>> states;
    };
    static constexpr int kMaxEffects = 4;
    static constexpr double kEffectGainLimitDB = 24;

    // `sourcePath` is the file the measurements read; `targets` outlives the inserts.
    SampleEditorInserts(Host &host, const SampleEditorRecipe &recipe,
                        SampleEditorEffectMeters &meters, EffectTargetMemory &targets,
                        QString sourcePath, QObject *parent = nullptr);

    const std::shared_ptr<EffectChain> &effectChain() const { return m_effectChain; }
    const std::vector<std::string> &effectChainIdentities() const
    {
        return m_effectChainIdentities;
    }
    const std::vector<std::string> &installedEffectIdentities() const
    {
        return m_installedEffectIdentities;
    }
    const std::set<int> &missingEffects() const { return m_missingEffects; }
    bool effectsLoading() const { return m_effectsLoading; }
    const std::optional<int> &matchingEffectSlot() const { return m_matchingEffectSlot; }
    const std::optional<int> &targetingEffectSlot() const { return m_targetingEffectSlot; }
    const std::optional<int> &noSignalEffectSlot() const { return m_noSignalEffectSlot; }

    // Slot numbers out of range are ignored by every operation below.
    // Puts a new insert of `entry` into `slot` 0 … 3 (replacing) or, past the last, at the end.
    void insertEffect(const EffectCatalog::Entry &entry, int slot);
    void removeEffect(int slot);
    // `to` beyond the last insert moves to the end.
    void moveEffect(int from, int to);
    void setEffectBypass(bool bypass, int slot);
    // dB clamped to ±24.
    void setEffectInputGain(int slot, double dB);
    void setEffectOutputGain(int slot, double dB);
    // Also remembered for the plug-in.
    void setEffectTargetPeak(int slot, double dB);
    void setEffectTail(bool on);
    // The running plug-in of a slot of the live chain, for its window; nullptr otherwise.
    Lv2Plugin *effectUnit(int slot) const;
    // A MIDI message (status, data 1, data 2 in the low three bytes) to a slot's plug-in; a
    // stopped live engine runs the chain for a moment to deliver it.
    void sendMIDI(std::uint32_t message, int slot);
    // Sets the slot's output gain so its output level matches its input level; while a
    // measurement runs, either call cancels it instead.
    void matchEffectOutput(int slot);
    // Sets the slot's input gain so the loudest peak it receives meets its target peak.
    void targetEffectInput(int slot);
    void cancelEffectMatch();
    // Copies edited plug-in states into the recipe (only after a reported edit when asked).
    void captureEffectStates(bool onlyWhenEdited);
    CapturedEffects effectsWithCapturedStates() const;
    // The installed chain while it was built for the recipe's inserts; nullptr otherwise.
    EffectChain *liveEffectChain() const;
    void rebuildEffectChain();
    void installEffectChain(std::shared_ptr<EffectChain> chain, std::vector<std::string> identities,
                            std::set<int> missing, std::vector<EffectState> appliedStates);
    // Pushes bypass, gains and changed states into the live chain; rebuilds when the recipe's
    // inserts are other plug-ins than the chain's.
    void syncEffectChain();
    // The recipe changed: a measurement ends (unless states were being captured) and the chain
    // follows.
    void recipeChanged();
    // Closing: no build, no measurement, the chain's plug-ins released.
    void shutDown();

Q_SIGNALS:
    void missingEffectsChanged();
    void effectsLoadingChanged();
    void matchingEffectSlotChanged();
    void targetingEffectSlotChanged();
    void noSignalEffectSlotChanged();

private:
    void editEffect(int slot, const std::function<void(SampleEffect &)> &change);
    void setEffectList(std::vector<SampleEffect> effects);
    void startEffectMeasurement(int slot, bool matching);
    void finishEffectMeasurement(std::uint64_t generation, bool matching, int slot,
                                 std::vector<std::string> keys, double value, double other,
                                 double target, std::optional<QString> error);
    void setMissingEffects(std::set<int> missing);
    void setEffectsLoading(bool loading);
    void setMatchingEffectSlot(std::optional<int> slot);
    void setTargetingEffectSlot(std::optional<int> slot);
    void setNoSignalEffectSlot(std::optional<int> slot);
    const SampleProcessing &processing() const;

    Host &m_host;
    const SampleEditorRecipe &m_recipe;
    SampleEditorEffectMeters &m_meters;
    EffectTargetMemory &m_effectTargets;
    QString m_sourcePath;
    std::shared_ptr<EffectChain> m_effectChain;
    std::vector<std::string> m_effectChainIdentities;
    std::vector<std::string> m_installedEffectIdentities;
    std::vector<EffectState> m_effectAppliedStates;
    std::vector<EffectState> m_effectBaselines;
    std::set<int> m_missingEffects;
    bool m_effectsLoading = false;
    bool m_capturingEffectStates = false;
    std::stop_source m_effectBuildStop;
    std::optional<int> m_matchingEffectSlot;
    std::optional<int> m_targetingEffectSlot;
    std::optional<int> m_noSignalEffectSlot;
    std::stop_source m_effectMatchStop;
    std::uint64_t m_effectMatchGeneration = 0; // of the running measurement
    ModelWorkers m_workers{this};
};

} // namespace quillo
