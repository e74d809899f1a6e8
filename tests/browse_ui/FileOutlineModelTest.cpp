/*
 * Builds small trees of file nodes by hand and checks that the outline model shows them as nested
 * rows, links children back to their parents and drops the old rows when a new tree is set. One
 * test takes a single model through three snapshots in turn, so each group of checks rests on the
 * setNodes call just before it.
 */
#include "browse/ui/FileOutlineModel.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

namespace quillo {
namespace {

FileNode file(const QString &url)
{
    // The name is whatever follows the last slash, so "/v/Samples/a.wav" becomes "a.wav".
    FileNode node;
    node.url = url;
    node.name = url.section(u'/', -1);
    return node;
}

// The optional separates two states: nullopt is a folder that has not been read, an empty list is
// one that was read and holds nothing.
FileNode folder(const QString &url, std::optional<QList<FileNode>> children)
{
    FileNode node = file(url);
    node.isDirectory = true;
    node.children = std::move(children);
    return node;
}

QString nameAt(const FileOutlineModel &model, const QModelIndex &index)
{
    return model.data(index, Qt::DisplayRole).toString();
}

TEST(FileOutlineModelTest, NestedRowsAndResets)
{
    FileOutlineModel model;
    // Walks the whole model after every reset and stops the run at the first inconsistency.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QList<FileNode> tree{
        folder("/v/Samples",
               QList<FileNode>{
                   folder("/v/Samples/Kits", QList<FileNode>{file("/v/Samples/Kits/kick.wav")}),
                   folder("/v/Samples/Empty", QList<FileNode>()), file("/v/Samples/a.wav")}),
        folder("/v/Unread", std::nullopt), file("/v/readme.txt")};
    model.setNodes(tree);

    ASSERT_EQ(model.rowCount(), 3);
    const QModelIndex samples = model.index(0, 0);
    // The node handed back carries no children although the tree gave this folder three; they are
    // reached through rowCount and index instead.
    EXPECT_FALSE(model.node(samples).children.has_value());
    ASSERT_EQ(model.rowCount(samples), 3);
    const QModelIndex kits = model.index(0, 0, samples);
    EXPECT_EQ(model.parent(kits), samples);
    const QModelIndex kick = model.index(0, 0, kits);
    EXPECT_EQ(nameAt(model, kick), QStringLiteral("kick.wav"));
    EXPECT_EQ(model.parent(model.parent(kick)), samples);
    // A read empty folder opens onto nothing; an unread one does not open.
    const QModelIndex empty = model.index(1, 0, samples);
    EXPECT_TRUE(model.hasChildren(empty));
    EXPECT_EQ(model.rowCount(empty), 0);
    EXPECT_FALSE(model.hasChildren(model.index(1, 0)));

    // A new snapshot replaces rows already made and rows never asked for alike.
    model.setNodes({folder("/v/Samples", QList<FileNode>{file("/v/Samples/b.wav")}),
                    folder("/v/Unread", QList<FileNode>{file("/v/Unread/c.wav")})});
    ASSERT_EQ(model.rowCount(), 2);
    // The inner index picks the top-level folder and the outer one its first child, which proves
    // that the nested rows were rebuilt as well.
    EXPECT_EQ(nameAt(model, model.index(0, 0, model.index(0, 0))), QStringLiteral("b.wav"));
    EXPECT_EQ(nameAt(model, model.index(0, 0, model.index(1, 0))), QStringLiteral("c.wav"));
    model.setNodes({});
    EXPECT_EQ(model.rowCount(), 0);
}

} // namespace
} // namespace quillo
