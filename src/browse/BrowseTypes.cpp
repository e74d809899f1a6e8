/*
 * Backs the browse screens' small values: tables that turn enum cases into texts and back,
 * equality that ignores how accented letters are encoded, the order of the sets panel, and the
 * arithmetic of a chip tune's preview window. An enum's stored names, its parser and its list of
 * cases draw on one table, so they stay in step. For the window, hitChipRange picks the handle
 * that dragChipRange then moves, while ChipSettings turns the start, length and mutes into a
 * render request.
 */
#include "browse/BrowseTypes.h"

#include "browse/BackupBrowserViewModel.h"
#include "core/FinderOrder.h"
#include "core/RawValue.h"
#include "core/UnicodeText.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillo {

namespace {

// These texts are stored names, so changing one makes a value saved under the old text unreadable
// to searchFilterFromRaw. A new enum case needs a row here and in kFilterNouns, with the array
// sizes raised to match.
constexpr std::array<RawValueEntry<BrowseSearchFilter>, 11> kFilters{{
    {BrowseSearchFilter::all, "all"},
    {BrowseSearchFilter::songs, "songs"},
    {BrowseSearchFilter::instruments, "instruments"},
    {BrowseSearchFilter::samples, "samples"},
    {BrowseSearchFilter::themes, "themes"},
    {BrowseSearchFilter::scales, "scales"},
    {BrowseSearchFilter::bundles, "bundles"},
    {BrowseSearchFilter::renders, "renders"},
    {BrowseSearchFilter::unused, "unused"},
    {BrowseSearchFilter::other, "other"},
    {BrowseSearchFilter::history, "history"},
}};

constexpr std::array<RawValueEntry<BrowseSearchFilter>, 11> kFilterNouns{{
    {BrowseSearchFilter::all, "files"},
    {BrowseSearchFilter::songs, "songs"},
    {BrowseSearchFilter::instruments, "instruments"},
    {BrowseSearchFilter::samples, "samples"},
    {BrowseSearchFilter::themes, "themes"},
    {BrowseSearchFilter::scales, "scales"},
    {BrowseSearchFilter::bundles, "bundles"},
    {BrowseSearchFilter::renders, "renders"},
    {BrowseSearchFilter::unused, "unused samples"},
    {BrowseSearchFilter::other, "other files"},
    {BrowseSearchFilter::history, "edited samples"},
}};

constexpr std::array<RawValueEntry<BrowseSearchScope>, 2> kScopes{{
    {BrowseSearchScope::thisFolder, "thisFolder"},
    {BrowseSearchScope::wholeBackup, "wholeBackup"},
}};

constexpr std::array<RawValueEntry<BrowseSetSort>, 2> kSetSorts{{
    {BrowseSetSort::name, "name"},
    {BrowseSetSort::added, "added"},
}};

bool sameText(const QString &a, const QString &b)
{
    // Plain equality is tried first, so precomposed copies are built only for texts that differ in
    // their code units.
    return a == b || UnicodeText::precomposed(a) == UnicodeText::precomposed(b);
}

} // namespace

QString rawValue(BrowseSearchFilter filter)
{
    return rawValueIn(kFilters, filter);
}

std::optional<BrowseSearchFilter> searchFilterFromRaw(QStringView raw)
{
    return fromRawValueIn(kFilters, raw);
}

const std::array<BrowseSearchFilter, 11> &allSearchFilters()
{
    // Static storage keeps the returned reference valid after the call.
    static constexpr std::array<BrowseSearchFilter, 11> cases = casesOf(kFilters);
    return cases;
}

QString searchFilterNoun(BrowseSearchFilter filter)
{
    return rawValueIn(kFilterNouns, filter);
}

QString rawValue(BrowseSearchScope scope)
{
    return rawValueIn(kScopes, scope);
}

std::optional<BrowseSearchScope> searchScopeFromRaw(QStringView raw)
{
    return fromRawValueIn(kScopes, raw);
}

const std::array<BrowseSearchScope, 2> &allSearchScopes()
{
    static constexpr std::array<BrowseSearchScope, 2> cases = casesOf(kScopes);
    return cases;
}

QString searchScopeLabel(BrowseSearchScope scope, bool isBrowsingMacFolder)
{
    if (scope == BrowseSearchScope::thisFolder)
        return QStringLiteral("THIS FOLDER");
    return isBrowsingMacFolder ? QStringLiteral("WHOLE FOLDER") : QStringLiteral("WHOLE BACKUP");
}

QString rawValue(BrowseSetSort sort)
{
    return rawValueIn(kSetSorts, sort);
}

std::optional<BrowseSetSort> setSortFromRaw(QStringView raw)
{
    return fromRawValueIn(kSetSorts, raw);
}

const std::array<BrowseSetSort, 2> &allSetSorts()
{
    static constexpr std::array<BrowseSetSort, 2> cases = casesOf(kSetSorts);
    return cases;
}

const QSet<QString> &m8FileExtensions()
{
    static const QSet<QString> set{QStringLiteral("m8s"), QStringLiteral("m8i"),
                                   QStringLiteral("m8t"), QStringLiteral("m8n")};
    return set;
}

bool operator==(const BrowseOrigin::Backup &a, const BrowseOrigin::Backup &b)
{
    return sameText(a.setFolder, b.setFolder) && sameText(a.versionFolder, b.versionFolder) &&
           sameText(a.relativePath, b.relativePath);
}

bool operator==(const BrowseOrigin::Mac &a, const BrowseOrigin::Mac &b)
{
    return a.folderID == b.folderID && sameText(a.relativePath, b.relativePath);
}

bool operator==(const BrowseHistoryEntry &a, const BrowseHistoryEntry &b)
{
    // The node counts by its URL alone, so a new file size or date inside it leaves two entries
    // equal.
    return a.node == b.node && a.savedAt == b.savedAt && a.origin == b.origin &&
           a.availability == b.availability && sameText(a.sourceLabel, b.sourceLabel) &&
           sameText(a.searchPath, b.searchPath);
}

bool operator==(const BrowseSetRow &a, const BrowseSetRow &b)
{
    return a.item == b.item && a.setID == b.setID && a.node == b.node && a.origin == b.origin &&
           a.availability == b.availability && sameText(a.sourceLabel, b.sourceLabel) &&
           a.isEdited == b.isEdited;
}

void sortSetRows(QList<BrowseSetRow> &rows, BrowseSetSort sort)
{
    if (sort == BrowseSetSort::added) {
        std::stable_sort(rows.begin(), rows.end(),
                         [](const BrowseSetRow &a, const BrowseSetRow &b) {
                             // Strictly greater puts the newest first; rows added at the same
                             // moment keep their earlier order because the sort is stable.
                             return a.item.addedAt > b.item.addedAt;
                         });
        return;
    }
    // One collator serves the whole sort; rows whose names it ranks equal also keep their order.
    const QCollator collator = finderCollator();
    std::stable_sort(rows.begin(), rows.end(), [&](const BrowseSetRow &a, const BrowseSetRow &b) {
        return collator.compare(a.node.name, b.node.name) < 0;
    });
}

bool operator==(const BrowseMacSelection &a, const BrowseMacSelection &b)
{
    return a.backupSet == b.backupSet && a.folder == b.folder && sameText(a.url, b.url);
}

bool operator==(const BrowseVersionSelection &a, const BrowseVersionSelection &b)
{
    return sameText(a.versionURL, b.versionURL) && sameText(a.rsyncPath, b.rsyncPath) &&
           a.backupSet == b.backupSet && a.version == b.version;
}

bool operator==(const SetStagePlanKey &a, const SetStagePlanKey &b)
{
    // The optionals are compared by hand because their own equality would compare the ids code
    // unit by code unit. Both ids are read only once both are known to be present; two absent
    // cards are equal.
    const bool sameCard =
        a.card.has_value() == b.card.has_value() && (!a.card || sameText(*a.card, *b.card));
    return sameCard && sameText(a.folder, b.folder) && a.includeSubsets == b.includeSubsets &&
           a.includeChanged == b.includeChanged;
}

ChipSettings ChipSettings::withStart(double newStart, std::optional<double> duration) const
{
    // Read before the start moves, because an unset length depends on the start. In a 100 s tune
    // with start 0 and no length this is 30; moving to 90 leaves room for 10, so the length
    // becomes 10, and moving to 99.8 gives the 0.5 minimum.
    const double current = renderLength(duration);
    ChipSettings moved = *this;
    moved.start = newStart;
    const double room = moved.longestLength(duration);
    moved.length = room < current ? room : current;
    return moved;
}

double ChipSettings::longestLength(std::optional<double> duration) const
{
    // Infinity stands for an unknown duration and clamps to 300. A start past the tune's end gives
    // a negative rest, which clamps to 0.5.
    const double total = duration.value_or(std::numeric_limits<double>::infinity());
    return std::clamp(total - start, 0.5, 300.0);
}

double ChipSettings::renderLength(std::optional<double> duration) const
{
    // A chosen length is returned as it is, not fitted to the duration; withStart is what shortens
    // it.
    if (length)
        return *length;
    const double total = duration.value_or(std::numeric_limits<double>::infinity());
    // With 20 s left this gives 20, with 100 s left 30, and with 0.2 s left 0.5.
    return std::min(std::clamp(total - start, 0.5, 300.0), 30.0);
}

double ChipSettings::streamEnd() const
{
    // With no length and a start of 4000 the default end would lie before the start, so the outer
    // max returns 4000 and the range is empty rather than reversed.
    return std::max(length ? start + *length : 3600.0, start);
}

std::vector<int> ChipSettings::mutedList() const
{
    // QSet iterates in no defined order, so sorting is what gives equal sets equal lists.
    std::vector<int> list(muted.cbegin(), muted.cend());
    std::sort(list.begin(), list.end());
    return list;
}

std::vector<ChipStreamCommand> ChipSettings::initialStreamCommands() const
{
    if (muted.isEmpty())
        return {};
    return {ChipStreamCommand::mute(mutedList())};
}

ChipRender ChipSettings::renderRequest(ChipKind kind, std::optional<double> duration,
                                       int startSong) const
{
    const double taken = renderLength(duration);
    std::vector<int> list = mutedList();
    switch (kind) {
    case ChipKind::module:
        return {ChipRender::Module{start, taken, std::move(list)}};
    case ChipKind::sid: {
        // Mutes are kept from 0 but SID voices count from 1, so a muted {0, 2} is sent as {1, 3}.
        for (int &voice : list)
            voice += 1;
        // Stays empty for the asTune model, which leaves the choice of chip to the tune.
        std::optional<SIDTune::Model> chip;
        if (model == ChipStreamCommand::Model::mos6581)
            chip = SIDTune::Model::mos6581;
        else if (model == ChipStreamCommand::Model::mos8580)
            chip = SIDTune::Model::mos8580;
        return {ChipRender::SID{song.value_or(startSong), start, taken, std::move(list), chip}};
    }
    case ChipKind::tfmx:
        return {ChipRender::TFMX{song.value_or(1), start, taken, std::move(list)}};
    }
    return {ChipRender::Module{}};
}

std::optional<ChipRangeHandle> hitChipRange(double x, double start, double end)
{
    const double toStart = std::abs(x - start);
    const double toEnd = std::abs(x - end);
    // Edges are tested before the body, so a press 4 points inside an edge takes that edge. In a
    // narrow range both can be within reach, and the nearer wins.
    if (std::min(toStart, toEnd) <= 6.0)
        return toStart < toEnd ? ChipRangeHandle::start : ChipRangeHandle::end;
    if (start < x && x < end)
        return ChipRangeHandle::body;
    return std::nullopt;
}

ChipRangeDrag dragChipRange(ChipRangeHandle handle, double lower, double upper, double delta,
                            bool fine, std::optional<double> songLength)
{
    const double quantum = fine ? 0.01 : 0.1;
    // Slowing comes before snapping: a delta of 0.26 takes an edge at 10 to 10.3 normally and to
    // 10.03 when fine.
    if (fine)
        delta /= 10;
    // Snaps the resulting position, not the distance, so an edge that was off the grid lands on
    // it: 10.04 moved by 0.2 goes to 10.2.
    const auto snap = [quantum](double seconds) { return quantum * std::round(seconds / quantum); };
    switch (handle) {
    case ChipRangeHandle::start: {
        // The lower bound holds the window to 300 s and the start to 0 or later: with the end at
        // 350 the start stops at 50.
        double start = std::max(snap(lower + delta), std::max(upper - 300, 0.0));
        // With the end at 20, a start dragged to 25 stops at 19.5.
        start = std::min(start, upper - 0.5);
        return {start, upper - start};
    }
    case ChipRangeHandle::end: {
        double end = std::max(snap(upper + delta), lower + 0.5);
        end = std::min(end, lower + 300);
        if (songLength)
            end = std::min(end, *songLength);
        // The song may end less than 0.5 s after the window's start; the minimum length then wins,
        // so with lower at 10 and a 10.2 s song the length is 0.5.
        return {lower, std::max(end - lower, 0.5)};
    }
    case ChipRangeHandle::body: {
        const double length = upper - lower;
        // A 10 s window in a 60 s song starts at 50 at the latest. A window longer than its song
        // would make this negative, so it is held at 0.
        const double latest = std::max(songLength ? *songLength - length : 600.0, 0.0);
        return {std::min(std::max(snap(lower + delta), 0.0), latest), length};
    }
    }
    return {lower, upper - lower};
}

} // namespace quillo
