#include "BrowseSidebarFixture.h"

namespace quillo {
namespace {

using Row = BrowseSidebarModel::Row;

// What a row names, for comparing lists: "version:SET/FOLDER", "mac:SET/FOLDER", "header:SET",
// "pending:SET", "add:SET" or "set:ID".
QString describe(const Row &row)
{
    if (const auto *version = std::get_if<Row::Version>(&row.value))
        return QStringLiteral("version:%1/%2")
            .arg(version->backupSet.folderName, version->version.folderName);
    if (const auto *mac = std::get_if<Row::Mac>(&row.value))
        return QStringLiteral("mac:%1/%2")
            .arg(mac->backupSet.folderName, QFileInfo(mac->folder.path).fileName());
    if (const auto *header = std::get_if<Row::Header>(&row.value))
        return QStringLiteral("header:") + header->backupSet.folderName;
    if (const auto *pending = std::get_if<Row::Pending>(&row.value))
        return QStringLiteral("pending:") + pending->backupSet.folderName;
    if (const auto *add = std::get_if<Row::Add>(&row.value))
        return QStringLiteral("add:") + add->backupSet.folderName;
    return QStringLiteral("set:") + std::get<QUuid>(row.value).toString();
}

QStringList describe(const QList<Row> &rows)
{
    QStringList names;
    for (const Row &row : rows)
        names.append(describe(row));
    return names;
}

class BrowseSidebarTest : public BrowseSidebarFixture
{
protected:
    void SetUp() override
    {
        cardVersion(QStringLiteral("M8_A"), QStringLiteral("backup-2024-01-01-100000"));
        cardVersion(QStringLiteral("M8_A"), QStringLiteral("backup-2024-02-01-100000"));
        tree.mkdir(QStringLiteral("Backups/Other/backup-2024-01-01-100000/Stuff"));
        load();
        addFolder(QStringLiteral("Kits"));
        addFolder(QStringLiteral("Gone"), false);
        model.sidebar().toggleSetExpanded(true, set(QStringLiteral("M8_A")).id);
        model.sidebar().toggleSetExpanded(true, set(QStringLiteral("Other")).id);
    }

    // The row the keys start from, as the sidebar's list reads it.
    QStringList current() const
    {
        const std::optional<Row> row = model.sidebar().currentSidebarRow();
        return row ? QStringList{describe(*row)} : QStringList{};
    }
};

TEST_F(BrowseSidebarTest, RowsListEachSetsHeaderItsExpandedVersionsThenItsFolders)
{
    // Newest version first; the missing folder stays a row; the other card has no folders. A
    // collapsed set keeps its header and its folders.
    const QStringList expanded{
        QStringLiteral("header:M8_A"),
        QStringLiteral("version:M8_A/backup-2024-02-01-100000"),
        QStringLiteral("version:M8_A/backup-2024-01-01-100000"),
        QStringLiteral("mac:M8_A/Kits"),
        QStringLiteral("mac:M8_A/Gone"),
        QStringLiteral("add:M8_A"),
        QStringLiteral("header:Other"),
        QStringLiteral("version:Other/backup-2024-01-01-100000"),
    };
    EXPECT_EQ(describe(model.sidebar().sidebarRows()), expanded);

    model.sidebar().toggleSetExpanded(false, set(QStringLiteral("Other")).id);
    model.sidebar().toggleSetExpanded(false, set(QStringLiteral("Other")).id);
    EXPECT_EQ(describe(model.sidebar().sidebarRows()), expanded.mid(0, 7));
    model.sidebar().toggleSetExpanded(true, set(QStringLiteral("M8_A")).id);
    EXPECT_EQ(describe(model.sidebar().sidebarRows()), expanded.mid(0, 7));
    model.sidebar().toggleSetExpanded(false, set(QStringLiteral("M8_A")).id);
    EXPECT_EQ(describe(model.sidebar().sidebarRows()),
              (QStringList{expanded[0], expanded[3], expanded[4], expanded[5], expanded[6]}));
}

TEST_F(BrowseSidebarTest, SampleSetsLeadTheRowsWithTheChildrenOfExpandedSetsOnly)
{
    const QUuid drums = *sampleSets.createSet(QStringLiteral("Drums"), std::nullopt);
    const QUuid kicks = *sampleSets.createSet(QStringLiteral("Kicks"), drums);
    const QUuid deep = *sampleSets.createSet(QStringLiteral("Deep"), kicks);
    const QUuid snares = *sampleSets.createSet(QStringLiteral("Snares"), drums);
    const QUuid pads = *sampleSets.createSet(QStringLiteral("Pads"), std::nullopt);
    const QStringList backups = describe(model.sidebar().sidebarRows()).mid(2);
    ASSERT_EQ(backups.size(), 8);
    ASSERT_EQ(backups.first(), QStringLiteral("header:M8_A"));
    const auto rows = [&](const QList<QUuid> &sets) {
        QStringList names;
        for (const QUuid &id : sets)
            names.append(QStringLiteral("set:") + id.toString());
        return names + backups;
    };
    struct Case {
        std::optional<QUuid> select;
        QStringList rows;
    };
    // Shown sets are expanded and stay so; a child of a collapsed set stays hidden even when
    // expanded itself.
    const QList<Case> cases{
        {std::nullopt, rows({drums, pads})},
        {kicks, rows({drums, pads})},
        {drums, rows({drums, kicks, deep, snares, pads})},
        {pads, rows({drums, kicks, deep, snares, pads})},
    };
    for (const Case &c : cases) {
        if (c.select)
            model.selectSampleSet(*c.select);
        EXPECT_EQ(describe(model.sidebar().sidebarRows()), c.rows);
    }

    // The rows follow the store: a new set shows at once under its expanded parent.
    const QUuid toms = *sampleSets.createSet(QStringLiteral("Toms"), drums);
    EXPECT_EQ(describe(model.sidebar().sidebarRows()),
              rows({drums, kicks, deep, snares, toms, pads}));
}

TEST_F(BrowseSidebarTest, MovingTheSelectionCrossesFromSampleSetsToVersions)
{
    const QUuid drums = *sampleSets.createSet(QStringLiteral("Drums"), std::nullopt);
    const QUuid kicks = *sampleSets.createSet(QStringLiteral("Kicks"), drums);
    const QUuid pads = *sampleSets.createSet(QStringLiteral("Pads"), std::nullopt);
    const QString set = QStringLiteral("set:");
    const QString header = QStringLiteral("header:M8_A");
    const QString newest = QStringLiteral("version:M8_A/backup-2024-02-01-100000");
    // Nothing shown: the keys start from the first set's header, as the list reads it.
    EXPECT_EQ(current(), QStringList{header});
    struct Step {
        int rows;
        bool moved;
        QString current;
    };
    // Home shows Drums and so expands it: Kicks is the next row. A set's header takes the keys
    // and leaves the pane as it is.
    const QList<Step> walk{
        {-100, true, set + drums.toString()},
        {-1, false, set + drums.toString()},
        {1, true, set + kicks.toString()},
        {1, true, set + pads.toString()},
        {1, true, header},
        {1, true, newest},
        {-1, true, header},
        {-1, true, set + pads.toString()},
    };
    for (const Step &step : walk) {
        EXPECT_EQ(model.sidebar().moveSidebarSelectionRows(step.rows), step.moved) << step.rows;
        EXPECT_EQ(current(), QStringList{step.current});
    }
    EXPECT_EQ(model.sets().selectedSetID(), pads);
    EXPECT_FALSE(model.selection() || model.browser());
}

TEST_F(BrowseSidebarTest, MovingTheSelectionStepsWithoutWrapping)
{
    const QString header = QStringLiteral("header:M8_A");
    const QString newest = QStringLiteral("version:M8_A/backup-2024-02-01-100000");
    const QString older = QStringLiteral("version:M8_A/backup-2024-01-01-100000");
    const QString kits = QStringLiteral("mac:M8_A/Kits");
    const QString gone = QStringLiteral("mac:M8_A/Gone");
    const QString add = QStringLiteral("add:M8_A");
    const QString otherHeader = QStringLiteral("header:Other");
    const QString other = QStringLiteral("version:Other/backup-2024-01-01-100000");
    struct Step {
        int step;
        bool moved;
        QString current;
    };
    // From nothing shown the keys start on the first set's header; a step's size does not
    // count. The rows that show nothing in the pane (headers, a folder not found, ADD FOLDER…)
    // take the keys and leave the pane as it was.
    const QList<QList<Step>> walks{
        {{0, false, header}},
        {{-1, false, header},
         {1, true, newest},
         {1, true, older},
         {1, true, kits},
         {1, true, gone},
         {1, true, add},
         {1, true, otherHeader},
         {1, true, other},
         {1, false, other},
         {-3, true, otherHeader},
         {-1, true, add}},
        {{5, true, newest}, {1, true, older}, {1, true, kits}, {-1, true, older}, {1, true, kits}},
    };
    for (const QList<Step> &walk : walks) {
        model.clearLocation();
        for (const Step &step : walk) {
            EXPECT_EQ(model.sidebar().moveSidebarSelection(step.step), step.moved) << step.step;
            EXPECT_EQ(current(), QStringList{step.current});
        }
    }
    ASSERT_TRUE(model.macSelection());
    EXPECT_EQ(model.macSelection()->url, tree.path(QStringLiteral("Here/Kits")));
    EXPECT_FALSE(model.selection() || model.selectedVersionID());

    // The shown folder's set collapsed: its folder stays the current row, and the keys go on
    // from it.
    model.sidebar().toggleSetExpanded(false, set(QStringLiteral("M8_A")).id);
    EXPECT_TRUE(model.macSelection());
    EXPECT_EQ(current(), QStringList{kits});
    EXPECT_TRUE(model.sidebar().moveSidebarSelection(-1));
    EXPECT_EQ(current(), QStringList{header});
    EXPECT_TRUE(model.sidebar().moveSidebarSelection(1));
    EXPECT_EQ(current(), QStringList{kits});
    EXPECT_TRUE(model.macSelection());
}

TEST_F(BrowseSidebarTest, SelectingTheShownVersionAgainKeepsItsTreeButLeavesTheRest)
{
    const BackupSet &a = set(QStringLiteral("M8_A"));
    settings.setRsyncPath(QStringLiteral("/usr/bin/rsync"));
    model.selectVersion(a.versions[0], a);
    ASSERT_TRUE(test::waitUntil([&] { return model.browser()->isTreeComplete(); }));
    EXPECT_EQ(model.selectedVersionID(),
              tree.path(QStringLiteral("Backups/M8_A/") + a.versions[0].folderName));
    model.openNode(model.currentNodes().first());
    ASSERT_EQ(model.path().size(), 1);
    BackupBrowserViewModel *shown = model.browser();
    model.setPreviewOverride(model.path().first());
    model.setCursorID(model.path().first().url);

    model.selectVersion(a.versions[0], a);
    EXPECT_EQ(model.browser(), shown);
    EXPECT_EQ(model.path().size(), 1);
    EXPECT_FALSE(model.previewOverride() || model.cursorID());

    // Another rsync program is another selection: a new tree from the top.
    settings.setRsyncPath(QStringLiteral("/usr/local/bin/rsync"));
    model.selectVersion(a.versions[0], a);
    EXPECT_NE(model.browser(), shown);
    EXPECT_TRUE(model.path().isEmpty());

    // A sample set empties the pane, every time, and is shown expanded; a version leaves it.
    const QUuid sampleSet = *sampleSets.createSet(QStringLiteral("Kit"), std::nullopt);
    for (int time = 0; time < 2; ++time) {
        model.selectSampleSet(sampleSet);
        EXPECT_FALSE(model.selection() || model.macSelection() || model.selectedVersionID() ||
                     model.browser());
        EXPECT_EQ(model.sets().selectedSetID(), sampleSet);
        EXPECT_TRUE(model.sets().openSetNodes().contains(sampleSet));
        EXPECT_TRUE(model.sidebar().isSidebarRowCurrent(Row{sampleSet}));
        EXPECT_FALSE(model.sidebar().isSidebarRowCurrent(Row{Row::Version{a, a.versions[0]}}));
    }
    model.selectVersion(a.versions[1], a);
    EXPECT_FALSE(model.sets().selectedSetID());
    EXPECT_EQ(current(), QStringList{QStringLiteral("version:M8_A/backup-2024-01-01-100000")});
}

} // namespace
} // namespace quillo
