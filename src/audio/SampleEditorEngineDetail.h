#pragma once

// What the sample editor engine's source files share; included by them only.
#include "audio/SampleEditorEngine.h"

#include <algorithm>
#include <memory>

namespace quillo {

namespace SampleEditorEngineDetail {

inline constexpr std::int64_t kHistoryMask = SampleEditorEngine::kHistoryFrames - 1;

inline bool effectsActive(const SampleProcessing &recipe, const EffectChain *chain)
{
    return chain && std::any_of(recipe.effects.begin(), recipe.effects.end(),
                                [](const SampleEffect &effect) { return !effect.bypass; });
}

inline std::int64_t positiveModulo(std::int64_t value, std::int64_t modulus)
{
    const std::int64_t r = value % modulus;
    return r < 0 ? r + modulus : r;
}

// The resolved tuning without its curves: their values are already applied, and a tuning
// without curves can be copied into a stage without allocating.
inline std::shared_ptr<const DynamicsTuning> resolvedTuning(const SampleProcessing &recipe)
{
    auto tuning = std::make_shared<DynamicsTuning>(DynamicsTuning::standard().resolved(recipe));
    tuning->curves.clear();
    return tuning;
}

} // namespace SampleEditorEngineDetail

template <typename T>
void SampleEditorEngine::replaceShared(std::shared_ptr<T> &field, std::shared_ptr<T> value)
{
    if (field == value)
        return;
    std::shared_ptr<const void> old = std::move(field);
    field = std::move(value);
    ++m_shared.retireSerial;
    park(std::move(old), m_shared.retireSerial, nullptr);
}

} // namespace quillo
