#pragma once

#include "audio/ChipStreamCommand.h"
#include "browse/FileNode.h"
#include "browse/MacFolderStore.h"
#include "browse/SetItem.h"
#include "chip/SIDTune.h"
#include "core/BackupSet.h"
#include "edits/EditEntry.h"
#include "edits/EditorIdentity.h"
#include "samples/SampleEditStore.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <array>
#include <optional>
#include <variant>
#include <vector>

namespace quillo {

class BackupBrowserViewModel;

// The small values the browse session and its screens exchange. Plain values, any thread.
// Text fields compare by canonical equivalence (two spellings of "é" are one text).

// The kind filter of the browse search, in its listed order.
enum class BrowseSearchFilter {
    all,
    songs,
    instruments,
    samples,
    themes,
    scales,
    bundles,
    renders,
    unused,
    other,
    history
};
// Its stored name, equal to the case's name.
QString rawValue(BrowseSearchFilter filter);
// The case whose name is exactly `raw` (case-sensitive); nothing for any other text.
std::optional<BrowseSearchFilter> searchFilterFromRaw(QStringView raw);
const std::array<BrowseSearchFilter, 11> &allSearchFilters();
// The plural the empty-result message names: "files", "unused samples", "edited samples", …
QString searchFilterNoun(BrowseSearchFilter filter);

// Where the browse search looks.
enum class BrowseSearchScope { thisFolder, wholeBackup };
QString rawValue(BrowseSearchScope scope);
std::optional<BrowseSearchScope> searchScopeFromRaw(QStringView raw);
const std::array<BrowseSearchScope, 2> &allSearchScopes();
// "THIS FOLDER"; "WHOLE FOLDER" while a folder of this computer is shown, else "WHOLE BACKUP".
QString searchScopeLabel(BrowseSearchScope scope, bool isBrowsingMacFolder);

// The order of the sets panel.
enum class BrowseSetSort { name, added };
QString rawValue(BrowseSetSort sort);
std::optional<BrowseSetSort> setSortFromRaw(QStringView raw);
const std::array<BrowseSetSort, 2> &allSetSorts();

// A pane of the browse tab that takes the keyboard.
enum class BrowseFocusRequest { sidebar, list };

// The M8's own file extensions: "m8s", "m8i", "m8t", "m8n" (lower case, no dot).
const QSet<QString> &m8FileExtensions();

// Where a file of the browse tab lies.
struct BrowseOrigin {
    // Inside a version folder of a backup set.
    struct Backup {
        QString setFolder;
        QString versionFolder;
        QString relativePath;
        friend bool operator==(const Backup &a, const Backup &b);
    };
    // Inside a folder of this computer.
    struct Mac {
        QUuid folderID;
        QString relativePath;
        friend bool operator==(const Mac &a, const Mac &b);
    };
    // Inside the generated-audio folder.
    struct Generated {
        friend bool operator==(const Generated &, const Generated &) = default;
    };
    // Inside an opened archive, a module's extracted samples or the application's caches.
    struct Archive {
        friend bool operator==(const Archive &, const Archive &) = default;
    };
    struct Elsewhere {
        friend bool operator==(const Elsewhere &, const Elsewhere &) = default;
    };

    std::variant<Backup, Mac, Generated, Archive, Elsewhere> value = Elsewhere{};

    static BrowseOrigin backup(QString setFolder, QString versionFolder, QString relativePath)
    {
        return {Backup{std::move(setFolder), std::move(versionFolder), std::move(relativePath)}};
    }
    static BrowseOrigin mac(QUuid folderID, QString relativePath)
    {
        return {Mac{folderID, std::move(relativePath)}};
    }

    friend bool operator==(const BrowseOrigin &, const BrowseOrigin &) = default;
};

// A file with a saved edit, as the history filter lists it. Equal when the node's URL and the
// other five fields are.
struct BrowseHistoryEntry {
    using Origin = BrowseOrigin;

    FileNode node;
    QDateTime savedAt;
    Origin origin;
    SampleEditStore::Availability availability = SampleEditStore::Availability::present;
    QString sourceLabel;
    QString searchPath;

    friend bool operator==(const BrowseHistoryEntry &a, const BrowseHistoryEntry &b);
};

// One row of the sets panel; its identity is its item's id. Equal when the node's URL and the
// other six fields are.
struct BrowseSetRow {
    SetItem item;
    QUuid setID; // the set that holds the item directly
    FileNode node;
    BrowseOrigin origin;
    SampleEditStore::Availability availability = SampleEditStore::Availability::present;
    QString sourceLabel;
    bool isEdited = false;

    const QUuid &id() const { return item.id; }
    friend bool operator==(const BrowseSetRow &a, const BrowseSetRow &b);
};

// Orders the sets panel, stably: by name as the file manager orders names, or newest first.
void sortSetRows(QList<BrowseSetRow> &rows, BrowseSetSort sort);

// One search result; its identity is its node's URL.
struct BrowseSearchHit {
    FileNode node;
    QString relativeFolder; // folder names from the searched root down to it, "/"-joined

    const QString &id() const { return node.url; }
};

// A folder of this computer shown in the browse tab, under a card's backup set.
struct BrowseMacSelection {
    BackupSet backupSet;
    MacFolder folder;
    QString url; // where the folder is now

    friend bool operator==(const BrowseMacSelection &a, const BrowseMacSelection &b);
};

// A backup version shown in the browse tab.
struct BrowseVersionSelection {
    QString versionURL;
    QString rsyncPath; // the rsync setting when the version was chosen
    BackupSet backupSet;
    BackupVersion version;

    friend bool operator==(const BrowseVersionSelection &a, const BrowseVersionSelection &b);
};

// One row of the browse sidebar.
struct BrowseSidebarRow {
    struct Version {
        BackupSet backupSet;
        BackupVersion version;
    };
    struct Mac {
        BackupSet backupSet;
        MacFolder folder;
    };
    // The set's pending edits.
    struct Pending {
        BackupSet backupSet;
    };
    // The set's header, which opens and closes it.
    struct Header {
        BackupSet backupSet;
    };
    // The set's "ADD FOLDER…".
    struct Add {
        BackupSet backupSet;
    };
    std::variant<QUuid, Version, Mac, Pending, Header, Add> value; // QUuid: a sample set
};

// Where a history entry or a set row can be shown. The browser is shared, not owned.
struct BrowseHistoryContext {
    std::optional<BackupSet> backupSet;
    std::optional<BackupVersion> version;
    std::optional<BrowseMacSelection> macSelection;
    QPointer<BackupBrowserViewModel> browser;
};

// The inputs of one staging plan of a sample set.
struct SetStagePlanKey {
    std::optional<QString> card; // the chosen card's backup set id
    QString folder;
    bool includeSubsets = false;
    QSet<QUuid> includeChanged;

    friend bool operator==(const SetStagePlanKey &a, const SetStagePlanKey &b);
};

enum class ChipKind;
struct ChipRender;

// The preview and render settings of one chip tune; seconds from the start of the tune.
struct ChipSettings {
    double start = 0;
    std::optional<double> length; // none until the user sets one
    QSet<int> muted;              // channels or voices, from 0
    std::optional<int> song;      // none: the tune's default
    ChipStreamCommand::Model model = ChipStreamCommand::Model::asTune;

    // The settings after the start moves to `newStart`: the length shrinks to the room left
    // before the end of a tune `duration` seconds long (at least 0.5 s), and an unset length
    // becomes set (at most 30 s of what is left). The start itself is not limited.
    ChipSettings withStart(double newStart, std::optional<double> duration) const;
    // The most a length may be: what is left of a tune `duration` seconds long (unlimited when
    // unknown) after the start, within 0.5 s and 300 s.
    double longestLength(std::optional<double> duration) const;
    // The length a render takes: the chosen one, else what is left of a tune `duration`
    // seconds long (unlimited when unknown) after the start, within 0.5 s and 30 s.
    double renderLength(std::optional<double> duration) const;
    // The end of the range a stream plays: start + length, else 3600 s into the tune; never
    // before the start.
    double streamEnd() const;
    // The muted channels or voices, ascending.
    std::vector<int> mutedList() const;
    // What a new stream of the tune is sent first: the mute command when anything is muted.
    std::vector<ChipStreamCommand> initialStreamCommands() const;
    // The render of a tune of `kind`: a SID tune without a chosen song takes `startSong`, a
    // TFMX tune song 1; SID voices are numbered from 1.
    ChipRender renderRequest(ChipKind kind, std::optional<double> duration, int startSong) const;

    friend bool operator==(const ChipSettings &, const ChipSettings &) = default;
};

enum class ChipKind { module, sid, tfmx };

// What to render from a chip tune; seconds.
struct ChipRender {
    struct Module {
        double start = 0;
        double length = 0;
        std::vector<int> mutedChannels;
        friend bool operator==(const Module &, const Module &) = default;
    };
    struct SID {
        int subtune = 1;
        double start = 0;
        double length = 0;
        std::vector<int> mutedVoices;
        std::optional<SIDTune::Model> model; // none: the chip the tune asks for
        friend bool operator==(const SID &, const SID &) = default;
    };
    struct TFMX {
        int song = 0;
        double start = 0;
        double length = 0;
        std::vector<int> mutedVoices;
        friend bool operator==(const TFMX &, const TFMX &) = default;
    };
    std::variant<Module, SID, TFMX> value;

    friend bool operator==(const ChipRender &, const ChipRender &) = default;
};

// The part of a chip timeline's range that a pointer takes.
enum class ChipRangeHandle { start, end, body };
// For a pointer at `x` over a range drawn from `start` to `end` (points): the nearer handle
// within 6 points (a tie goes to the end), else the body strictly inside, else none.
std::optional<ChipRangeHandle> hitChipRange(double x, double start, double end);

// A chip tune's window as a drag leaves it; seconds.
struct ChipRangeDrag {
    double start = 0;
    double length = 0;
    bool operator==(const ChipRangeDrag &) const = default;
};
// The window after `handle` of the window `lower`…`upper` (as it was at the press) moved by
// `delta` seconds, on a song `songLength` seconds long (unknown: none). Snaps to 0.1 s; `fine`
// (Alt held) moves a tenth as far and snaps to 0.01 s. An edge keeps the window 0.5 … 300 s
// long and the end within the song; the body keeps its length and starts between 0 and the
// song's end less the length (600 s when the song's length is unknown).
ChipRangeDrag dragChipRange(ChipRangeHandle handle, double lower, double upper, double delta,
                            bool fine, std::optional<double> songLength);

} // namespace quillo
