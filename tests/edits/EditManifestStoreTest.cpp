/*
 * Checks the store that keeps pending edits in a manifest.json below .edits, by arranging files in
 * a temporary tree, calling the store and comparing the thrown error and the bytes on disk. The
 * first tests cover loading and damaged or linked storage, then validateEntry is tried on single
 * entries without a disk. The save tests share a fixture that counts change notifications. They
 * rest on the store's memory of the manifest it last read or wrote, which is what makes a save
 * over somebody else's write stale. The last test lets two stores add edits from two threads.
 */
#include "edits/EditManifestStore.h"

#include "core/AppNotifications.h"
#include "edits/EditJson.h"
#include "support/NoAccessOverride.h"
#include "support/TestTree.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include "EditFixtures.h"
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <functional>
#include <thread>
#include <unistd.h>

namespace quillo::edit_manifest_store {
namespace {

using test::kFirst;
using test::kSecond;
using test::kSet;
using Kind = EditManifestStore::Error::Kind;

// The folder has to equal the root name inside the document; the store refuses a manifest that
// belongs to another root.
const QString kManifest = ".edits/M8_ABCD1234/manifest.json";

// The error an operation throws; fails the test when it throws none or another type.
EditManifestStore::Error errorOf(const std::function<void()> &operation)
{
    try {
        operation();
    } catch (const EditManifestStore::Error &error) {
        return error;
    } catch (const std::exception &other) {
        ADD_FAILURE() << "other error: " << other.what();
        return EditManifestStore::Error(Kind::notFound, "(other error)");
    }
    ADD_FAILURE() << "no error";
    return EditManifestStore::Error(Kind::notFound, "(no error)");
}

QStringList temporaries(const test::TestTree &tree)
{
    // QDir::Hidden is needed for the last pattern, whose names start with a dot. A folder that
    // does not exist gives an empty list.
    return QDir(tree.path(".edits/M8_ABCD1234"))
        .entryList({"manifest-*", "marker-*", "move-*", ".*.copy-*"}, QDir::Files | QDir::Hidden);
}

TEST(EditManifestStoreTest, LoadingWithoutAManifestCreatesNothing)
{
    test::TestTree tree;
    const EditManifestStore store(tree.root());
    const EditManifest manifest = store.loadManifest(kSet);
    // The manifest comes from memory here: current schema, the asked root and no edits, while the
    // disk stays untouched.
    EXPECT_EQ(manifest.schemaVersion, 2);
    EXPECT_EQ(manifest.backupRootName, kSet);
    EXPECT_TRUE(manifest.edits.isEmpty());
    EXPECT_FALSE(tree.exists(".edits"));
    EXPECT_TRUE(store.pendingEdits(kSet).isEmpty());
}

TEST(EditManifestStoreTest, AVersionOneManifestIsSavedAsVersionTwo)
{
    test::TestTree tree;
    // Both entries overwrite the same sample. The one with appliedAt counts as applied and the
    // other as pending, so each query below must return exactly one of them.
    QJsonObject applied = test::trimEditJson(kFirst);
    applied.insert("appliedAt", "2025-01-03T00:00:00Z");
    tree.writeFile(kManifest, test::manifestJson(1, kSet, {applied, test::trimEditJson(kSecond)}));
    const EditManifestStore store(tree.root());
    EditManifest manifest = store.loadManifest(kSet);
    EXPECT_EQ(manifest.schemaVersion, 2);
    ASSERT_EQ(store.pendingEdits(kSet).size(), 1);
    EXPECT_EQ(store.pendingEdits(kSet)[0].id, QUuid::fromString(kSecond));
    EXPECT_EQ(store.appliedTargets(kSet), QStringList{"/Samples/kick.wav"});
    // Put back to 1 to show that a save writes version 2 whatever number the caller's struct
    // carries.
    manifest.schemaVersion = 1;
    store.saveManifest(manifest);
    EXPECT_EQ(EditJson::decodeManifest(tree.read(kManifest)).schemaVersion, 2);
}

// A hostile or damaged manifest is refused by every operation with its text, and no
// operation changes its bytes or leaves a temporary file.
TEST(EditManifestStoreTest, HostileManifestsAreRefusedAndLeftAsTheyAre)
{
    // Spoils one field of an otherwise valid entry. It keeps the id kSecond, which markApplied,
    // discardEdit and writeCommitMarker ask for below, so that a refusal is not just an unknown
    // id.
    const auto with = [](const char *key, const QJsonValue &value) {
        QJsonObject object = test::trimEditJson(kSecond);
        object.insert(QLatin1String(key), value);
        return object;
    };
    const auto document = [](const QJsonObject &edit) {
        return test::manifestJson(2, kSet, {edit});
    };
    // The kind stays sampleTrim while the parameters are those of a sampleProcess, so each part is
    // readable and only the pair is wrong.
    QJsonObject process = test::trimEditJson(kSecond);
    process.insert("parameters",
                   QJsonObject{{"sampleProcess", QJsonObject{{"processing", QJsonObject{}},
                                                             {"originalDuration", 1}}}});
    // The compact text holds "a" as the staged name once; it is swapped for an escape that decodes
    // to a, NUL, b. A C string would end after the a, so the name has to be refused as a whole,
    // and the expected text is joined from pieces for the same reason.
    const QByteArray nul = QByteArray(R"({"schemaVersion":2,"backupRootName":"M8_ABCD1234",)") +
                           R"("edits":[)" +
                           QJsonDocument(with("stagedFileName", "a"))
                               .toJson(QJsonDocument::Compact)
                               .replace("\"a\"", "\"a\\u0000b\"") +
                           "]}";
    const struct {
        const char *name;
        std::function<void(test::TestTree &)> arrange;
        Kind kind;
        // An empty text means that only the kind is compared, for errors whose wording is not
        // fixed here.
        QString text;
    } cases[] = {
        {"schema 3",
         [](test::TestTree &t) { t.writeFile(kManifest, test::manifestJson(3, kSet, {})); },
         Kind::decodingFailed, "Failed to decode manifest: Unsupported schema version 3."},
        {"root in other case",
         [](test::TestTree &t) {
             // The root name is compared letter by letter, unlike sample paths, where case makes
             // no difference.
             t.writeFile(kManifest, test::manifestJson(2, "m8_abcd1234", {}));
         },
         Kind::decodingFailed,
         "Failed to decode manifest: Manifest belongs to a different backup root."},
        {"duplicate staged names",
         [&](test::TestTree &t) {
             QJsonObject twin = test::trimEditJson(kFirst);
             // The twin has an id of its own and borrows only the staged name, so the check for
             // duplicate ids cannot be the one that fires.
             twin.insert("stagedFileName", kSecond + ".wav");
             t.writeFile(kManifest,
                         test::manifestJson(2, kSet, {test::trimEditJson(kSecond), twin}));
         },
         Kind::decodingFailed,
         "Failed to decode manifest: Manifest contains duplicate staged file names."},
        {"source with ..",
         [&](test::TestTree &t) {
             // One '..' would still end at the root; the second climbs above it. The component is
             // refused as such, without working out where the path leads.
             t.writeFile(kManifest, document(with("sourceRelativePath", "/Samples/../../etc")));
         },
         Kind::pathInvalid, "Invalid path: Path contains '..': /Samples/../../etc"},
        {"target with ..",
         [&](test::TestTree &t) {
             t.writeFile(kManifest, document(with("targetRelativePath", "/..")));
         },
         Kind::pathInvalid, "Invalid path: Path contains '..': /.."},
        {"target not rooted",
         [&](test::TestTree &t) {
             t.writeFile(kManifest, document(with("targetRelativePath", "Samples/kick.wav")));
         },
         Kind::pathInvalid, "Invalid path: Path must start with '/': Samples/kick.wav"},
        {"target is the root",
         [&](test::TestTree &t) {
             // After the leading slash nothing is left, which counts as one empty component.
             t.writeFile(kManifest, document(with("targetRelativePath", "/")));
         },
         Kind::pathInvalid, "Invalid path: Path has empty component (e.g. //): /"},
        {"version folder ..",
         [&](test::TestTree &t) {
             t.writeFile(kManifest, document(with("sourceVersionFolder", "..")));
         },
         Kind::pathInvalid, "Invalid path: Invalid path component: .."},
        {"staged name ..",
         [&](test::TestTree &t) { t.writeFile(kManifest, document(with("stagedFileName", ".."))); },
         Kind::pathInvalid, "Invalid path: Invalid path component: .."},
        {"staged name with /",
         [&](test::TestTree &t) {
             // Staged names and version folders are single components, so a slash is enough to
             // refuse them, with or without '..'.
             t.writeFile(kManifest, document(with("stagedFileName", "../../x")));
         },
         Kind::pathInvalid, "Invalid path: Invalid path component: ../../x"},
        {"staged name with NUL", [&](test::TestTree &t) { t.writeFile(kManifest, nul); },
         Kind::pathInvalid, QString("Invalid path: Invalid path component: a") + QChar(0) + "b"},
        {"song with ..",
         [&](test::TestTree &t) {
             t.writeFile(kManifest, document(with("affectedSongs", QJsonArray{"/Songs/../.."})));
         },
         Kind::pathInvalid, "Invalid path: Path contains '..': /Songs/../.."},
        {"kind does not match",
         [&](test::TestTree &t) { t.writeFile(kManifest, document(process)); }, Kind::modeInvalid,
         "Mode invariant violated: kind sampleTrim does not match its parameters"},
        {"mode a number",
         [&](test::TestTree &t) { t.writeFile(kManifest, document(with("mode", 1))); },
         Kind::decodingFailed, ""},
        {"songs an object",
         [&](test::TestTree &t) {
             t.writeFile(kManifest, document(with("affectedSongs", QJsonObject{})));
         },
         Kind::decodingFailed, ""},
        {"size 1.5",
         [&](test::TestTree &t) {
             // A size must be a whole number: 1.5 has to fail and not be cut to 1.
             t.writeFile(kManifest, document(with("sourceFingerprint",
                                                  QJsonObject{{"size", 1.5}, {"sha256", "a"}})));
         },
         Kind::decodingFailed, ""},
        {"size 2^64",
         [&](test::TestTree &t) {
             QByteArray text =
                 document(with("sourceFingerprint", QJsonObject{{"size", 7}, {"sha256", "a"}}));
             // 2^64 is one more than an unsigned 64-bit integer holds, so it is put in as text.
             // The search string needs the space that the indented form of toJson writes after the
             // colon; with compact output the 7 would stay and the document would be valid.
             t.writeFile(kManifest, text.replace("\"size\": 7", "\"size\": 18446744073709551616"));
         },
         Kind::decodingFailed, ""},
        {"size a string",
         [&](test::TestTree &t) {
             t.writeFile(kManifest, document(with("sourceFingerprint",
                                                  QJsonObject{{"size", "12"}, {"sha256", "a"}})));
         },
         Kind::decodingFailed, ""},
        {"not JSON", [](test::TestTree &t) { t.writeFile(kManifest, "{"); }, Kind::decodingFailed,
         ""},
        {"65 MiB", [](test::TestTree &t) { t.writeFileOfSize(kManifest, 65 * 1024 * 1024); },
         Kind::decodingFailed, "Failed to decode manifest: manifest.json is larger than 64 MiB"},
        {"a FIFO",
         [](test::TestTree &t) {
             // mkfifo does not create parent folders. Opening a FIFO for reading normally waits
             // for a writer, so a store that opened it like a plain file would hang here.
             t.mkdir(".edits/M8_ABCD1234");
             ASSERT_EQ(::mkfifo(QFile::encodeName(t.path(kManifest)).constData(), 0600), 0);
         },
         Kind::ioFailed, ""},
        {"linked .edits",
         [](test::TestTree &t) {
             // The manifest behind the link is valid, so the link alone can be the reason for the
             // refusal.
             t.writeFile("elsewhere/M8_ABCD1234/manifest.json", test::manifestJson(2, kSet, {}));
             t.symlink(t.path("elsewhere"), ".edits");
         },
         Kind::symlinkInStorage, ""},
        {"linked set folder",
         [](test::TestTree &t) {
             // This link stays inside .edits and is refused all the same: what counts is that it
             // is a link, not where it leads.
             t.writeFile(".edits/real/manifest.json", test::manifestJson(2, kSet, {}));
             t.symlink(t.path(".edits/real"), ".edits/M8_ABCD1234");
         },
         Kind::symlinkInStorage, ""},
        {"linked manifest",
         [](test::TestTree &t) {
             t.writeFile("elsewhere.json", test::manifestJson(2, kSet, {}));
             t.symlink(t.path("elsewhere.json"), kManifest);
         },
         Kind::symlinkInStorage, ""},
        {"linked staging folder",
         [&](test::TestTree &t) {
             // Manifest and entry are in order and only the staging folder is a link. Loading,
             // which needs no staged file, must refuse it as well.
             t.writeFile(kManifest, document(test::trimEditJson(kSecond)));
             t.mkdir("elsewhere");
             t.symlink(t.path("elsewhere"), ".edits/M8_ABCD1234/staged");
         },
         Kind::symlinkInStorage, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::TestTree tree;
        // A real source for addEdit, so that its failure has to come from the storage and not from
        // a missing file.
        tree.writeFile("staged-source.wav", "new");
        c.arrange(tree);
        const bool isFifo = QString(c.name) == "a FIFO";
        // Reading the FIFO here would block the test itself, so its bytes are neither taken nor
        // compared.
        const QByteArray before = isFifo ? QByteArray() : tree.read(kManifest);
        const EditManifestStore store(tree.root());
        const auto checkError = [&](const EditManifestStore::Error &error) {
            EXPECT_EQ(error.kind(), c.kind) << error.what();
            if (!c.text.isEmpty()) {
                EXPECT_EQ(error.text(), c.text);
            }
        };
        checkError(errorOf([&] { store.loadManifest(kSet); }));
        // The document passed in is valid. Writing it would replace a file the store cannot read,
        // so the save must fail with the same error as the load.
        checkError(errorOf([&] { store.saveManifest(EditManifest{2, kSet, {}}); }));
        checkError(errorOf([&] {
            store.addEdit(test::trimEdit(kFirst, "/Samples/a.wav", "/Samples/b.wav"),
                          tree.path("staged-source.wav"), kSet);
        }));
        checkError(errorOf([&] { store.markApplied(QUuid::fromString(kSecond), kSet); }));
        checkError(errorOf([&] { store.discardEdit(QUuid::fromString(kSecond), kSet); }));
        checkError(errorOf([&] { store.writeCommitMarker(QUuid::fromString(kSecond), kSet); }));
        checkError(errorOf([&] { store.cleanupOrphanedStagedFiles(kSet, QDateTime()); }));
        if (!isFifo) {
            EXPECT_EQ(tree.read(kManifest), before);
        }
        // A refused addEdit must leave the caller's file in place with its contents.
        EXPECT_EQ(tree.read("staged-source.wav"), "new");
        EXPECT_TRUE(temporaries(tree).isEmpty());
    }
}

TEST(EditManifestStoreTest, ASetFolderNameMustBeOneComponent)
{
    test::TestTree tree;
    const EditManifestStore store(tree.root());
    // The last name is empty, so the expected text ends right after the colon. The check comes
    // before anything is created, which the missing .edits below confirms.
    for (const QString &name : {QString(".."), QString("."), QString("a/b"), QString()}) {
        const EditManifestStore::Error error = errorOf([&] { store.loadManifest(name); });
        EXPECT_EQ(error.text(), "Invalid path: " + name);
    }
    EXPECT_FALSE(tree.exists(".edits"));
}

TEST(EditManifestStoreTest, EntryInvariants)
{
    // Starts from a valid overwrite of /Samples/kick.wav that names one song, so a case breaks
    // just the rule it changes.
    const auto changed = [](const std::function<void(EditEntry &)> &change) {
        EditEntry entry = test::trimEdit(kFirst);
        change(entry);
        return entry;
    };
    // Starts from a valid save-as-new, since an overwrite is refused for this kind of source.
    // Placeholder path, version folder and origin belong together: without the origin, or with the
    // placeholder in capitals, the entry is refused.
    const auto macEdit = [](const std::function<void(EditEntry &)> &change) {
        EditEntry entry = test::trimEdit(kFirst, "/.quillo-mac/F/kick.wav", "/Samples/kick.wav");
        entry.sourceVersionFolder = "mac-folder";
        entry.sourceOrigin = SourceOrigin{"/home/u/kick.wav", {}, true, std::nullopt};
        change(entry);
        return entry;
    };
    // The same letter in two Unicode forms, e with a combining accent and the single character. A
    // plain QString comparison finds them different, yet an overwrite between them must count as
    // the same path.
    const QString decomposed = QString("/Samples/caf") + QChar(u'e') + QChar(0x301) + ".wav";
    const QString composed = QString("/Samples/caf") + QChar(0xe9) + ".wav";
    const struct {
        const char *name;
        EditEntry entry;
        QString text; // empty: valid
    } cases[] = {
        {"overwrite in other case",
         changed([](EditEntry &e) { e.targetRelativePath = "/SAMPLES/Kick.WAV"; }), ""},
        {"overwrite in other composition", changed([&](EditEntry &e) {
             e.sourceRelativePath = decomposed;
             e.targetRelativePath = composed;
         }),
         ""},
        {"overwrite elsewhere",
         changed([](EditEntry &e) { e.targetRelativePath = "/Samples/other.wav"; }),
         "Mode invariant violated: overwrite requires targetRelativePath == sourceRelativePath"},
        {"save as new onto the source", changed([](EditEntry &e) {
             e.mode = EditMode::saveAsNew;
             // Cleared so that the rule about songs is met and the target, equal to the source
             // except for case, is what fails.
             e.affectedSongs.clear();
             e.targetRelativePath = "/samples/KICK.wav";
         }),
         "Mode invariant violated: saveAsNew requires a different target path"},
        {"save as new with songs", changed([](EditEntry &e) {
             e.mode = EditMode::saveAsNew;
             // A different target satisfies the path rule; the song kept from trimEdit is what
             // breaks the entry.
             e.targetRelativePath = "/Samples/new.wav";
         }),
         "Mode invariant violated: saveAsNew invariant: affectedSongs must be empty"},
        {"mac edit", macEdit([](EditEntry &) {}), ""},
        {"mac edit overwriting", macEdit([](EditEntry &e) {
             e.mode = EditMode::overwrite;
             // Source and target are made equal to meet the general overwrite rule, so the refusal
             // comes from the source being a Mac folder.
             e.targetRelativePath = e.sourceRelativePath;
         }),
         "Mode invariant violated: an edit from a Mac folder can only be saved as a new file"},
        {"placeholder in capitals",
         macEdit([](EditEntry &e) { e.sourceRelativePath = "/.QUILLO-MAC/F/kick.wav"; }),
         "Mode invariant violated: a Mac-folder edit needs its origin and its placeholders"},
        {"mac edit without origin", macEdit([](EditEntry &e) { e.sourceOrigin.reset(); }),
         "Mode invariant violated: a Mac-folder edit needs its origin and its placeholders"},
        {"drive letter", changed([](EditEntry &e) {
             // Both paths are set, because changing one alone would break the overwrite rule as
             // well.
             e.sourceRelativePath = e.targetRelativePath = "/C:/kick.wav";
         }),
         "Invalid path: Path has Windows drive letter: /C:/kick.wav"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.text.isEmpty()) {
            EXPECT_NO_THROW(EditManifestStore::validateEntry(c.entry));
        } else {
            EXPECT_EQ(errorOf([&] { EditManifestStore::validateEntry(c.entry); }).text(), c.text);
        }
    }
}

class ManifestSaveTest : public ::testing::Test
{
protected:
    EditManifest twoEdits() const
    {
        return EditManifest{2, kSet, {test::trimEdit(kFirst), test::trimEdit(kSecond)}};
    }

    test::TestTree tree;
    // Connected to the application-wide instance, so it records posts from whichever store saves.
    // The fixture is built anew for each test, and the count starts at zero.
    QSignalSpy changes{&AppNotifications::instance(), &AppNotifications::editsDidChange};
};

TEST_F(ManifestSaveTest, ASaveWritesTheDocumentAndPostsOnce)
{
    const EditManifestStore store(tree.root());
    store.saveManifest(twoEdits());
    store.saveManifest(twoEdits()); // the first save recorded what it wrote
    EXPECT_EQ(tree.read(kManifest), EditJson::encodeManifest(twoEdits()));
    // One post per successful save, even though the second wrote the same contents. The first
    // argument is the root the store was made with.
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes[0][0].toString(), tree.root());
    EXPECT_EQ(store.loadManifest(kSet).edits, twoEdits().edits);
    EXPECT_TRUE(temporaries(tree).isEmpty());
}

TEST_F(ManifestSaveTest, ARefusedSaveWritesNothingAndPostsNothing)
{
    const EditManifestStore store(tree.root());
    store.saveManifest(twoEdits());
    const QByteArray before = tree.read(kManifest);
    changes.clear();

    EditManifest duplicate = twoEdits();
    // The staged names still differ, so the repeated id is the only fault.
    duplicate.edits[1].id = duplicate.edits[0].id;
    EditManifest notFinite = twoEdits();
    // JSON has no NaN and Qt would write null in its place, so the encoder has to refuse the value
    // before anything reaches the disk.
    notFinite.edits[0].parameters = TrimParameters{std::nan(""), 1, 2};
    bool hookRan = false;
    // The second argument is called during a save, before the old manifest is replaced. What it
    // throws must come out unchanged, with the temporary file gone.
    const EditManifestStore failingHook(tree.root(), [&] {
        hookRan = true;
        throw std::runtime_error("hook");
    });

    EXPECT_EQ(errorOf([&] { store.saveManifest(duplicate); }).text(),
              "Failed to decode manifest: Manifest contains duplicate edit IDs.");
    EXPECT_TRUE(errorOf([&] { store.saveManifest(notFinite); })
                    .text()
                    .startsWith("I/O error: Encoding failed: "));
    EXPECT_THROW(failingHook.saveManifest(twoEdits()), std::runtime_error);
    // The exception type alone would not tell where it came from; the flag shows that the save got
    // as far as the hook.
    EXPECT_TRUE(hookRan);
    EXPECT_EQ(tree.read(kManifest), before);
    EXPECT_TRUE(temporaries(tree).isEmpty());
    EXPECT_EQ(changes.size(), 0);
}

TEST_F(ManifestSaveTest, AFailedWriteLeavesTheOldManifest)
{
    const EditManifestStore store(tree.root());
    store.saveManifest(twoEdits());
    const QByteArray before = tree.read(kManifest);
    // Mode bits do not hold back a process with root's rights, so the guard has to stay alive, as
    // a named object, until the save has run.
    const test::NoAccessOverride asUser;
    ::chmod(QFile::encodeName(tree.path(".edits/M8_ABCD1234")).constData(), 0500);
    // With 0500 the manifest can still be read but no file can be created beside it. The error is
    // kept and checked only after the mode is back at 0700, so that a failed expectation does not
    // leave a folder that cannot be emptied.
    const EditManifestStore::Error error = errorOf([&] {
        store.saveManifest(EditManifest{2, kSet, {}});
    });
    ::chmod(QFile::encodeName(tree.path(".edits/M8_ABCD1234")).constData(), 0700);
    EXPECT_EQ(error.text(), "I/O error: Write to temp file failed: Permission denied");
    EXPECT_EQ(tree.read(kManifest), before);
    EXPECT_TRUE(temporaries(tree).isEmpty());
}

TEST_F(ManifestSaveTest, AWriteByAnotherStoreInBetweenMakesTheSaveStale)
{
    // The second round hides B's write from a check of the modification time, so the store must
    // notice it by something else.
    for (const bool sameTime : {false, true}) {
        SCOPED_TRACE(sameTime ? "B's time reset to A's" : "plain");
        test::TestTree fresh;
        // Two stores on one root, each with its own memory of the manifest.
        const EditManifestStore a(fresh.root());
        const EditManifestStore b(fresh.root());
        a.saveManifest(EditManifest{2, kSet, {test::trimEdit(kFirst)}});
        struct stat seen {
        };
        ::stat(QFile::encodeName(fresh.path(kManifest)).constData(), &seen);
        const EditManifest loaded = a.loadManifest(kSet);
        EditManifest other = b.loadManifest(kSet);
        // A's loaded copy lacks this edit, so saving that copy would silently drop it.
        other.edits.append(test::trimEdit(kSecond));
        b.saveManifest(other);
        if (sameTime) {
            // Sets access and modification time back to the nanosecond. The length still differs,
            // with two edits in place of one.
            const timespec times[2] = {seen.st_atim, seen.st_mtim};
            ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(fresh.path(kManifest)).constData(),
                                  times, 0),
                      0);
        }
        const QByteArray written = fresh.read(kManifest);
        EXPECT_EQ(errorOf([&] { a.saveManifest(loaded); }).kind(), Kind::staleManifest);
        EXPECT_EQ(fresh.read(kManifest), written);
        // Loading again brings A's memory up to date. Removing the last edit gives the same list
        // that was refused above, so it was the unseen write that mattered and not the content.
        EditManifest again = a.loadManifest(kSet);
        EXPECT_EQ(again.edits.size(), 2);
        again.edits.removeLast();
        EXPECT_NO_THROW(a.saveManifest(again));
    }
}

TEST_F(ManifestSaveTest, AFileItNeverReadIsReadBeforeItIsReplaced)
{
    // Written by the test and not through a store, so the store below has no memory of it and must
    // read it first. Version 3 then stops the save.
    tree.writeFile(kManifest, test::manifestJson(3, kSet, {}));
    const QByteArray newer = tree.read(kManifest);
    const EditManifestStore store(tree.root());
    EXPECT_EQ(errorOf([&] { store.saveManifest(twoEdits()); }).text(),
              "Failed to decode manifest: Unsupported schema version 3.");
    EXPECT_EQ(tree.read(kManifest), newer);

    // Without a file there is nothing to lose: deleted behind the store's back, it is written.
    store.saveManifest(EditManifest{2, "M8_OTHER", {}});
    // The store still remembers the file it wrote. A missing file must count as free to write and
    // not as stale.
    QFile::remove(tree.path(".edits/M8_OTHER/manifest.json"));
    EXPECT_NO_THROW(store.saveManifest(EditManifest{2, "M8_OTHER", {test::trimEdit(kFirst)}}));
}

// No signal spy here: the two threads post at the same time.
TEST(EditManifestStoreTest, TwoStoresOnTwoThreadsLoseNoEdit)
{
    test::TestTree tree;
    // Made before the threads start, so that neither has to create it while the other does the
    // same.
    tree.mkdir("sources");
    const auto stage = [&](int thread) {
        // A store per thread, so they meet only through the shared root. If both loaded 10 edits
        // and each saved 11, one edit would be lost; addEdit has to keep load and save together.
        const EditManifestStore store(tree.root());
        for (int i = 0; i < 100; ++i) {
            // A fresh id for each edit also gives a fresh staged name, so the threads never
            // compete for one staged file.
            const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            const QString source =
                tree.writeFile(QStringLiteral("sources/%1-%2").arg(thread).arg(i), "x");
            store.addEdit(
                test::trimEdit(id, QStringLiteral("/Samples/%1-%2.wav").arg(thread).arg(i),
                               QStringLiteral("/Samples/new-%1-%2.wav").arg(thread).arg(i)),
                source, kSet);
        }
    };
    std::thread first(stage, 1);
    std::thread second(stage, 2);
    first.join();
    second.join();
    // 2 threads with 100 edits each; a single overwritten save would bring the number below 200.
    EXPECT_EQ(EditManifestStore(tree.root()).pendingEdits(kSet).size(), 200);
    // QDir counts '.' and '..' as well: 200 staged files and these two make 202.
    EXPECT_EQ(QDir(tree.path(".edits/M8_ABCD1234/staged")).count(), 202u);
}

} // namespace
} // namespace quillo::edit_manifest_store
