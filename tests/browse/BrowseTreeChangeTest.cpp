/*
 * Tests what happens to the open path of a browse session when the tree beneath it is replaced.
 * One test feeds hand-made root nodes straight to the model and checks the path and its change
 * signal; the other swaps in a second reader of a real folder after an archive was opened in the
 * first. In both, the path must keep its length and, where the new tree can supply them, take on
 * new rows.
 */
#include "browse/BrowseSessionViewModel.h"
#include "core/AppSettings.h"
#include "support/BrowseCards.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QSettings>
#include <QSignalSpy>

#include "FileNodes.h"
#include <gtest/gtest.h>

namespace quillo {
namespace {

using test::entry;
using test::TestTree;
using test::waitUntil;

// Absent children mean a folder not read yet, while a list, even an empty one, means it has been
// read. The tests rely on this difference.
FileNode folder(const QString &url, std::optional<QList<FileNode>> children)
{
    FileNode node = entry(url, true);
    node.children = std::move(children);
    return node;
}

class BrowseTreeChangeTest : public ::testing::Test
{
protected:
    BrowseSessionViewModel::Dependencies dependencies()
    {
        BrowseSessionViewModel::Dependencies made;
        made.macFolders = &macFolders;
        BrowseSessionViewModel::ChipServices chip;
        // Reads archiveFolder when an archive is opened, so a test can set it long after the model
        // was built.
        chip.openArchive = [this](const QString &, const QStringList &) {
            return BrowseSessionViewModel::ChipServices::OpenedArchive{archiveFolder, {}};
        };
        made.chip = std::move(chip);
        return made;
    }

    TestTree tree;
    QSettings defaults{tree.path(QStringLiteral("Quillo.conf")), QSettings::IniFormat};
    AppSettings settings{defaults};
    test::BrowseCards browseCards{settings};
    MacFolderStore macFolders;
    QString archiveFolder;
    BrowseSessionViewModel model{settings, browseCards.access(), dependencies()};
};

// The path is [A, B]; each new tree either re-anchors it on its own nodes or leaves it whole.
TEST_F(BrowseTreeChangeTest, ANewTreeReanchorsThePathButNeverShortensIt)
{
    const FileNode x = entry(QStringLiteral("/v/A/B/x.wav"));
    const FileNode y = entry(QStringLiteral("/v/A/B/y.wav"));
    const FileNode z = entry(QStringLiteral("/v/A/B/z.wav"));
    const FileNode q = entry(QStringLiteral("/v/A/B/q.wav"));
    const FileNode sibling = folder(QStringLiteral("/v/A/C"), std::nullopt);
    // Builds the path [A, B] with the same B also listed among A's children, as a tree and a path
    // into it would have it.
    const auto chain = [](std::optional<QList<FileNode>> bChildren) {
        const FileNode b = folder(QStringLiteral("/v/A/B"), std::move(bChildren));
        return QList<FileNode>{folder(QStringLiteral("/v/A"), QList<FileNode>{b}), b};
    };
    const auto roots = [](const QList<FileNode> &path) { return QList<FileNode>{path.first()}; };

    // A new B is taken when its rows were unread before or when their number or last file changed,
    // as from x, z to x, y, z, q. With x, y, z against x, q, z the count and both ends agree, so
    // the old rows stay and no signal is sent. If B cannot be found through the new roots, the old
    // path stays whole.
    const struct {
        const char *name;
        std::optional<QList<FileNode>> before; // B's children in the path
        QList<FileNode> roots;
        std::optional<QList<FileNode>> after; // B's children once the tree is taken
        bool published;
    } cases[] = {
        {"B read for the first time", std::nullopt, roots(chain(QList<FileNode>{x, z})),
         QList<FileNode>{x, z}, true},
        {"B gains a last file", QList<FileNode>{x, z}, roots(chain(QList<FileNode>{x, y, z, q})),
         QList<FileNode>{x, y, z, q}, true},
        {"only a middle file differs", QList<FileNode>{x, y, z},
         roots(chain(QList<FileNode>{x, q, z})), QList<FileNode>{x, y, z}, false},
        {"B is gone from A",
         QList<FileNode>{x},
         {folder(QStringLiteral("/v/A"), QList<FileNode>{sibling})},
         QList<FileNode>{x},
         false},
        {"A is not read yet",
         QList<FileNode>{x},
         {folder(QStringLiteral("/v/A"), std::nullopt)},
         QList<FileNode>{x},
         false},
        {"A is gone", QList<FileNode>{x}, {}, QList<FileNode>{x}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        model.setPath(chain(c.before));
        // The spy starts after setPath, so that it counts only signals caused by the new roots.
        QSignalSpy published(&model, &BrowseSessionViewModel::pathChanged);
        model.rootNodesDidChange(c.roots);
        ASSERT_EQ(model.path().size(), 2) << "the path is never shortened";
        EXPECT_EQ(model.path()[1].children, c.after);
        EXPECT_EQ(published.size(), c.published ? 1 : 0);
    }
}

// Opened in one reader, an archive's rows are grafted into the next reader of the same folder,
// and the path follows them there.
TEST_F(BrowseTreeChangeTest, AnOpenedArchiveIsGraftedIntoANewTree)
{
    tree.writeFile(QStringLiteral("Shown/pack.zip"), "PK");
    // Must be set before the row is opened, as the fake hands out whatever folder it finds here.
    archiveFolder = tree.mkdir(QStringLiteral("Extracted/pack"));
    tree.writeFile(QStringLiteral("Extracted/pack/one.wav"), "RIFF");
    tree.writeFile(QStringLiteral("Extracted/pack/two.wav"), "RIFF");
    const QString shown = tree.path(QStringLiteral("Shown"));
    const QString zip = tree.path(QStringLiteral("Shown/pack.zip"));
    const auto show = [&] {
        model.setBrowser(model.makeBrowser(shown, {}, BackupBrowserViewModel::RootKind::macFolder));
        return waitUntil([&] { return !model.isReadingFolder(); });
    };
    ASSERT_TRUE(show());
    model.openRow(model.currentNodes().first(), 2);
    ASSERT_TRUE(waitUntil([&] { return model.currentNodes().size() == 2; }));

    // The second reader is not asked to open the zip, so rows under it can come only from the
    // earlier opening.
    ASSERT_TRUE(show());
    // Looks in the browser's own tree, not in the path: the path could still hold the old rows
    // while the new tree lacks them.
    const auto grafted = [&] {
        const std::optional<FileNode> node = model.browser()->nodeAtPath({zip});
        return node && node->children && node->children->size() == 2;
    };
    ASSERT_TRUE(waitUntil(grafted));
    ASSERT_EQ(model.path().size(), 1);
    EXPECT_EQ(model.path().first().url, zip);
    EXPECT_EQ(model.currentNodes().size(), 2);
    // The rows carry the paths of the extracted files, although the path step above them is the
    // zip itself.
    EXPECT_EQ(model.currentNodes().first().url, archiveFolder + QStringLiteral("/one.wav"));
}

} // namespace
} // namespace quillo
