#pragma once

#include "samples/EffectChain.h"

#include <QObject>

#include <map>
#include <optional>
#include <set>
#include <vector>

namespace quillo {

// The input and output level of each effect insert of the live chain, with a clip indicator
// per side held for 1.5 s after the last over. Owned by the editor's view model; the screens
// observe it apart. GUI thread.
class SampleEditorEffectMeters : public QObject
{
    Q_OBJECT

public:
    struct Levels {
        float inputPeakDB = -160;
        float outputPeakDB = -160;
        friend bool operator==(const Levels &, const Levels &) = default;
    };

    static constexpr double kClipHoldSeconds = 1.5;

    explicit SampleEditorEffectMeters(QObject *parent = nullptr);

    const std::vector<std::optional<Levels>> &levels() const { return m_levels; }
    const std::set<int> &inputClipped() const { return m_inputClipped; }
    const std::set<int> &outputClipped() const { return m_outputClipped; }
    // False while the transport is not live: no insert meters to show.
    bool available() const { return m_available; }
    void setAvailable(bool available);

    // Takes the chain's readings; `now` is monotonic seconds. `levels` is assigned every time.
    void update(const std::vector<std::optional<EffectChain::SlotMeter>> &readings, double now);
    void reset();
    void clearClips();
    // The screens call it when the user clicks a slot's clip indicator.
    void clearClip(int slot);

Q_SIGNALS:
    void levelsChanged();
    void clipsChanged(); // inputClipped, outputClipped
    void availableChanged();

private:
    void setClipped(std::set<int> input, std::set<int> output);

    std::vector<std::optional<Levels>> m_levels;
    std::set<int> m_inputClipped;
    std::set<int> m_outputClipped;
    std::map<int, double> m_lastInputOver;
    std::map<int, double> m_lastOutputOver;
    bool m_available = true;
};

} // namespace quillo
