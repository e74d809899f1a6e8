/*
 * Checks how saved sample edits are stored, found again and reported, with an edit folder inside a
 * temporary tree. An edit goes through a store into a JSON file named by a hash of its source
 * path, and is then looked up through the same store, through a new one on the same folder, or in
 * the file itself. The fixture counts the change notifications of every store in the process, so
 * the totals in a test depend on the order of its calls. Later tests cover sources that moved,
 * sources on unplugged drives, and fingerprints that are computed in the background.
 */
#include "samples/SampleEditStore.h"

#include "core/AppNotifications.h"
#include "core/Cancellation.h"
#include "samples/RecipeJson.h"
#include "support/ScopedMount.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QUuid>

#include <gtest/gtest.h>

#include <cmath>

namespace quillo {
namespace {

// The trim end doubles as a label: tests give edits different ends and later tell by recipe(n)
// which one came back.
SampleProcessing recipe(double end)
{
    SampleProcessing processing;
    processing.trim = {0, end};
    return processing;
}

// The modification date is fixed, so two fingerprints made here are equal when size and digest
// are.
FileFingerprint fingerprintOf(qint64 size, const char *sha)
{
    return {size, QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC), QString::fromLatin1(sha)};
}

class SampleEditStoreTest : public testing::Test
{
protected:
    SampleEditStoreTest()
    {
        // The notifier is a single object that outlives the fixture. Naming m_context as the
        // receiver ends the connection when the fixture is destroyed; otherwise the lambda would
        // keep a dangling pointer to this.
        QObject::connect(&AppNotifications::instance(), &AppNotifications::savedEditsDidChange,
                         &m_context, [this](QObject *store) {
                             ++m_posts;
                             m_lastPoster = store;
                         });
    }

    QString edits() const { return m_tree.path(QStringLiteral("edits")); }
    // The 3/4 signature differs from the 4/4 that a file without a signature reads as, so a lost
    // signature shows up in a comparison.
    SavedSampleEdit edit(const QString &source, qint64 seconds, double end = 1,
                         std::optional<FileFingerprint> fingerprint = {}) const
    {
        return {source, QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC), recipe(end),
                TimeSignature{3, 4}, fingerprint};
    }
    // The edit file for `source`, written as another run would have left it.
    void writeRaw(const QString &source, const QByteArray &json)
    {
        // The path is hashed just as it is given, so callers must pass it in standardized form or
        // the store will look under another name.
        const QByteArray digest =
            QCryptographicHash::hash(source.toUtf8(), QCryptographicHash::Sha256).toHex();
        m_tree.writeFile(
            QStringLiteral("edits/") + QString::fromLatin1(digest) + QStringLiteral(".json"), json);
    }

    test::TestTree m_tree;
    QObject m_context;
    int m_posts = 0;
    QObject *m_lastPoster = nullptr;
};

TEST_F(SampleEditStoreTest, EditFilesAreNamedByTheStandardizedPath)
{
    SampleEditStore store(edits());
    const QString direct = QStringLiteral("/music/loops/kick.wav");
    const QString expected =
        edits() + u'/' +
        QString::fromLatin1(
            QCryptographicHash::hash(direct.toUtf8(), QCryptographicHash::Sha256).toHex()) +
        QStringLiteral(".json");
    EXPECT_EQ(store.editFilePath(direct), expected);
    EXPECT_EQ(store.editFilePath(QStringLiteral("/music/./drums/../loops//kick.wav")), expected);

    // A link names another file.
    const QString real = m_tree.writeFile(QStringLiteral("real/kick.wav"), "x");
    const QString linked =
        m_tree.symlink(m_tree.path(QStringLiteral("real")), QStringLiteral("link")) +
        QStringLiteral("/kick.wav");
    EXPECT_NE(store.editFilePath(linked), store.editFilePath(real));
    // Saved under the real path and found through real/../real, but not through the link: dots are
    // folded away, while symbolic links are not resolved.
    store.save(edit(SampleEditStore::standardized(real), 1700000000));
    EXPECT_TRUE(store.hasSavedEdit(m_tree.path(QStringLiteral("real/../real/kick.wav"))));
    EXPECT_FALSE(store.hasSavedEdit(linked));
}

TEST_F(SampleEditStoreTest, SavedFilesReadBackAndOddFilesAreSkipped)
{
    const QString edited = m_tree.writeFile(QStringLiteral("src/a.wav"), "aaaa");
    {
        // This store ends with its block. The files below are then written by hand, and a new
        // store has to find them on disk.
        SampleEditStore store(edits());
        SavedSampleEdit saved =
            edit(SampleEditStore::standardized(edited), 1700000000, 2, fingerprintOf(4, "abc"));
        saved.savedAt = saved.savedAt.addMSecs(700); // fractions are not kept
        store.save(saved);
        const std::optional<SavedSampleEdit> loaded = store.loadSavedEdit(edited);
        ASSERT_TRUE(loaded);
        // Taking the 700 ms off again lets the whole edit be compared, which shows that the
        // fraction is the one thing lost.
        saved.savedAt = saved.savedAt.addMSecs(-700);
        EXPECT_EQ(*loaded, saved);
        QFile file(store.editFilePath(edited));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_FALSE(bytes.contains('\n'));
        EXPECT_TRUE(bytes.contains("\"savedAt\":\"2023-11-14T22:13:20Z\""));
    }

    // Every hand-written file that has a recipe uses these valid bytes, so a file is rejected for
    // the fault planted in it and not for its recipe.
    const QByteArray processing =
        QJsonDocument(RecipeJson::toJson(recipe(3))).toJson(QJsonDocument::Compact);
    writeRaw(
        QStringLiteral("/x/no-signature.wav"),
        R"({"sourcePath":"/x/no-signature.wav","savedAt":"2024-01-01T00:00:00Z","processing":)" +
            processing + "}");
    // A fingerprint of the wrong type is dropped and an unknown key ignored; the edit itself still
    // loads.
    writeRaw(QStringLiteral("/x/bad-fingerprint.wav"),
             R"({"sourcePath":"/x/bad-fingerprint.wav","savedAt":"2024-01-01T00:00:00Z",)"
             R"("fingerprint":{"size":"big"},"extra":1,"processing":)" +
                 processing + "}");
    writeRaw(QStringLiteral("/x/no-processing.wav"),
             R"({"sourcePath":"/x/no-processing.wav","savedAt":"2024-01-01T00:00:00Z"})");
    // A signature that is present but incomplete rejects the whole edit, whereas a missing one
    // falls back to 4/4.
    writeRaw(QStringLiteral("/x/bad-signature.wav"),
             R"({"sourcePath":"/x/bad-signature.wav","savedAt":"2024-01-01T00:00:00Z",)"
             R"("timeSignature":{"beats":3},"processing":)" +
                 processing + "}");
    writeRaw(QStringLiteral("/x/garbage.wav"), "{not json");
    // Beyond the BMP: code-point order puts U+1F600 after U+FF21.
    for (const QString &path :
         {QStringLiteral("/x/\U0001F600.wav"), QStringLiteral("/x/\uFF21.wav")})
        writeRaw(path, R"({"sourcePath":")" + path.toUtf8() +
                           R"(","savedAt":"2020-01-01T00:00:00Z","processing":)" + processing +
                           "}");
    // The content is valid, but the name is not the hash of the path and the extension is in
    // capitals, so neither lookup nor listing may show it.
    m_tree.writeFile(
        QStringLiteral("edits/upper.JSON"),
        R"({"sourcePath":"/x/upper.wav","savedAt":"2024-01-01T00:00:00Z","processing":)" +
            processing + "}");

    SampleEditStore store(edits());
    const std::optional<SavedSampleEdit> plain =
        store.loadSavedEdit(QStringLiteral("/x/no-signature.wav"));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->timeSignature, (TimeSignature{4, 4}));
    EXPECT_EQ(plain->processing, recipe(3));
    const std::optional<SavedSampleEdit> unprinted =
        store.loadSavedEdit(QStringLiteral("/x/bad-fingerprint.wav"));
    ASSERT_TRUE(unprinted);
    EXPECT_FALSE(unprinted->fingerprint);
    for (const char *none : {"/x/no-processing.wav", "/x/bad-signature.wav", "/x/garbage.wav",
                             "/x/upper.wav", "/x/never.wav"})
        EXPECT_FALSE(store.loadSavedEdit(QString::fromLatin1(none))) << none;

    // Comparing UTF-16 units would swap the last two paths, because U+1F600 begins with the
    // surrogate 0xD83D, which is below 0xFF21. The two edits of 2024 are also in path order,
    // bad-fingerprint before no-signature.
    const QList<QPair<QString, QDateTime>> recent = store.recentEdits();
    QStringList paths;
    for (const auto &[path, when] : recent)
        paths.append(path);
    // Newest first; equal dates in path order.
    EXPECT_EQ(
        paths,
        (QStringList{QStringLiteral("/x/bad-fingerprint.wav"),
                     QStringLiteral("/x/no-signature.wav"), SampleEditStore::standardized(edited),
                     QStringLiteral("/x/\uFF21.wav"), QStringLiteral("/x/\U0001F600.wav")}));
    EXPECT_TRUE(SampleEditStore(m_tree.path(QStringLiteral("missing"))).recentEdits().isEmpty());
}

TEST_F(SampleEditStoreTest, PreloadInstallsTheIndexFromDisk)
{
    // The temporary store is gone at the end of this statement, so the next one can learn of the
    // edit from disk alone.
    SampleEditStore(edits()).save(
        edit(QStringLiteral("/x/a.wav"), 1700000000, 1, fingerprintOf(9, "s")));
    SampleEditStore store(edits());
    // The wait has to come before the folder is removed, or the preload might find nothing to
    // read.
    store.waitForPreloadForTests();
    // Delete the file behind the store's back: the preloaded index still answers.
    QDir(edits()).removeRecursively();
    EXPECT_TRUE(store.hasSavedEdit(QStringLiteral("/x/a.wav")));
    // The source /x/a.wav does not exist and its fingerprint has size 9, so a file of 9 bytes
    // could be its moved copy. No edit was recorded with size 8.
    EXPECT_TRUE(store.hasOrphanedEdit(9));
    EXPECT_FALSE(store.hasOrphanedEdit(8));
}

TEST_F(SampleEditStoreTest, QueuedSavesPostAtOnceAndRollBackOnlyWithoutAFile)
{
    SampleEditStore store(edits());
    const QString source = QStringLiteral("/x/queued.wav");
    // The outer optional says whether the completion has run, the inner one holds the error text
    // and is empty on success. It must be reset before each new save, or the wait would end at
    // once on the old answer.
    std::optional<std::optional<QString>> result;
    store.saveQueued(recipe(2), {6, 8}, fingerprintOf(5, "q"),
                     QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC), source,
                     [&](std::optional<QString> error) { result = error; });
    // The mark and the notification are there as soon as saveQueued returns, without waiting for
    // the completion.
    EXPECT_TRUE(store.hasSavedEdit(source));
    EXPECT_EQ(m_posts, 1);
    EXPECT_EQ(m_lastPoster, &store);
    // The read waits behind the queued write.
    const std::optional<SavedSampleEdit> loaded = store.loadSavedEdit(source);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->timeSignature, (TimeSignature{6, 8}));
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);

    // A recipe that cannot be written (not finite) for the same source: the earlier edit keeps
    // its mark and its file.
    QFile file(store.editFilePath(source));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    // JSON has no way to write NaN, so this recipe fails when it is written, after the save has
    // been queued and announced.
    SampleProcessing broken = recipe(2);
    broken.fadeIn = std::nan("");
    result.reset();
    store.saveQueued(broken, {}, {}, QDateTime::currentDateTimeUtc(), source,
                     [&](std::optional<QString> error) { result = error; });
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(*result);
    EXPECT_TRUE(store.hasSavedEdit(source));
    // One more post for queuing. The failure adds none, since the earlier file still backs the
    // mark and nothing changes for listeners.
    EXPECT_EQ(m_posts, 2);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);

    // For a source without an edit the mark shows and goes, with two posts.
    const QString fresh = QStringLiteral("/x/fresh.wav");
    result.reset();
    store.saveQueued(broken, {}, {}, QDateTime::currentDateTimeUtc(), fresh,
                     [&](std::optional<QString> error) { result = error; });
    EXPECT_TRUE(store.hasSavedEdit(fresh));
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(*result);
    EXPECT_FALSE(store.hasSavedEdit(fresh));
    EXPECT_EQ(m_posts, 4);
    // The direct save reports the same problem by throwing, and leaves no mark behind.
    EXPECT_THROW(store.save(edit(fresh, 1, std::nan(""))), RecipeJsonError);
    EXPECT_FALSE(store.hasSavedEdit(fresh));

    // The completion runs even when the store is gone by then.
    result.reset();
    {
        // The store is destroyed right after queuing. An empty error afterwards means that the
        // write was still carried out.
        SampleEditStore shortLived(edits());
        shortLived.saveQueued(recipe(1), {}, {}, QDateTime::currentDateTimeUtc(), fresh,
                              [&](std::optional<QString> error) { result = error; });
    }
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);

    // Removing posts, with or without an edit.
    store.removeEdit(source);
    store.removeEdit(QStringLiteral("/x/never.wav"));
    // Four posts before, none from the save that threw, one from shortLived and one from each of
    // the two removals make 7.
    EXPECT_EQ(m_posts, 7);
    EXPECT_FALSE(store.hasSavedEdit(source));
    EXPECT_FALSE(store.loadSavedEdit(source));
}

TEST_F(SampleEditStoreTest, OrphanedEditsFollowTheirMovedFile)
{
    SampleEditStore store(edits());
    const FileFingerprint content = fingerprintOf(4, "same");
    // Neither old file is ever created, so their edits count as orphans from the start. Both carry
    // the same fingerprint and differ in date and recipe.
    const QString gone = m_tree.path(QStringLiteral("old/one.wav"));
    const QString goneLater = m_tree.path(QStringLiteral("old/two.wav"));
    store.save(edit(gone, 1700000000, 1, content));
    store.save(edit(goneLater, 1700000100, 2, content));
    store.save(edit(m_tree.path(QStringLiteral("old/unprinted.wav")), 1700000200, 3));
    // Same size but another digest, and the newest date of all: a match by size and date alone
    // would pick this edit.
    FileFingerprint otherDigest = content;
    otherDigest.sha256 = QStringLiteral("other");
    store.save(edit(m_tree.path(QStringLiteral("old/other.wav")), 1700000300, 4, otherDigest));
    // Drops the posts of the four saves, so that the counts below cover adoption alone.
    m_posts = 0;

    const QString moved = m_tree.writeFile(QStringLiteral("new/moved.wav"), "abcd");
    // Asks by size only, so it can be answered before any digest is known.
    EXPECT_TRUE(store.hasOrphanedEdit(4));
    FileFingerprint now = content;
    // A moved file may carry another date. The match must hold regardless, and the adopted edit
    // takes over the new fingerprint while keeping its own savedAt.
    now.modified = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);
    // The call changes the store: it moves the matching orphan to this path, deletes the old file
    // and returns the result. Once a file has an edit the same call returns empty, so an existing
    // edit is read with loadSavedEdit.
    const std::optional<SavedSampleEdit> adopted = store.savedEdit(moved, now);
    ASSERT_TRUE(adopted);
    EXPECT_EQ(adopted->sourcePath, moved);
    EXPECT_EQ(adopted->processing, recipe(2)); // the later of the two
    EXPECT_EQ(adopted->savedAt, QDateTime::fromSecsSinceEpoch(1700000100, Qt::UTC));
    EXPECT_EQ(adopted->fingerprint, now);
    EXPECT_EQ(m_posts, 1);
    EXPECT_EQ(store.loadSavedEdit(moved), adopted);
    EXPECT_FALSE(store.hasSavedEdit(goneLater));
    EXPECT_FALSE(QFile::exists(store.editFilePath(goneLater)));
    EXPECT_TRUE(store.hasSavedEdit(gone)); // the other one stays
    EXPECT_TRUE(QFile::exists(store.editFilePath(gone)));

    // A file with its own edit adopts nothing; neither does a digest nobody recorded.
    EXPECT_FALSE(store.savedEdit(moved, now));
    const QString another = m_tree.writeFile(QStringLiteral("new/another.wav"), "wxyz");
    FileFingerprint unknown = now;
    unknown.sha256 = QStringLiteral("unknown");
    EXPECT_FALSE(store.savedEdit(another, unknown));
    EXPECT_EQ(m_posts, 1);
    // A present source is no orphan: adopting again leaves the moved file's edit alone.
    const std::optional<SavedSampleEdit> second = store.savedEdit(another, now);
    ASSERT_TRUE(second);
    // The edit of two.wav now belongs to moved.wav, which exists, so the older orphan with
    // recipe(1) is the one left to adopt.
    EXPECT_EQ(second->processing, recipe(1));
    EXPECT_TRUE(store.hasSavedEdit(moved));
    EXPECT_FALSE(store.hasSavedEdit(gone));

    // A new fingerprint for an edited file keeps the rest.
    store.updateFingerprint(moved, fingerprintOf(7, "changed"));
    const std::optional<SavedSampleEdit> updated = store.loadSavedEdit(moved);
    ASSERT_TRUE(updated);
    EXPECT_EQ(updated->fingerprint, fingerprintOf(7, "changed"));
    EXPECT_EQ(updated->processing, recipe(2));
    // The save date stays, so a new fingerprint does not move the edit up in the newest-first
    // list.
    EXPECT_EQ(updated->savedAt, adopted->savedAt);
    // Without an edit to update, the call must not create one.
    store.updateFingerprint(m_tree.path(QStringLiteral("new/none.wav")), now);
    EXPECT_FALSE(store.loadSavedEdit(m_tree.path(QStringLiteral("new/none.wav"))));
}

TEST_F(SampleEditStoreTest, AvailabilityOfDrivePaths)
{
    // Passed in place of the system's mount table, so the result does not depend on the drives of
    // the machine. The fifth field is the mount point: here the root, CARD and M8.
    const QString table = m_tree.writeFile(
        QStringLiteral("mountinfo"), "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                     "40 22 8:17 / /media/ann/CARD rw - vfat /dev/sdb1 rw\n"
                                     "41 22 8:18 / /run/media/bob/M8 rw - exfat /dev/sdc1 rw\n");
    const QString here = m_tree.writeFile(QStringLiteral("here.wav"), "x");
    using A = SampleEditStore::Availability;
    struct Case {
        QString path;
        A expected;
    };
    // A missing file is notMounted when its drive folder is not in the table, and notFound when it
    // is. The root entry does not count as the drive for /media/ann/OTHER. The drive folder sits
    // directly below /mnt but one level deeper, after the user, below /media and /run/media;
    // /media/ann is therefore no drive, nor is anything under /Volumes. The /mnt row needs that
    // folder to exist on the machine.
    for (const Case &c : std::initializer_list<Case>{
             {here, A::present},
             {m_tree.path(QStringLiteral("gone.wav")), A::notFound},
             {QStringLiteral("/media/ann/CARD/Samples/gone.wav"), A::notFound},
             {QStringLiteral("/media/ann/OTHER/Samples/gone.wav"), A::notMounted},
             {QStringLiteral("/run/media/bob/M8/x.wav"), A::notFound},
             {QStringLiteral("/run/media/bob/M9/x.wav"), A::notMounted},
             {QStringLiteral("/mnt/quillo-nothing-here/x.wav"), A::notMounted},
             {QStringLiteral("/mnt/quillo-nothing-here"), A::notMounted},
             {QStringLiteral("/media/ann"), A::notFound},
             {QStringLiteral("/mnt"), A::present},
             {QStringLiteral("/Volumes/X/y.wav"), A::notFound},
         }) {
        EXPECT_EQ(SampleEditStore::availability(c.path, table), c.expected) << c.path.toStdString();
    }
    // When the table cannot be read, no drive can be shown to be mounted, so even CARD counts as
    // not mounted.
    EXPECT_EQ(SampleEditStore::availability(QStringLiteral("/media/ann/CARD/x"),
                                            m_tree.path(QStringLiteral("unreadable"))),
              A::notMounted);
}

// A source on a drive that is unplugged keeps its edit, even when an identical copy opens.
TEST_F(SampleEditStoreTest, AnUnpluggedDriveKeepsItsEdits)
{
    // The folder has to be under /mnt to be treated as a drive at all. The random part keeps runs
    // from sharing one.
    const QString drive =
        QStringLiteral("/mnt/quillo-test-") + QUuid::createUuid().toString(QUuid::Id128);
    if (!QDir().mkpath(drive))
        GTEST_SKIP() << "cannot make " << drive.toStdString();
    // Declared ahead of both mounts, so it runs after they are released, and also when the test
    // skips. rmdir removes empty folders only, so it cannot delete anything inside a mounted one.
    struct Cleanup {
        QString folder;
        ~Cleanup() { QDir().rmdir(folder); }
    } cleanup{drive};
    const QString content = m_tree.mkdir(QStringLiteral("drive"));
    m_tree.writeFile(QStringLiteral("drive/loop.wav"), "loop bytes");
    const QString onDrive = drive + QStringLiteral("/loop.wav");
    const QString copy = m_tree.writeFile(QStringLiteral("copy/loop.wav"), "loop bytes");

    SampleEditStore store(edits());
    {
        QString whyNot;
        auto mount = test::ScopedMount::bind(content, drive, &whyNot);
        if (!mount)
            GTEST_SKIP() << whyNot.toStdString();
        ASSERT_EQ(SampleEditStore::availability(onDrive), SampleEditStore::Availability::present);
        // The fingerprint has to be computed while the mount is in place, since it reads the file.
        store.save(edit(onDrive, 1700000000, 5, FileFingerprint::compute(onDrive)));
    }
    // Unplugged: the empty mount folder is left, but it is no mount point.
    EXPECT_EQ(SampleEditStore::availability(onDrive), SampleEditStore::Availability::notMounted);
    // The copy has the same bytes and thus the same size and digest. The absent drive is the one
    // thing that keeps the edit from being adopted.
    const FileFingerprint copied = FileFingerprint::compute(copy);
    EXPECT_FALSE(store.hasOrphanedEdit(copied.size));
    EXPECT_FALSE(store.savedEdit(copy, copied));
    EXPECT_TRUE(store.hasSavedEdit(onDrive));

    QString whyNot;
    auto again = test::ScopedMount::bind(content, drive, &whyNot);
    // A failure here and not a skip, since the same bind has already worked once in this test.
    ASSERT_TRUE(again) << whyNot.toStdString();
    const std::optional<SavedSampleEdit> loaded = store.loadSavedEdit(onDrive);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->processing, recipe(5));
}

TEST_F(SampleEditStoreTest, FingerprintsAreComputedOncePerFileState)
{
    SampleEditStore store(edits());
    const QString file = m_tree.writeFile(QStringLiteral("f.wav"), "12345678");
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    m_tree.setModified(QStringLiteral("f.wav"), when);
    // Turns the callback into a plain result: a fingerprint or an exception. The callback writes
    // to locals by reference, so the helper waits for it before returning.
    const auto ask = [&](const QString &path) {
        std::optional<FileFingerprint> got;
        std::exception_ptr failed;
        bool done = false;
        store.fingerprint(path, [&](std::optional<FileFingerprint> f, std::exception_ptr e) {
            got = f;
            failed = e;
            done = true;
        });
        EXPECT_TRUE(test::waitUntil([&] { return done; }));
        return std::pair(got, failed);
    };
    const auto first = ask(file);
    ASSERT_TRUE(first.first);
    // Same size and date, other bytes: the run's cached answer.
    m_tree.writeFile(QStringLiteral("f.wav"), "87654321");
    // Rewriting the file changed its date. Putting the old one back makes size and date match the
    // first request, and the answer is then the old digest although the bytes differ.
    m_tree.setModified(QStringLiteral("f.wav"), when);
    EXPECT_EQ(ask(file).first, first.first);
    // One second later is enough to count as a new state, so the file is read again and the digest
    // changes.
    m_tree.setModified(QStringLiteral("f.wav"), when.addSecs(1));
    const auto changed = ask(file);
    ASSERT_TRUE(changed.first);
    EXPECT_NE(changed.first->sha256, first.first->sha256);

    EXPECT_TRUE(ask(m_tree.path(QStringLiteral("missing.wav"))).second);
    std::stop_source stop;
    stop.request_stop();
    bool cancelled = false;
    // Another new date, so that the cached answer does not apply and the request has work to
    // cancel.
    m_tree.setModified(QStringLiteral("f.wav"), when.addSecs(2));
    store.fingerprint(
        file,
        [&](std::optional<FileFingerprint>, std::exception_ptr e) {
            // Rethrowing is the way to learn the type inside an exception_ptr. Any other exception
            // leaves the flag false, and the wait below then fails.
            try {
                std::rethrow_exception(e);
            } catch (const Cancelled &) {
                cancelled = true;
            } catch (...) {
            }
        },
        stop.get_token());
    EXPECT_TRUE(test::waitUntil([&] { return cancelled; }));
}

} // namespace
} // namespace quillo
