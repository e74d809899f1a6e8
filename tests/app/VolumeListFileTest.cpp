#include "app/VolumeListFile.h"

#include "platform/VolumeEvents.h"
#include "support/TestTree.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace quillo {
namespace {

// Writes the list of `mountPaths` whole beside `path` and renames it into place, as the drives
// write it.
void writeList(const QString &path, const QStringList &mountPaths)
{
    QJsonArray entries;
    for (const QString &mountPath : mountPaths)
        entries.append(QJsonObject{{"mountPath", mountPath}, {"device", "/dev/sdz1"}});
    QFile file(path + ".new");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(entries).toJson());
    file.close();
    QFile::remove(path);
    ASSERT_TRUE(QFile::rename(path + ".new", path));
}

// A watcher over a list that holds "/media/a", and what it tells.
class VolumeListFileTest : public ::testing::Test
{
protected:
    test::TestTree tree;
    const QString path = tree.path("volumes.json");
    // Written before the watcher is made.
    const bool listed = (writeList(path, {"/media/a"}), true);
    VolumeListFile::Watcher watcher{path};
    QSignalSpy mounted{&VolumeEvents::instance(), &VolumeEvents::didMount};
    QSignalSpy unmounted{&VolumeEvents::instance(), &VolumeEvents::didUnmount};
};

TEST_F(VolumeListFileTest, AChangedListIsToldAsMountsAndUnmounts)
{
    writeList(path, {"/media/a", "/media/b"});
    ASSERT_TRUE(mounted.wait());
    EXPECT_EQ(mounted.takeFirst().at(0).toString(), "/media/b");
    EXPECT_TRUE(unmounted.isEmpty());

    writeList(path, {"/media/b"});
    ASSERT_TRUE(unmounted.wait());
    EXPECT_EQ(unmounted.takeFirst().at(0).toString(), "/media/a");
    EXPECT_TRUE(mounted.isEmpty());
}

TEST_F(VolumeListFileTest, AListThatCannotBeReadIsNoChange)
{
    // Half written: nothing is taken off.
    QFile broken(path);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("[{\"mountPath\": ");
    broken.close();
    writeList(tree.path("other.json"), {});
    // The list whole again, with one more: only that one is new.
    writeList(path, {"/media/a", "/media/c"});
    ASSERT_TRUE(mounted.wait());
    EXPECT_EQ(mounted.takeFirst().at(0).toString(), "/media/c");
    EXPECT_TRUE(unmounted.isEmpty());
}

} // namespace
} // namespace quillo
