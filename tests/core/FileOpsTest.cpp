#include "core/FileOps.h"

#include "support/TestTree.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace quillo {

TEST(FileOpsTest, RemoveItemIgnoringErrorsRemovesWhatIsThereAndNeverFollowsLinks)
{
    test::TestTree tree;
    tree.writeFile(QStringLiteral("keep/inside.wav"), "data");
    tree.writeFile(QStringLiteral("file.tmp"), "x");
    tree.writeFile(QStringLiteral("folder/sub/deep/a.m8s"), "x");
    tree.writeFile(QStringLiteral("folder/b"), "x");
    tree.symlink(tree.path(QStringLiteral("keep")), QStringLiteral("link-to-folder"));
    tree.symlink(tree.path(QStringLiteral("gone")), QStringLiteral("dangling"));

    for (const char *name :
         {"file.tmp", "folder", "link-to-folder", "dangling", "missing", "file.tmp/under-a-file"}) {
        SCOPED_TRACE(name);
        const QString path = tree.path(QString::fromLatin1(name));
        FileOps::removeItemIgnoringErrors(path);
        const QFileInfo info(path);
        EXPECT_FALSE(info.exists() || info.isSymLink());
    }
    FileOps::removeItemIgnoringErrors(QString());
    EXPECT_EQ(tree.read(QStringLiteral("keep/inside.wav")), QByteArray("data"));
}

} // namespace quillo
