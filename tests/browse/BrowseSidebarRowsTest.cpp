/*
 * Tests the sidebar's rows from two sides. The plain tests fill a BackupSetTreeInput or a
 * BrowseSidebarKey by hand and check the entries built from it by kind, order and field, with no
 * session behind them. The fixture tests take keys from a live session with browseSidebarKey(),
 * change one thing at a time and compare the keys. The key joins the two sides: the entries are
 * built from it and a compact flag, so a change the key misses cannot reach the rows.
 */
#include "browse/BrowseSidebarRows.h"

#include "BrowseSidebarFixture.h"
#include <gtest/gtest.h>

namespace quillo {
namespace sidebarrows {
namespace {

using Entry = BrowseSidebarEntry;
using Kind = BrowseSidebarEntry::Kind;

// Builds a set without touching the disk. Its id is "/b/" plus the name and each version's path
// lies below that, so "M8_1" with "odd-name" gives "/b/M8_1/odd-name". Tests that select a version
// spell out the same path.
BackupSet makeSet(const QString &name, const QStringList &versionFolders)
{
    BackupSet set;
    set.folderName = name;
    set.id = QStringLiteral("/b/") + name;
    set.rootURL = set.id;
    set.volumeName = BackupSet::volumeNameFromFolderName(name);
    // Only the first folder is built with true, and its row is the one that shows as latest, so
    // callers list the newest folder first.
    for (qsizetype i = 0; i < versionFolders.size(); ++i)
        set.versions.append(BackupVersion(set.id + QLatin1Char('/') + versionFolders[i], i == 0));
    return set;
}

// Reduces entries to their kinds, so one comparison checks both the number of rows and their
// order.
QList<Kind> kinds(const QList<Entry> &entries)
{
    QList<Kind> out;
    for (const Entry &entry : entries)
        out.append(entry.kind);
    return out;
}

// Finds the first entry of a kind and does not look for a second, so it suits kinds expected once.
// The reference points into the list passed in; when that list is a temporary, the entry must be
// read within the same expression.
const Entry &only(const QList<Entry> &entries, Kind kind)
{
    const auto it = std::find_if(entries.cbegin(), entries.cend(),
                                 [&](const Entry &entry) { return entry.kind == kind; });
    EXPECT_NE(it, entries.cend());
    return *it;
}

// Each call makes a new id, even for the same path. Selection and resolved paths go by id, so a
// test must keep the returned value and use its id.
MacFolder folder(const QString &path)
{
    return MacFolder{QUuid::createUuid(), path, std::nullopt};
}

// Three inputs act separately on one set's rows: versions need an open set, the pending row needs
// an open set and a count above 0, and the folder section needs a set that is not of another card,
// open or closed.
TEST(BrowseSidebarRowsTest, TreeRowsFollowOpenStatePendingCountAndCard)
{
    const BackupSet set =
        makeSet(QStringLiteral("M8_1"), {QStringLiteral("backup-2024-03-05-091500"),
                                         QStringLiteral("backup-2024-03-01-200000")});
    const MacFolder found = folder(QStringLiteral("/home/u/kicks/"));
    struct Case {
        const char *name;
        bool open;
        bool otherCard;
        // Drives both the header's mark and the pending row. The mark shows on a closed set too:
        // the first case expects "●2" on the header but no pendingEdits row.
        int pending;
        QList<Kind> expected;
    };
    const QList<Case> cases = {
        // Closed, the set keeps its folders of this computer.
        {"closed",
         false,
         false,
         2,
         {Kind::treeHeader, Kind::macHeader, Kind::macFolder, Kind::macAdd}},
        {"closed, other card", false, true, 0, {Kind::treeHeader}},
        {"open, nothing staged",
         true,
         false,
         0,
         {Kind::treeHeader, Kind::version, Kind::version, Kind::macHeader, Kind::macFolder,
          Kind::macAdd}},
        {"open, staged",
         true,
         false,
         2,
         {Kind::treeHeader, Kind::pendingEdits, Kind::version, Kind::version, Kind::macHeader,
          Kind::macFolder, Kind::macAdd}},
        {"other card",
         true,
         true,
         1,
         {Kind::treeHeader, Kind::pendingEdits, Kind::version, Kind::version}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new input for each case, so nothing carries over from the case before.
        BackupSetTreeInput tree;
        tree.set = set;
        tree.label = QStringLiteral("Live set");
        tree.isOpen = c.open;
        tree.isOtherCard = c.otherCard;
        tree.pendingEditCount = c.pending;
        // A version's count alone makes neither the set's mark nor its pending row.
        tree.pendingPerVersion = {{QStringLiteral("backup-2024-03-01-200000"), 1}};
        // The folder is given to the other-card cases as well, which shows that its rows are left
        // out because of the card and not for want of folders.
        tree.macFolders = {found};
        const QList<Entry> entries = backupSetTreeEntries(tree, false);
        EXPECT_EQ(kinds(entries), c.expected);
        const Entry &header = entries.first();
        EXPECT_EQ(header.text, QStringLiteral("Live set"));
        EXPECT_EQ(header.isOpen, c.open);
        EXPECT_FALSE(header.indented);
        // A count of 0 gives an empty mark rather than "●0".
        EXPECT_EQ(header.mark, c.pending ? QStringLiteral("●%1").arg(c.pending) : QString());
        EXPECT_EQ(header.badge, c.otherCard ? QStringLiteral("OTHER CARD") : QString());
    }
}

// The two versions differ on purpose: one has a dated folder name, is the latest and is selected,
// the other has a name that holds no date and a staged edit. Both are checked at full and compact
// width.
TEST(BrowseSidebarRowsTest, VersionRowsShowLabelSelectionMarksAndLatest)
{
    BackupSet set = makeSet(QStringLiteral("M8_1"), {QStringLiteral("backup-2024-03-05-091500"),
                                                     QStringLiteral("odd-name")});
    // A listing may hand back a folder with a trailing slash or a "." inside.
    set.versions[0].url = QStringLiteral("/b/M8_1/./backup-2024-03-05-091500/");
    BackupSetTreeInput tree;
    tree.set = set;
    tree.isOpen = true;
    // Written in its clean form while the version's url is not, so the row is selected only if
    // paths are compared after cleaning.
    tree.selectedVersionID = QStringLiteral("/b/M8_1/backup-2024-03-05-091500");
    // Above 0, so a pending row follows the header and the versions start at index 2. With 0 they
    // would start at index 1.
    tree.pendingEditCount = 3;
    tree.pendingPerVersion = {{QStringLiteral("backup-2024-03-05-091500"), 0},
                              {QStringLiteral("odd-name"), 1}};
    tree.pendingFilesPerVersion = {
        {QStringLiteral("backup-2024-03-05-091500"), {QStringLiteral("TRIM Samples/a.wav")}}};

    for (const bool compact : {false, true}) {
        SCOPED_TRACE(compact);
        const QList<Entry> entries = backupSetTreeEntries(tree, compact);
        // Index 0 is the header and 1 the pending row.
        const Entry &newest = entries[2];
        const Entry &odd = entries[3];
        ASSERT_EQ(newest.kind, Kind::version);
        EXPECT_TRUE(newest.isSelected);
        EXPECT_FALSE(odd.isSelected);
        EXPECT_EQ(newest.text,
                  compact ? QStringLiteral("03-05 09:15") : QStringLiteral("03-05 · 09:15"));
        // A folder name that does not read as a backup date is shown as it stands, in both widths.
        EXPECT_EQ(odd.text, QStringLiteral("odd-name"));
        // A count of 0 shows no mark, texts or not.
        EXPECT_TRUE(newest.mark.isEmpty());
        EXPECT_EQ(odd.mark, QStringLiteral("●1"));
        // No texts are listed for this version, so the tooltip falls back to its count, with
        // "edit" in the singular for 1.
        EXPECT_EQ(odd.markTooltip, QStringLiteral("1 staged edit from this rotation"));
        // Full width spells out LATEST; compact width puts a dot in its place and moves the
        // meaning to a tooltip.
        EXPECT_EQ(newest.trailing, compact ? QString() : QStringLiteral("LATEST"));
        EXPECT_EQ(newest.latestDot, compact);
        EXPECT_EQ(newest.trailingTooltip, compact ? QStringLiteral("Latest version") : QString());
        EXPECT_TRUE(odd.trailing.isEmpty());
        EXPECT_FALSE(odd.latestDot);
        EXPECT_TRUE(newest.indented);
    }

    // No selection selects nothing.
    tree.selectedVersionID.reset();
    for (const Entry &entry : backupSetTreeEntries(tree, false))
        EXPECT_FALSE(entry.isSelected);
}

// A folder counts as reachable when its id is in resolvedMacFolders. Here kicks resolves to its
// stored place, pads to another one, and gone is left out.
TEST(BrowseSidebarRowsTest, FolderSectionMarksUnreachableFoldersAndSelection)
{
    const MacFolder kicks = folder(QStringLiteral("/home/u/kicks/"));
    const MacFolder gone = folder(QStringLiteral("/media/old/loops"));
    const MacFolder pads = folder(QStringLiteral("/home/u/pads"));
    BackupSetTreeInput tree;
    tree.set = makeSet(QStringLiteral("M8_1"), {});
    tree.isOpen = true;
    tree.macFolders = {kicks, gone, pads};
    tree.resolvedMacFolders = {{kicks.id, QStringLiteral("/home/u/kicks")},
                               {pads.id, QStringLiteral("/mnt/moved/pads")}};

    // An unreachable folder is never drawn selected.
    for (const QUuid &selected : {kicks.id, gone.id}) {
        // In the second round the id of the missing folder is selected, and no folder row may show
        // as selected.
        tree.selectedMacFolder = selected;
        const QList<Entry> entries = backupSetTreeEntries(tree, false);
        ASSERT_EQ(kinds(entries), (QList<Kind>{Kind::treeHeader, Kind::macHeader, Kind::macFolder,
                                               Kind::macFolder, Kind::macFolder, Kind::macAdd}));
        EXPECT_EQ(entries[1].text, QStringLiteral("FOLDERS"));
        // The count covers every stored folder, the unreachable one included: kicks, gone and pads
        // make 3.
        EXPECT_EQ(entries[1].trailing, QStringLiteral("3"));
        const Entry &a = entries[2];
        const Entry &b = entries[3];
        const Entry &c = entries[4];
        // The trailing slash of the stored path "/home/u/kicks/" does not leave the name empty.
        EXPECT_EQ(a.text, QStringLiteral("kicks"));
        EXPECT_EQ(a.isSelected, selected == kicks.id);
        EXPECT_TRUE(a.reachable);
        EXPECT_FALSE(b.reachable);
        EXPECT_FALSE(b.isSelected);
        EXPECT_EQ(b.trailing, QStringLiteral("NOT FOUND"));
        EXPECT_EQ(b.tooltip, QStringLiteral("/media/old/loops"));
        // The name comes from the stored path, the tooltip from where the folder is now.
        EXPECT_EQ(c.text, QStringLiteral("pads"));
        EXPECT_EQ(c.tooltip, QStringLiteral("/mnt/moved/pads"));
        // The row carries the folder as stored, not the resolved path, so an action on the row
        // still finds the stored entry.
        EXPECT_EQ(c.folder, pads);
    }

    // Without folders the caption and the add row stay, and the caption shows no count instead of
    // "0".
    tree.macFolders.clear();
    const QList<Entry> empty = backupSetTreeEntries(tree, true);
    ASSERT_EQ(kinds(empty), (QList<Kind>{Kind::treeHeader, Kind::macHeader, Kind::macAdd}));
    EXPECT_TRUE(empty[1].trailing.isEmpty());
    EXPECT_EQ(empty[2].text, QStringLiteral("ADD FOLDER…"));
    EXPECT_EQ(empty[2].lead, Entry::Lead::plus);
}

// A tooltip lists the texts of the edits when there are some and otherwise gives the count. With
// texts the count is not shown: three edits with the single text "c" read "across 2 rotations",
// which is the number of entries in the hash.
TEST(BrowseSidebarRowsTest, PendingTooltipsCountEditsAndRotations)
{
    struct Case {
        const char *name;
        int count;
        // Keyed by version folder. At most one entry of each case has texts, so the expected
        // string does not depend on the order in which the hash is walked.
        QHash<QString, QStringList> files;
        QString expected;
    };
    const QList<Case> cases = {
        {"one, no texts", 1, {}, QStringLiteral("1 staged edit awaiting apply")},
        {"none listed", 0, {}, QStringLiteral("0 staged edits awaiting apply")},
        {"an empty list only",
         4,
         {{QStringLiteral("v1"), {}}},
         QStringLiteral("4 staged edits awaiting apply")},
        {"one rotation",
         2,
         {{QStringLiteral("v1"), {QStringLiteral("a"), QStringLiteral("b")}}},
         QStringLiteral("Pending edits across 1 rotation:\na\nb")},
        // Entries with no texts still count as rotations.
        {"two rotations",
         3,
         {{QStringLiteral("v2"), {QStringLiteral("c")}}, {QStringLiteral("v1"), {}}},
         QStringLiteral("Pending edits across 2 rotations:\nc")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(setPendingTooltip(c.count, c.files), c.expected);
    }
    // The tooltip of a single version follows the same rule, with a flat list and no rotations to
    // count.
    EXPECT_EQ(versionPendingTooltip(2, {}), QStringLiteral("2 staged edits from this rotation"));
    EXPECT_EQ(versionPendingTooltip(2, {QStringLiteral("x"), QStringLiteral("y")}),
              QStringLiteral("Pending from this rotation:\nx\ny"));
}

// When several reasons apply, one is reported: the last version comes first, then pending edits,
// then a busy set.
TEST(BrowseSidebarRowsTest, FolderNamesAndTrashRefusalOrder)
{
    EXPECT_EQ(macFolderName(QStringLiteral("/home/u/kicks/")), QStringLiteral("kicks"));
    // The path is cleaned before its last part is taken: "/home/u/a/../b" becomes "/home/u/b" and
    // gives "b". The root has no last part, so the whole path stands in for the name.
    EXPECT_EQ(macFolderName(QStringLiteral("/home/u/a/../b")), QStringLiteral("b"));
    EXPECT_EQ(macFolderName(QStringLiteral("/")), QStringLiteral("/"));

    using Reason = VersionTrashRefusal::Reason;
    struct Case {
        qsizetype versions;
        int pending;
        bool busy;
        std::optional<Reason> expected;
    };
    // The first case meets all three conditions and expects lastVersion; {2, 1, true} drops that
    // one and expects pendingEdits. A set with 0 versions is refused like a set with 1, and only 2
    // or more versions, nothing pending and not busy gives no refusal.
    const QList<Case> cases = {
        {1, 2, true, Reason::lastVersion},  {0, 0, false, Reason::lastVersion},
        {2, 1, true, Reason::pendingEdits}, {3, 0, true, Reason::busy},
        {2, 0, false, std::nullopt},
    };
    for (const Case &c : cases) {
        const std::optional<VersionTrashRefusal> refusal =
            versionTrashRefusal(c.versions, c.pending, c.busy);
        EXPECT_EQ(refusal.has_value(), c.expected.has_value()) << c.versions << c.pending;
        // Both are tested before they are read, since a mismatch above is recorded without ending
        // the test.
        if (refusal && c.expected) {
            EXPECT_EQ(refusal->reason(), *c.expected);
        }
    }
}

// One key is carried through the whole test and changed step by step, so values set early still
// apply later. The load error from the start is why a loadError row is in every list below.
TEST(BrowseSidebarRowsTest, SidebarListsSectionsPlaceholdersAndTrees)
{
    BrowseSidebarKey key;
    key.isLoadingSets = true;
    key.loadError = QStringLiteral("Backups unreadable");
    // With no sets listed, the placeholder tells loading from empty, and an error does not replace
    // it.
    EXPECT_EQ(kinds(browseSidebarEntries(key, false)),
              (QList<Kind>{Kind::setsHeader, Kind::backupSetsHeader, Kind::loadError,
                           Kind::placeholder}));
    EXPECT_EQ(only(browseSidebarEntries(key, false), Kind::placeholder).text,
              QStringLiteral("loading…"));

    key.isLoadingSets = false;
    // Belongs to the sample sets, so its row comes directly below their caption, apart from the
    // error of the backup listing.
    key.setsError = QStringLiteral("SETS COULD NOT BE SAVED");
    const QList<Entry> none = browseSidebarEntries(key, false);
    EXPECT_EQ(only(none, Kind::placeholder).text, QStringLiteral("no sets"));
    EXPECT_EQ(only(none, Kind::setsError).text, QStringLiteral("SETS COULD NOT BE SAVED"));

    // The error and the sets still held show together.
    const BackupSet a =
        makeSet(QStringLiteral("M8_A"), {QStringLiteral("backup-2024-01-01-000000")});
    const BackupSet b =
        makeSet(QStringLiteral("Other_B"), {QStringLiteral("backup-2024-01-02-000000")});
    const MacFolder here = folder(QStringLiteral("/home/u/here"));
    key.sets = {a, b};
    // Labels and busy flags are matched to the sets by position, so both lists need one value for
    // each set. Open sets go by id, and the other-card names and edit counts by folder name.
    key.labels = {QStringLiteral("My live card"), std::nullopt};
    key.busySets = {false, false};
    key.openSetIDs = {a.id, b.id};
    key.otherCardSetNames = {QStringLiteral("Other_B")};
    key.macFolders = {here};
    // Without this entry the folder would count as not found and could not be drawn as selected.
    key.resolvedMacFolders = {{here.id, here.path}};
    key.macSelectionSet = a.id;
    key.macSelectionFolder = here.id;
    key.pendingEditCounts = {{QStringLiteral("M8_A"), 1}};
    const QList<Entry> trees = browseSidebarEntries(key, false);
    // M8_A takes indexes 4 to 9 and Other_B 10 and 11. Other_B has no pending row because it has
    // no count, and no folder section because it is of another card.
    EXPECT_EQ(kinds(trees), (QList<Kind>{Kind::setsHeader, Kind::setsError, Kind::backupSetsHeader,
                                         Kind::loadError, Kind::treeHeader, Kind::pendingEdits,
                                         Kind::version, Kind::macHeader, Kind::macFolder,
                                         Kind::macAdd, Kind::treeHeader, Kind::version}));
    // Sets listed keep their rows while they are read again.
    key.isLoadingSets = true;
    // Compares whole lists, so building twice from the same sets must give equal entries, and no
    // loading placeholder may appear among them.
    EXPECT_EQ(browseSidebarEntries(key, false), trees);
    key.isLoadingSets = false;
    EXPECT_EQ(trees[4].text, QStringLiteral("My live card"));
    // This set's label is nullopt, so the header falls back to the set's name.
    EXPECT_EQ(trees[10].text, QStringLiteral("Other_B"));
    EXPECT_EQ(trees[10].badge, QStringLiteral("OTHER CARD"));
    EXPECT_TRUE(trees[8].isSelected);
    EXPECT_FALSE(trees[5].isSelected);

    // With a set's pending edits shown, no folder row is selected, and that set's row is.
    key.pendingSetName = QStringLiteral("M8_A");
    const QList<Entry> pending = browseSidebarEntries(key, false);
    EXPECT_TRUE(only(pending, Kind::pendingEdits).isSelected);
    EXPECT_FALSE(only(pending, Kind::macFolder).isSelected);

    // Every id is unique, so a list can keep rows by it.
    QSet<QString> ids;
    for (const Entry &entry : pending)
        ids.insert(entry.id);
    EXPECT_EQ(ids.size(), pending.size());
}

// Builds a set with `members` items of its own. Children are held by value, so a tree is built
// from the deepest set upwards; the copies keep their ids, and a child can still be named by the
// id of the variable it came from.
SampleSet sampleSet(const QString &name, int members, QList<SampleSet> children = {})
{
    SampleSet set;
    set.id = QUuid::createUuid();
    set.name = name;
    set.children = std::move(children);
    for (int i = 0; i < members; ++i) {
        SetItem item;
        item.id = QUuid::createUuid();
        item.path = QStringLiteral("/home/u/%1-%2.wav").arg(name).arg(i);
        set.items.append(item);
    }
    return set;
}

// A set's row shows only its own members, so Kicks reads 0 although the sets below it hold 4.
// Subsets appear only while each set above them is open.
TEST(BrowseSidebarRowsTest, SampleSetNodesNestWhileOpenWithOwnCountsAndTheTarget)
{
    // Drums (2) > Kicks (0, its members all below) > 808 (3) > Deep (1); Vox (0).
    const SampleSet deep = sampleSet(QStringLiteral("Deep"), 1);
    const SampleSet eight = sampleSet(QStringLiteral("808"), 3, {deep});
    const SampleSet kicks = sampleSet(QStringLiteral("Kicks"), 0, {eight});
    const SampleSet drums = sampleSet(QStringLiteral("Drums"), 2, {kicks});
    const SampleSet vox = sampleSet(QStringLiteral("vox"), 0);
    BrowseSidebarKey key;
    key.sampleSets = {drums, vox};
    // The target and the selection are different sets, so the checks below can tell the two marks
    // apart.
    key.targetSetID = eight.id;
    key.selectedSetID = kicks.id;

    struct SetNodesCase {
        const char *name;
        QSet<QUuid> open;
        QStringList shown; // name, depth and count of each node in order
    };
    const SetNodesCase cases[] = {
        {"all closed", {}, {QStringLiteral("Drums 0 2"), QStringLiteral("vox 0 0")}},
        // An open node whose parent is closed shows nothing.
        {"a closed parent hides an open child",
         {kicks.id},
         {QStringLiteral("Drums 0 2"), QStringLiteral("vox 0 0")}},
        {"two levels open",
         {drums.id, kicks.id},
         {QStringLiteral("Drums 0 2"), QStringLiteral("Kicks 1 0"), QStringLiteral("808 2 3"),
          QStringLiteral("vox 0 0")}},
        // Deeper sets of a stored file are still drawn.
        {"every level open, and a set without subsets marked open",
         {drums.id, kicks.id, eight.id, vox.id},
         {QStringLiteral("Drums 0 2"), QStringLiteral("Kicks 1 0"), QStringLiteral("808 2 3"),
          QStringLiteral("Deep 3 1"), QStringLiteral("vox 0 0")}},
    };
    for (const SetNodesCase &c : cases) {
        SCOPED_TRACE(c.name);
        key.openSetNodes = c.open;
        QStringList shown;
        for (const Entry &entry : browseSidebarEntries(key, false)) {
            // The captions and backup rows in the same list are skipped here; the order of the
            // kinds is checked further down.
            if (entry.kind == Kind::sampleSet)
                shown << QStringLiteral("%1 %2 %3")
                             .arg(entry.text)
                             .arg(entry.depth)
                             .arg(entry.trailing);
        }
        EXPECT_EQ(shown, c.shown);
    }

    // The key still has the open nodes of the last case, so all five sets are listed: Drums,
    // Kicks, 808, Deep and vox at indexes 1 to 5.
    const QList<Entry> entries = browseSidebarEntries(key, false);
    // Set nodes come between the sets' caption and the backup sets.
    EXPECT_EQ(kinds(entries).mid(0, 6),
              (QList<Kind>{Kind::setsHeader, Kind::sampleSet, Kind::sampleSet, Kind::sampleSet,
                           Kind::sampleSet, Kind::sampleSet}));
    EXPECT_EQ(entries[0].trailing, QStringLiteral("New Set…"));
    const Entry &top = entries[1];
    const Entry &second = entries[2];
    const Entry &target = entries[3];
    const Entry &leaf = entries[5];
    EXPECT_EQ(top.sampleSetID, drums.id);
    EXPECT_TRUE(top.isRow);
    EXPECT_FALSE(top.indented);
    EXPECT_TRUE(second.indented);
    EXPECT_TRUE(top.hasSubsets);
    // vox is marked open in the key, yet being open does not make a set without children look like
    // a parent.
    EXPECT_FALSE(leaf.hasSubsets);
    EXPECT_EQ(leaf.text, QStringLiteral("vox")); // as stored, not upper-cased
    EXPECT_TRUE(second.isSelected);
    EXPECT_FALSE(top.isSelected);
    EXPECT_TRUE(target.isTarget);
    EXPECT_EQ(target.markTooltip, QStringLiteral("TARGET: F adds the file under the cursor here"));
    // Kicks is selected but is not the target, so selection alone brings neither the target flag
    // nor its tooltip.
    for (const Entry &entry : {top, second, leaf}) {
        EXPECT_FALSE(entry.isTarget);
        EXPECT_TRUE(entry.markTooltip.isEmpty());
    }
    // Each row needs its own id, whatever its depth or kind.
    QSet<QString> ids;
    for (const Entry &entry : entries)
        ids.insert(entry.id);
    EXPECT_EQ(ids.size(), entries.size());
}

// Gives the tests with a live session their own suite name. GoogleTest does not let TEST and
// TEST_F share a suite, so they cannot join BrowseSidebarRowsTest.
class BrowseSidebarKeyTest : public BrowseSidebarFixture
{
};

// Each thing the sample set rows show must make the key differ. The changes run in list order and
// build on each other: the first creates Kicks, and the later ones read its id.
TEST_F(BrowseSidebarKeyTest, KeyFollowsTheSampleSetsTheirTargetSelectionAndOpenNodes)
{
    const BrowseSidebarKey empty = browseSidebarKey(model, settings, {});
    const std::optional<QUuid> drums = sampleSets.createSet(QStringLiteral("Drums"), std::nullopt);
    ASSERT_TRUE(drums);
    // Declared outside the list because the lambdas hold it by reference; it is empty until the
    // first change has run.
    std::optional<QUuid> kicks;
    const QList<std::pair<const char *, std::function<void()>>> changes = {
        {"a subset", [&] { kicks = sampleSets.createSet(QStringLiteral("Kicks"), drums); }},
        {"a rename", [&] { sampleSets.renameSet(*kicks, QStringLiteral("Kicks 2")); }},
        {"the target", [&] { sampleSets.setTarget(kicks); }},
        {"a member",
         [&] {
             // Kicks goes from 0 members to 1, which changes the count on its row.
             sampleSets.update(*kicks, [](SampleSet &set) {
                 SetItem item;
                 item.id = QUuid::createUuid();
                 item.path = QStringLiteral("/home/u/kick.wav");
                 set.items.append(item);
             });
         }},
        {"a node opens", [&] { model.sets().setSampleSetNodeOpen(*drums, true); }},
        {"a node closes", [&] { model.sets().setSampleSetNodeOpen(*drums, false); }},
        {"the selection", [&] { model.selectSampleSet(*kicks); }},
        {"a load error",
         [&] { sampleSets.setLoadError(QStringLiteral("SETS COULD NOT BE READ")); }},
    };
    BrowseSidebarKey previous = browseSidebarKey(model, settings, {});
    // Creating Drums is itself the first change, measured against the key taken before there was a
    // set.
    EXPECT_FALSE(previous == empty);
    for (const auto &[name, change] : changes) {
        SCOPED_TRACE(name);
        change();
        const BrowseSidebarKey next = browseSidebarKey(model, settings, {});
        // Compared with the key one step back, not with the first. Closing Drums undoes the
        // opening before it and still has to count as a change.
        EXPECT_FALSE(next == previous);
        previous = next;
    }
    // The load error is the last change, so the latest key carries it.
    EXPECT_EQ(previous.setsError, QStringLiteral("SETS COULD NOT BE READ"));
    // Opening a node already open is no change (selecting opened it).
    model.sets().setSampleSetNodeOpen(*kicks, true);
    EXPECT_EQ(browseSidebarKey(model, settings, {}), previous);
    // Waits for work the changes may have started, before the fixture's members are destroyed.
    settle();
}

// Checks both directions: state the sidebar does not draw leaves the key equal, and state it draws
// makes it differ. An equal key for a drawn change would leave old rows in place.
TEST_F(BrowseSidebarKeyTest, KeyChangesOnlyWithWhatTheSidebarShows)
{
    cardVersion(QStringLiteral("M8_1"), QStringLiteral("backup-2024-03-05-091500"));
    cardVersion(QStringLiteral("M8_1"), QStringLiteral("backup-2024-03-01-091500"));
    load();
    bool busy = false;
    // Reads `busy` by reference, so the later change flips the answer without a new callback.
    const auto isBusy = [&](const QString &name) { return busy && name == QStringLiteral("M8_1"); };
    const BrowseSidebarKey first = browseSidebarKey(model, settings, isBusy);
    ASSERT_EQ(first.sets.size(), 1);
    // One value for each set, with nullopt for a set without a label.
    EXPECT_EQ(first.labels, (QList<std::optional<QString>>{std::nullopt}));

    // The cursor, the search and audition leave the key alone.
    model.setCursorID(QStringLiteral("/somewhere/a.wav"));
    model.search().setSearchQuery(QStringLiteral("kick"));
    model.audition().setLoopOn(true);
    EXPECT_EQ(browseSidebarKey(model, settings, isBusy), first);

    // Each of these is a rebuild.
    const QList<std::pair<const char *, std::function<void()>>> changes = {
        {"label",
         [&] {
             // Labels are stored by the set's folder name, not by its id or path.
             settings.setBackupSetLabels({{QStringLiteral("M8_1"), QStringLiteral("Live")}});
         }},
        {"open", [&] { model.sidebar().toggleSetExpanded(true, set(QStringLiteral("M8_1")).id); }},
        {"version",
         [&] {
             const BackupSet &s = set(QStringLiteral("M8_1"));
             // Selects the last version in the list, not the newest, so a first row selected by
             // default would not pass the check at the end.
             model.selectVersion(s.versions.last(), s);
         }},
        {"busy", [&] { busy = true; }},
        {"folder", [&] { addFolder(QStringLiteral("kicks")); }},
    };
    // The changes add up, so the last key holds the label, the open set, the version, the busy
    // flag and the folder together.
    BrowseSidebarKey previous = first;
    for (const auto &[name, change] : changes) {
        SCOPED_TRACE(name);
        change();
        const BrowseSidebarKey next = browseSidebarKey(model, settings, isBusy);
        EXPECT_FALSE(next == previous);
        previous = next;
    }
    EXPECT_EQ(previous.labels, (QList<std::optional<QString>>{QStringLiteral("Live")}));
    EXPECT_EQ(previous.busySets, QList<bool>{true});
    // Builds rows from the live key, which shows that the key alone carries enough to draw the
    // label and the selection. The version rows are there only because an earlier change opened
    // the set.
    const QList<Entry> entries = browseSidebarEntries(previous, false);
    EXPECT_EQ(only(entries, Kind::treeHeader).text, QStringLiteral("Live"));
    const auto selected = std::find_if(entries.cbegin(), entries.cend(), [](const Entry &e) {
        return e.kind == Kind::version && e.isSelected;
    });
    // Ends the test when no row is selected, since the iterator is read next.
    ASSERT_NE(selected, entries.cend());
    EXPECT_EQ(selected->version, set(QStringLiteral("M8_1")).versions.last());
    settle();
}

} // namespace
} // namespace sidebarrows
} // namespace quillo
