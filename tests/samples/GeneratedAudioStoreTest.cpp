/*
 * Runs the store of generated audio against real files in a temporary tree and checks the names,
 * contents and times left on disk. Files enter by move or by copy; both ways clean up the wished
 * name and count up a suffix until a name is free, and the copy also reuses an earlier file with
 * equal bytes. Pruning deletes by modification time, which is why a reused copy has to be given a
 * new one.
 */
#include "samples/GeneratedAudioStore.h"

#include "support/ScopedMount.h"
#include "support/TestTree.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <system_error>

namespace quillo {
namespace {

class GeneratedAudioStoreTest : public testing::Test
{
protected:
    QString folder() const { return m_tree.path(QStringLiteral("store/Generated")); }
    QString source(const QString &name, const QByteArray &content)
    {
        return m_tree.writeFile(QStringLiteral("renders/") + name, content);
    }

    test::TestTree m_tree;
    // Declared after m_tree because its path comes from there: members are initialised in
    // declaration order.
    GeneratedAudioStore m_store{m_tree.path(QStringLiteral("store/Generated"))};
};

TEST_F(GeneratedAudioStoreTest, AdoptMovesIntoTheFirstFreeName)
{
    struct Case {
        QString name;
        QString first;
        QString second;
    };
    // A colon becomes an underscore, a name without an extension gets .wav, and the number goes
    // before the last extension: chip.tune_2.flac. The rows share one store, so each needs a name
    // of its own.
    for (const Case &c : std::initializer_list<Case>{
             {QStringLiteral("Song: Intro.wav"), QStringLiteral("Song_ Intro.wav"),
              QStringLiteral("Song_ Intro_2.wav")},
             {QStringLiteral("Track 1"), QStringLiteral("Track 1.wav"),
              QStringLiteral("Track 1_2.wav")},
             {QStringLiteral("chip.tune.flac"), QStringLiteral("chip.tune.flac"),
              QStringLiteral("chip.tune_2.flac")},
         }) {
        SCOPED_TRACE(c.name.toStdString());
        const QString a = source(QStringLiteral("a"), "first");
        const QString b = source(QStringLiteral("b"), "second");
        EXPECT_EQ(m_store.adopt(a, c.name), folder() + u'/' + c.first);
        EXPECT_EQ(m_store.adopt(b, c.name), folder() + u'/' + c.second);
        EXPECT_FALSE(QFileInfo::exists(a));
        EXPECT_FALSE(QFileInfo::exists(b));
        EXPECT_EQ(m_tree.read(QStringLiteral("store/Generated/") + c.second), "second");
    }
    EXPECT_THROW(m_store.adopt(m_tree.path(QStringLiteral("renders/missing")), QStringLiteral("x")),
                 std::system_error);
    // A folder that cannot be made.
    m_tree.writeFile(QStringLiteral("blocked"), "file");
    // The parent of this folder is a regular file, so creating the directory must fail, and
    // adopt() has to report that by throwing.
    const GeneratedAudioStore blocked(m_tree.path(QStringLiteral("blocked/Generated")));
    EXPECT_THROW(blocked.adopt(source(QStringLiteral("c"), "x"), QStringLiteral("x")),
                 std::system_error);
}

TEST_F(GeneratedAudioStoreTest, AdoptAcrossFileSystemsCopiesAndRemovesTheOriginal)
{
    QString whyNot;
    const auto mount = test::ScopedMount::fileSystem(
        QStringLiteral("tmpfs"), m_tree.mkdir(QStringLiteral("other")), &whyNot);
    if (!mount)
        GTEST_SKIP() << whyNot.toStdString();
    // Written after the mount so that the file lies on the tmpfs. A rename cannot cross file
    // systems, so adopt() has to copy and then delete.
    const QString render = m_tree.writeFile(QStringLiteral("other/render.wav"), "audio bytes");
    m_tree.writeFile(QStringLiteral("store/Generated/Title.wav"), "taken");
    const QString adopted = m_store.adopt(render, QStringLiteral("Title.wav"));
    EXPECT_EQ(adopted, folder() + QStringLiteral("/Title_2.wav"));
    EXPECT_EQ(m_tree.read(QStringLiteral("store/Generated/Title_2.wav")), "audio bytes");
    EXPECT_FALSE(QFileInfo::exists(render));
    // No hidden copy is left behind.
    EXPECT_EQ(QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("Title.wav"), QStringLiteral("Title_2.wav")}));
}

TEST_F(GeneratedAudioStoreTest, ImportCopyReusesEqualContents)
{
    m_tree.writeFile(QStringLiteral("store/Generated/kick"), "other kick");
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-3);
    const QString kick = source(QStringLiteral("kick.raw"), "kick bytes");
    const QString copied = m_store.importCopy(kick, QStringLiteral("kick"));
    // Unlike adopt(), importCopy() adds no extension: the taken name kick leads to kick_2.
    EXPECT_EQ(copied, folder() + QStringLiteral("/kick_2"));
    EXPECT_TRUE(QFileInfo::exists(kick)); // a copy, not a move
    // Aged by three days so that the refreshed time below can be told from that of the first
    // import.
    m_tree.setModified(QStringLiteral("store/Generated/kick_2"), old);

    EXPECT_EQ(m_store.importCopy(kick, QStringLiteral("kick")), copied);
    EXPECT_GT(QFileInfo(copied).lastModified(), old.addDays(2)); // a new life
    // Still the other kick and the one copy: the second import added no file.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden).size(), 2);

    const QString snare = source(QStringLiteral("snare"), "snare bytes");
    EXPECT_EQ(m_store.importCopy(snare, QStringLiteral("kick")),
              folder() + QStringLiteral("/kick_3"));
    // The same bytes already lie in kick_3, but reuse is limited to names derived from the
    // requested one, so this name gets its own file.
    EXPECT_EQ(m_store.importCopy(snare, QStringLiteral("Snare: 1.wav")),
              folder() + QStringLiteral("/Snare_ 1.wav"));
    EXPECT_THROW(m_store.importCopy(m_tree.path(QStringLiteral("none")), QStringLiteral("n")),
                 std::system_error);
    EXPECT_FALSE(QFileInfo::exists(folder() + QStringLiteral("/n"))); // no partial file
}

TEST_F(GeneratedAudioStoreTest, PruneDeletesOldVisibleRegularFilesOnly)
{
    // 604800 seconds are 7 days, so the entries dated 8 days back below are past the limit.
    EXPECT_EQ(m_store.pruneOlderThan(604800, {}), 0); // no folder yet
    const QDateTime eightDays = QDateTime::currentDateTimeUtc().addDays(-8);
    for (const char *name : {"old.wav", "kept.wav", ".hidden.wav", "fresh.wav"}) {
        m_tree.writeFile(QStringLiteral("store/Generated/") + QLatin1String(name), "x");
        // fresh.wav keeps its current time and survives by age. Of the entries made old, only
        // old.wav has no other reason to stay.
        if (QLatin1String(name) != QLatin1String("fresh.wav"))
            m_tree.setModified(QStringLiteral("store/Generated/") + QLatin1String(name), eightDays);
    }
    m_tree.mkdir(QStringLiteral("store/Generated/sub"));
    m_tree.setModified(QStringLiteral("store/Generated/sub"), eightDays);
    m_tree.symlink(m_tree.path(QStringLiteral("store/Generated/old.wav")),
                   QStringLiteral("store/Generated/link.wav"));
    m_tree.setModified(QStringLiteral("store/Generated/link.wav"), eightDays);

    // The second argument lists full paths to spare. The result counts the deletions, here old.wav
    // alone.
    EXPECT_EQ(m_store.pruneOlderThan(604800, {QDir::cleanPath(folder() + "/kept.wav")}), 1);
    // With old.wav gone, link.wav points nowhere, and QDir lists a broken link only when
    // QDir::System is set.
    EXPECT_EQ(QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                           QDir::NoDotAndDotDot,
                                       QDir::Name),
              (QStringList{QStringLiteral(".hidden.wav"), QStringLiteral("fresh.wav"),
                           QStringLiteral("kept.wav"), QStringLiteral("link.wav"),
                           QStringLiteral("sub")}));
    EXPECT_EQ(GeneratedAudioStore::folderID(),
              QUuid(QStringLiteral("{3f9a61c2-75d0-4b8e-9e14-a27c58d0b6f3}")));
    EXPECT_TRUE(GeneratedAudioStore::shared().directory().endsWith(u"/Quillo/Generated"));
}

} // namespace
} // namespace quillo
