/*
 * Derives slice regions and the active inserts from an edit recipe, and feeds recipes to the
 * record hash. Markers are filtered, sorted through pointers so that the recipe stays untouched,
 * then cut into regions whose fades fit. Hashing descends from the recipe into its nested records,
 * all feeding the same hasher in a fixed order. Equal recipes must feed equal bytes, so nothing
 * that equality ignores may be added here.
 */
#include "samples/dsp/SampleProcessing.h"

#include <algorithm>

namespace quillo {
namespace {

double notBelowZero(double value)
{
    return value >= 0 ? value : 0; // a NaN gives 0
}

void add(RecordHasher &hasher, const ClosedRange &range)
{
    hasher.add(range.lower);
    hasher.add(range.upper);
}

template <typename Record>
void addOptional(RecordHasher &hasher, const std::optional<Record> &value)
{
    hasher.add(value.has_value());
    if (value)
        hashInto(hasher, *value);
}

template <typename Record> void addList(RecordHasher &hasher, const std::vector<Record> &list)
{
    // The count marks where a list ends; without it, elements of neighbouring lists could feed the
    // same bytes when divided differently.
    hasher.add(static_cast<std::uint64_t>(list.size()));
    for (const Record &element : list)
        hashInto(hasher, element);
}

} // namespace

std::vector<SampleProcessing::SliceRegion> SampleProcessing::sliceRegions(double duration) const
{
    std::vector<SliceRegion> regions;
    // Written as a negation so that a NaN duration also returns no regions.
    if (!(duration > 0))
        return regions;
    std::vector<const SampleSlice *> inside;
    for (const SampleSlice &slice : slices) {
        // A marker exactly at the end is dropped, as its region would be empty. A NaN position
        // fails both tests, which keeps the sort's ordering valid.
        if (slice.position >= 0 && slice.position < duration)
            inside.push_back(&slice);
    }
    // Markers at the same position keep their order in `slices`: the earlier ones get regions of
    // zero length and the last one gets the audio.
    std::stable_sort(inside.begin(), inside.end(), [](const SampleSlice *a, const SampleSlice *b) {
        return a->position < b->position;
    });
    regions.reserve(inside.size());
    for (std::size_t i = 0; i < inside.size(); ++i) {
        const SampleSlice &slice = *inside[i];
        const double start = slice.position;
        // Markers at 1 and 3 in a duration of 4 give regions 1 to 3 and 3 to 4; the second before
        // the first marker belongs to no region.
        const double end = i + 1 < inside.size() ? inside[i + 1]->position : duration;
        const double length = std::max(end - start, 0.0);
        const double fadeInLimited = std::min(length, notBelowZero(slice.fadeIn));
        // The fade-in takes its length first and the fade-out gets what is left: in a region of 1
        // s, fades of 0.75 and 0.5 become 0.75 and 0.25.
        const double fadeOutLimited =
            std::min(notBelowZero(length - fadeInLimited), notBelowZero(slice.fadeOut));
        regions.push_back({static_cast<std::int64_t>(i), start, end, slice.gainDB, slice.reverse,
                           slice.normalize, fadeInLimited, fadeOutLimited, slice.fadeInCurve,
                           slice.fadeOutCurve});
    }
    return regions;
}

std::vector<SampleEffect> SampleProcessing::activeEffects() const
{
    std::vector<SampleEffect> active;
    std::copy_if(effects.begin(), effects.end(), std::back_inserter(active),
                 [](const SampleEffect &effect) { return !effect.bypass; });
    return active;
}

void hashInto(RecordHasher &hasher, const SampleSlice &slice)
{
    hasher.add(slice.position);
    hasher.add(slice.gainDB);
    hasher.add(slice.reverse);
    hasher.add(slice.normalize);
    hasher.add(slice.fadeIn);
    hasher.add(slice.fadeOut);
    hasher.add(slice.fadeInCurve);
    hasher.add(slice.fadeOutCurve);
}

void hashInto(RecordHasher &hasher, const SampleLoopRegion &region)
{
    hasher.add(region.start);
    hasher.add(region.end);
}

void hashInto(RecordHasher &hasher, const SampleLeadIn::Stretch &stretch)
{
    hasher.add(stretch.start);
    hasher.add(stretch.end);
    hasher.add(stretch.reverse);
    hasher.add(stretch.gainDB);
    // The hasher has no overload for a ClosedRange, so the presence flag and the value are fed
    // separately, in the form it uses for optionals.
    hasher.add(stretch.normalizing.has_value());
    if (stretch.normalizing)
        add(hasher, *stretch.normalizing);
    hasher.add(stretch.followsNormalize);
}

void hashInto(RecordHasher &hasher, const SampleLeadIn &leadIn)
{
    addList(hasher, leadIn.stretches);
}

void hashInto(RecordHasher &hasher, const SampleProcessing &recipe)
{
    add(hasher, recipe.trim);
    hasher.add(recipe.fadeIn);
    hasher.add(recipe.fadeOut);
    hasher.add(recipe.fadeInCurve);
    hasher.add(recipe.fadeOutCurve);
    hasher.add(recipe.inputGainDB);
    hasher.add(recipe.gainDB);
    hasher.add(recipe.normalize);
    hasher.add(recipe.reverse);
    hasher.add(recipe.loopWholeSample);
    addOptional(hasher, recipe.loopRegion);
    hasher.add(recipe.limit);
    hasher.add(recipe.limiterCeilingDB);
    hasher.add(recipe.limiterReleaseMS);
    hasher.add(recipe.limiterAutoRelease);
    // The style is fed as its raw string. An absent style feeds different bytes from an explicit
    // clean, matching equality, which also tells them apart.
    hasher.add(recipe.limiterStyle ? std::optional(rawOf(kLimiterStyles, *recipe.limiterStyle))
                                   : std::nullopt);
    addOptional(hasher, recipe.compressor);
    addOptional(hasher, recipe.tape);
    addOptional(hasher, recipe.leadIn);
    hasher.add(recipe.positionOffset);
    addList(hasher, recipe.slices);
    addList(hasher, recipe.effects);
    hasher.add(recipe.effectTail);
}

} // namespace quillo
