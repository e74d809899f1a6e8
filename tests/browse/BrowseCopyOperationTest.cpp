#include "browse/BrowseCopyOperation.h"

#include "cards/CardIdentityCheck.h"
#include "core/BrowseFileError.h"
#include "core/Cancellation.h"
#include "core/FileOps.h"
#include "core/OperationLock.h"
#include "edits/EditPathValidator.h"
#include "support/ByteNamedFile.h"
#include "support/TestTree.h"

#include <QDir>
#include <QDirIterator>

#include "BrowseCopyFixture.h"
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace quillo::browse_copy_test {
namespace {

using test::CopyOutcome;
using test::TestTree;

// A version of a backup set and a plain folder standing for the card, with dependencies that
// count what the copy asks of the card and the lock. The real rsync runs.
class BrowseCopyTest : public ::testing::Test
{
protected:
    TestTree tree;
    QString set = tree.mkdir(QStringLiteral("Backups/M8_1234"));
    QString version = tree.mkdir(QStringLiteral("Backups/M8_1234/backup-2024-05-06-070809"));
    QString cardRoot = tree.mkdir(QStringLiteral("card"));
    SDCard card{cardRoot, QStringLiteral("M8"), QStringLiteral("UUID-COPY"), SDCard::Kind::m8};

    // Atomic, so that callbacks may count on another thread than the one the test reads from.
    struct Counts {
        std::atomic<int> validations{0};
        std::atomic<int> acquired{0};
        std::atomic<int> released{0};
        std::atomic<int> runs{0};
    };
    // The callbacks hold copies of this pointer, so every operation built from dependencies()
    // counts into the same object.
    std::shared_ptr<Counts> counts = std::make_shared<Counts>();
    QStringList arguments; // of the last rsync run
    // Declared after `counts` because its initializer calls dependencies(), which copies that
    // pointer into the callbacks; earlier, they would hold no counters.
    BrowseCopyOperation operation{dependencies()};

    void SetUp() override
    {
        ASSERT_FALSE(test::systemRsync().isEmpty());
        tree.writeFile(QStringLiteral("Backups/M8_1234/backup-2024-05-06-070809/Samples/Drums/"
                                      "kick.wav"),
                       "new kick");
        tree.writeFile(QStringLiteral("Backups/M8_1234/backup-2024-05-06-070809/Samples/Drums/"
                                      "snare.wav"),
                       "snare");
        // This name and `._kick.wav` below are excluded ones: a copy of `Samples` has to succeed
        // and leave both behind.
        tree.writeFile(QStringLiteral("Backups/M8_1234/backup-2024-05-06-070809/Samples/Drums/"
                                      ".DS_Store"),
                       "finder");
        tree.writeFile(QStringLiteral("Backups/M8_1234/backup-2024-05-06-070809/Samples/"
                                      "._kick.wav"),
                       "fork");
    }

    // Builds a fresh set on each call, so a test can replace one member without touching
    // `operation` or another test case.
    BrowseCopyOperation::Dependencies dependencies()
    {
        // Counts and never throws, so every card passes until a test puts in a check of its own.
        BrowseCopyOperation::Dependencies deps = BrowseCopyOperation::Dependencies::standard(
            [counts = counts](const SDCard &, std::stop_token) { ++counts->validations; });
        // Grants a lease for any UUID without asking the shared lock, so a test depends on no
        // other holder of it.
        deps.acquire = [counts = counts](const VolumeUUID &uuid) {
            ++counts->acquired;
            return Lease{uuid, OperationKind::browse};
        };
        deps.release = [counts = counts](const Lease &) { ++counts->released; };
        // The init-capture keeps the standard runner, which does the real work once the call has
        // been counted and its arguments stored.
        deps.run = [this, run = deps.run](const QString &program, const QStringList &list,
                                          std::stop_token stop,
                                          const std::function<void(const QString &)> &onLine) {
            ++counts->runs;
            arguments = list;
            return run(program, list, stop, onLine);
        };
        return deps;
    }
    QString inVersion(const QString &relative) const { return version + u'/' + relative; }
    CopyOutcome copy(const QString &relative, std::stop_source stop = {})
    {
        return test::copyAndWait(operation, inVersion(relative), version, card, std::move(stop));
    }
    // The files below the set's "Replaced" folder, by their paths below it.
    QStringList replacedFiles() const
    {
        QStringList files;
        const QString root = set + QStringLiteral("/Replaced");
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next().mid(root.size() + 1);
        files.sort();
        return files;
    }
    // Hidden files are listed too, so a temporary file left by a copy would show up. Empty folders
    // do not.
    QStringList cardFiles() const
    {
        QStringList files;
        QDirIterator it(cardRoot, QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next().mid(cardRoot.size() + 1);
        files.sort();
        return files;
    }
};

TEST_F(BrowseCopyTest, CopiesAFileAndAFolderCheckingTheCardAtEveryStep)
{
    // Lies outside both copies and has to be there after them.
    tree.writeFile(QStringLiteral("card/Songs/mine.m8s"), "on the card only");
    const CopyOutcome file = copy(QStringLiteral("Samples/Drums/kick.wav"));
    ASSERT_FALSE(file.failure) << file.text().toStdString();
    EXPECT_EQ(file.destination, cardRoot + QStringLiteral("/Samples/Drums/kick.wav"));
    EXPECT_EQ(tree.read(QStringLiteral("card/Samples/Drums/kick.wav")), "new kick");
    // Before and after the folders are made, right before rsync, after it, after verifying.
    EXPECT_EQ(counts->validations, 5);
    EXPECT_EQ(counts->acquired, 1);
    EXPECT_EQ(counts->released, 1);
    for (const QString &option :
         {QStringLiteral("--fsync"), QStringLiteral("--backup"), QStringLiteral("--no-perms")})
        EXPECT_TRUE(arguments.contains(option)) << option.toStdString();
    // Exactly one match, so the option is neither missing nor given twice.
    EXPECT_EQ(arguments.filter(QStringLiteral("--temp-dir=")).size(), 1);
    // rsync moves what it replaces aside on the card; the kept copies are the app's own.
    EXPECT_EQ(
        arguments
            .filter(QStringLiteral("--backup-dir=") + cardRoot + QStringLiteral("/.quillo-tmp-"))
            .size(),
        1);

    // The card already holds `kick.wav` with the same bytes from the first copy, so this copy adds
    // only `snare.wav` and has nothing to replace.
    const CopyOutcome folder = copy(QStringLiteral("Samples"));
    ASSERT_FALSE(folder.failure) << folder.text().toStdString();
    EXPECT_EQ(folder.destination, cardRoot + QStringLiteral("/Samples"));
    // Excluded names are neither copied nor verified; the card's own files stay.
    EXPECT_EQ(cardFiles(),
              (QStringList{"Samples/Drums/kick.wav", "Samples/Drums/snare.wav", "Songs/mine.m8s"}));
    // One release per copy; the counter was not reset in between.
    EXPECT_EQ(counts->released, 2);
    // Nothing was replaced: no folder of replaced files stays behind.
    EXPECT_TRUE(QDir(set + QStringLiteral("/Replaced")).isEmpty());
}

// A card file of the same name is kept, at its card path, in a folder of its own per copy.
TEST_F(BrowseCopyTest, ReplacedCardFilesAreKeptUnderTheSet)
{
    // Only this file differs from the version. `snare.wav` below has the version's bytes, so it
    // shows that an unchanged file is not kept.
    tree.writeFile(QStringLiteral("card/Samples/Drums/kick.wav"), "old kick");
    tree.writeFile(QStringLiteral("card/Samples/Drums/snare.wav"), "snare");
    const CopyOutcome file = copy(QStringLiteral("Samples/Drums/kick.wav"));
    ASSERT_FALSE(file.failure) << file.text().toStdString();
    EXPECT_EQ(tree.read(QStringLiteral("card/Samples/Drums/kick.wav")), "new kick");
    const QStringList kept = replacedFiles();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(kept.first().endsWith(QStringLiteral("/Samples/Drums/kick.wav")));
    EXPECT_EQ(tree.read(QStringLiteral("Backups/M8_1234/Replaced/") + kept.first()), "old kick");

    // Makes the second copy replace the same card path again; in a folder shared by both copies,
    // the two kept files would collide.
    tree.writeFile(QStringLiteral("card/Samples/Drums/kick.wav"), "kick changed on the M8");
    const CopyOutcome folder = copy(QStringLiteral("Samples"));
    ASSERT_FALSE(folder.failure) << folder.text().toStdString();
    const QStringList both = replacedFiles();
    ASSERT_EQ(both.size(), 2);
    // The identical snare was not transferred, so not kept either.
    EXPECT_EQ(both.filter(QStringLiteral("snare")).size(), 0);
    // The first section is the copy's own folder, so these two must differ.
    EXPECT_NE(both[0].section(u'/', 0, 0), both[1].section(u'/', 0, 0));
    EXPECT_EQ(
        QDir(set + QStringLiteral("/Replaced")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(),
        2);
    QStringList later = both;
    // Taking out the first copy's entry proves that it is still there and leaves the second copy's
    // path, whatever the two folders are called.
    ASSERT_TRUE(later.removeOne(kept.first()));
    const QString second = later.first();
    EXPECT_EQ(tree.read(QStringLiteral("Backups/M8_1234/Replaced/") + second),
              "kick changed on the M8");
}

// The card's file changes after it was kept and before rsync replaces it: what rsync replaced
// is the one copy kept, and a card file rsync left alone keeps no copy.
TEST_F(BrowseCopyTest, AFileChangedBeforeRsyncReplacesItIsTheOneKept)
{
    tree.writeFile(QStringLiteral("card/Samples/Drums/kick.wav"), "old kick");
    tree.writeFile(QStringLiteral("card/Samples/Drums/snare.wav"), "old snare");
    BrowseCopyOperation::Dependencies deps = dependencies();
    // Changes the card at the last moment before rsync starts, then hands over to the fixture's
    // runner, which still counts the call and records its arguments.
    deps.run = [this, run = deps.run](const QString &program, const QStringList &list,
                                      std::stop_token stop,
                                      const std::function<void(const QString &)> &onLine) {
        tree.writeFile(QStringLiteral("card/Samples/Drums/kick.wav"), "kick changed meanwhile");
        // The same bytes as the version's: rsync leaves it alone.
        tree.writeFile(QStringLiteral("card/Samples/Drums/snare.wav"), "snare");
        return run(program, list, stop, onLine);
    };
    const CopyOutcome outcome = test::copyAndWait(
        BrowseCopyOperation(deps), inVersion(QStringLiteral("Samples")), version, card);
    ASSERT_FALSE(outcome.failure) << outcome.text().toStdString();
    EXPECT_EQ(tree.read(QStringLiteral("card/Samples/Drums/kick.wav")), "new kick");
    const QStringList kept = replacedFiles();
    ASSERT_EQ(kept.size(), 1) << kept.join(", ").toStdString();
    EXPECT_TRUE(kept.first().endsWith(QStringLiteral("/Samples/Drums/kick.wav")));
    // A copy taken before the change would read "old kick" here, and the bytes rsync really
    // replaced would be lost.
    EXPECT_EQ(tree.read(QStringLiteral("Backups/M8_1234/Replaced/") + kept.first()),
              "kick changed meanwhile");
    // Counts folders as well as files: a second, empty one would mean that the early copies were
    // not cleared away.
    EXPECT_EQ(
        QDir(set + QStringLiteral("/Replaced")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(),
        1);
}

// Refused before the lease: the lock is never asked, or refuses; nothing is released.
TEST_F(BrowseCopyTest, RefusalsBeforeTheLeaseLeaveTheLockAlone)
{
    tree.writeFile(QStringLiteral("Backups/M8_1234/other.wav"), "beside the version");
    struct Case {
        const char *name;
        QString source;
        QString uuid;
        bool held;
        QString text;
        // How often the lock is asked: 0 when the copy is refused before that, 1 when the lock
        // itself refuses.
        int acquired;
    };
    const QString uuid = card.diskUtilUUID;
    // A source must lie strictly below the version, so the version folder itself is refused with
    // the same text as a file beside it.
    const Case cases[] = {
        {"no UUID", inVersion("Samples/Drums/kick.wav"), QString(), false,
         "Cannot copy without a stable volume UUID.", 0},
        {"the version itself", version, uuid, false,
         "The selected file is outside this backup version.", 0},
        {"beside the version", set + "/other.wav", uuid, false,
         "The selected file is outside this backup version.", 0},
        {"missing", inVersion("Samples/gone.wav"), uuid, false, "Source file not found: gone.wav",
         0},
        {"card held", inVersion("Samples/Drums/kick.wav"), uuid, true, QString(), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Only this counter starts again for each case; `released` and `validations` have to stay
        // 0 through the whole loop.
        counts->acquired = 0;
        BrowseCopyOperation::Dependencies deps = dependencies();
        if (c.held) {
            // The return type is spelled out because the body only throws; it would otherwise be
            // deduced as void and not fit a function returning a Lease.
            deps.acquire = [counts = counts](const VolumeUUID &) -> Lease {
                ++counts->acquired;
                throw OperationLockError(OperationKind::backup);
            };
        }
        // A copy, so that the case without a UUID leaves the fixture's card as it is.
        SDCard target = card;
        target.diskUtilUUID = c.uuid;
        const CopyOutcome outcome =
            test::copyAndWait(BrowseCopyOperation(deps), c.source, version, target);
        // The lock's refusal is recognised by its type; the empty text in that case is not
        // compared.
        if (c.held)
            EXPECT_TRUE(outcome.failedWith<OperationLockError>());
        else
            EXPECT_EQ(outcome.text(), c.text);
        EXPECT_EQ(counts->acquired, c.acquired);
        EXPECT_EQ(counts->released, 0);
        EXPECT_EQ(counts->validations, 0);
    }
    EXPECT_TRUE(cardFiles().isEmpty());
}

// Every way out after the lease was granted releases it exactly once.
TEST_F(BrowseCopyTest, EveryFailureAfterTheLeaseReleasesItOnce)
{
    enum class Fault { validation, exitStatus, cannotStart, verification, stopped, linkOnCard };
    struct Case {
        const char *name;
        Fault fault;
        // The cases with another fault use 0, which the counter never equals since it is raised
        // before it is compared.
        int at; // the failing validation's number, counted from 1
        QString text;
        bool written; // rsync wrote the file
    };
    const QString changed = QStringLiteral("Volume identity or mount path changed. Reconnect the "
                                           "card and select it again.");
    // Checks 1 to 3 come before rsync and 4 and 5 after it. A failure in the last two is reported
    // although the new file is on the card, and the file stays there.
    const Case cases[] = {
        {"first identity check", Fault::validation, 1, changed, false},
        {"after the folders", Fault::validation, 2, changed, false},
        {"right before rsync", Fault::validation, 3, changed, false},
        {"after rsync", Fault::validation, 4, changed, true},
        {"after verifying", Fault::validation, 5, changed, true},
        {"rsync exit 23", Fault::exitStatus, 0, "Copy failed (rsync exit 23).", false},
        {"rsync cannot start", Fault::cannotStart, 0, "cannot start", false},
        {"verification", Fault::verification, 0, "Copied content does not match the source file.",
         true},
        {"stopped", Fault::stopped, 0, "The operation was cancelled.", false},
        {"link on the card", Fault::linkOnCard, 0,
         "Destination path contains a symbolic link: Samples", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the round before copied, so that a file found at the end was written in this
        // round.
        FileOps::removeItemIgnoringErrors(cardRoot + QStringLiteral("/Samples"));
        counts->released = 0;
        counts->validations = 0;
        BrowseCopyOperation::Dependencies deps = dependencies();
        // With `at` 3, the first two calls pass and the third throws, which is the check right
        // before rsync.
        deps.validateVolume = [counts = counts, c, changed](const SDCard &, std::stop_token) {
            if (++counts->validations == c.at && c.fault == Fault::validation)
                throw UserFacingError(changed);
        };
        // Takes whatever arguments the copy passes and starts no process, so nothing reaches the
        // card.
        if (c.fault == Fault::exitStatus)
            deps.run = [](auto &&...) { return 23; };
        // The return type is needed because the body never returns a value.
        if (c.fault == Fault::cannotStart)
            deps.run = [](auto &&...) -> int { throw std::runtime_error("cannot start"); };
        // The real rsync has run by then, so the file is on the card although the copy fails.
        if (c.fault == Fault::verification)
            deps.verifyContents = [](const QString &, const QString &, std::stop_token) {
                throw EditPathValidator::Error(EditPathValidator::Error::Kind::contentsDiffer, {});
            };
        // The card's `Samples` leads to a folder outside it. Were the link followed, `kick.wav`
        // would land in `elsewhere`, which is checked after the loop.
        if (c.fault == Fault::linkOnCard)
            tree.symlink(tree.mkdir(QStringLiteral("elsewhere")), QStringLiteral("card/Samples"));
        // Stopped before the copy begins, yet one release is still expected: the lease is taken
        // and given back even then.
        std::stop_source stop;
        if (c.fault == Fault::stopped)
            stop.request_stop();
        const CopyOutcome outcome = test::copyAndWait(
            BrowseCopyOperation(deps), inVersion(QStringLiteral("Samples/Drums/kick.wav")), version,
            card, stop);
        EXPECT_EQ(outcome.text(), c.text);
        EXPECT_EQ(counts->released, 1);
        EXPECT_EQ(QFileInfo::exists(cardRoot + QStringLiteral("/Samples/Drums/kick.wav")),
                  c.written);
        // The card held no file of this name when the round began, so there was nothing to keep,
        // even where rsync wrote.
        EXPECT_TRUE(QDir(set + QStringLiteral("/Replaced")).isEmpty());
        // Removes the link itself, not the folder it points to. On a real folder this fails
        // without harm, and the next round clears that folder.
        QFile::remove(cardRoot + QStringLiteral("/Samples"));
    }
    EXPECT_TRUE(QDir(tree.path(QStringLiteral("elsewhere"))).isEmpty());
}

// A copy over a card file that ends before rsync replaced it keeps no copy of that file.
TEST_F(BrowseCopyTest, ACopyEndedBeforeTheReplacementKeepsNoCopy)
{
    const struct {
        const char *name;
        bool refusedBeforeRsync; // else rsync fails without replacing anything
    } cases[] = {{"the card refused right before rsync", true}, {"rsync exit 23", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case without kept files, so whatever is found at the end comes from this
        // case.
        FileOps::removeItemIgnoringErrors(set + QStringLiteral("/Replaced"));
        tree.writeFile(QStringLiteral("card/Samples/Drums/kick.wav"), "old kick");
        counts->validations = 0;
        BrowseCopyOperation::Dependencies deps = dependencies();
        deps.validateVolume = [counts = counts, c](const SDCard &, std::stop_token) {
            // The third check is the one right before rsync, the last point at which the card can
            // be refused with its file still in place.
            if (++counts->validations == 3 && c.refusedBeforeRsync)
                throw UserFacingError(CardIdentityCheck::kChangedText);
        };
        if (!c.refusedBeforeRsync)
            deps.run = [](auto &&...) { return 23; };
        const CopyOutcome outcome =
            test::copyAndWait(BrowseCopyOperation(deps),
                              inVersion(QStringLiteral("Samples/Drums/kick.wav")), version, card);
        EXPECT_TRUE(outcome.failure);
        EXPECT_EQ(tree.read(QStringLiteral("card/Samples/Drums/kick.wav")), "old kick");
        EXPECT_EQ(replacedFiles(), QStringList());
        // The list above names files only; this also catches an empty folder left behind for the
        // copy.
        EXPECT_TRUE(QDir(set + QStringLiteral("/Replaced")).isEmpty());
    }
}

// Standard dependencies without a probe cannot confirm a card, so they write nothing.
TEST_F(BrowseCopyTest, WithoutAProbeNoCardIsConfirmed)
{
    BrowseCopyOperation::Dependencies deps = dependencies();
    // Only the check comes from this set. The counted lease and rsync stay, so the counters still
    // show how far the copy got.
    deps.validateVolume =
        BrowseCopyOperation::Dependencies::standard(ConfirmIdentity{}).validateVolume;
    const CopyOutcome outcome =
        test::copyAndWait(BrowseCopyOperation(deps),
                          inVersion(QStringLiteral("Samples/Drums/kick.wav")), version, card);
    EXPECT_EQ(outcome.text(), CardIdentityCheck::kChangedText);
    // The refusal comes from a check made before rsync, with the lease already held, hence no run
    // but one release.
    EXPECT_EQ(counts->runs, 0);
    EXPECT_EQ(counts->released, 1);
    EXPECT_TRUE(cardFiles().isEmpty());
}

// A folder holding a link is refused before rsync runs, so no byte of it reaches the card.
TEST_F(BrowseCopyTest, ALinkInASourceFolderNeverReachesTheCard)
{
    // The link's target lies outside the version, so following it would put a foreign file on the
    // card.
    const QString outside = tree.writeFile(QStringLiteral("secret.txt"), "not for the card");
    tree.symlink(outside,
                 QStringLiteral("Backups/M8_1234/backup-2024-05-06-070809/Samples/Drums/link.wav"));
    const CopyOutcome outcome = copy(QStringLiteral("Samples"));
    EXPECT_EQ(outcome.text(), QStringLiteral("Unsupported source type: link.wav"));
    EXPECT_EQ(counts->runs, 0);
    // One release shows that the link was found after the lease was granted, not before.
    EXPECT_EQ(counts->released, 1);
    EXPECT_TRUE(cardFiles().isEmpty());
    EXPECT_TRUE(QDir(set + QStringLiteral("/Replaced")).isEmpty());

    // A chosen file that is itself a link is refused the same way, wherever it points.
    QFile::remove(inVersion(QStringLiteral("Samples/Drums/link.wav")));
    // Points at a regular file inside the version that could itself be copied, so it is the link
    // that is refused and not its target.
    tree.symlink(inVersion(QStringLiteral("Samples/Drums/kick.wav")),
                 QStringLiteral("Backups/M8_1234/backup-2024-05-06-070809/Samples/alias.wav"));
    EXPECT_EQ(copy(QStringLiteral("Samples/alias.wav")).text(),
              QStringLiteral("Unsupported source type: alias.wav"));
    EXPECT_EQ(counts->runs, 0);
    // Two refused copies, each with a lease taken and given back.
    EXPECT_EQ(counts->released, 2);
    EXPECT_TRUE(cardFiles().isEmpty());
}

// rsync is handed names as text: a chosen file whose folder is not named in UTF-8 is refused
// before the lease, a folder holding such a name before rsync runs, each saying why.
TEST_F(BrowseCopyTest, NamesThatAreNotUtf8AreRefusedWithTheCause)
{
    // The byte 0xff never occurs in UTF-8, so the folder's name turns into `Bad` and U+FFFD as
    // text and no longer leads back to the folder on disk.
    const QString file = test::moveToByteNames(inVersion(QStringLiteral("Samples/Drums/kick.wav")),
                                               "Bad\xff", "kick.wav");
    ASSERT_FALSE(file.isEmpty());
    EXPECT_EQ(test::copyAndWait(operation, file, version, card).text(),
              QStringLiteral("Bad\uFFFD: the name is not valid UTF-8"));
    EXPECT_EQ(counts->acquired, 0);

    // `Samples` is a valid name itself, and the bad one is met only when the entries below it are
    // listed. That happens after the lease, hence one release here and no acquire above.
    const CopyOutcome folder = copy(QStringLiteral("Samples"));
    EXPECT_EQ(folder.text(), QStringLiteral("Bad\uFFFD: the name is not valid UTF-8"));
    EXPECT_EQ(counts->runs, 0);
    EXPECT_EQ(counts->released, 1);
    EXPECT_TRUE(cardFiles().isEmpty());
}

// Calls the check directly on paths below the card. Folders that do not exist yet pass; a link on
// the way, a path not below the card and an error from the file system each throw, so an
// unreadable path is not taken for a missing one.
TEST_F(BrowseCopyTest, CheckDestinationFailsClosed)
{
    tree.mkdir(QStringLiteral("card/Samples/Drums"));
    tree.symlink(tree.mkdir(QStringLiteral("elsewhere")), QStringLiteral("card/Linked"));
    tree.symlink(tree.path(QStringLiteral("elsewhere")), QStringLiteral("card/Samples/Deep"));
    // A path through this file cannot be resolved and has to end in a system error, not count as
    // folders still to be made.
    tree.writeFile(QStringLiteral("card/Songs"), "a file where a folder belongs");
    enum class Expect { passes, link, outside, systemError };
    struct Case {
        const char *name;
        QString destination;
        Expect expect;
        // The link's own name, not its path: `Samples/Deep/x/kick.wav` is refused with `Deep`.
        QString payload;
    };
    // Longer than the 255 bytes that common Linux file systems allow for one name, so looking it
    // up fails with an error other than "not found".
    const QString longName(300, u'x');
    const Case cases[] = {
        {"existing folders", "Samples/Drums/kick.wav", Expect::passes, {}},
        {"missing folders", "Samples/New/Deeper/kick.wav", Expect::passes, {}},
        {"a link at the top", "Linked/kick.wav", Expect::link, "Linked"},
        {"a link below", "Samples/Deep/x/kick.wav", Expect::link, "Deep"},
        {"the link itself", "Samples/Deep", Expect::link, "Deep"},
        {"through a file", "Songs/a.m8s", Expect::systemError, {}},
        {"a name too long", "Samples/" + longName + "/kick.wav", Expect::systemError, {}},
        {"the card itself", "", Expect::outside, {}},
        {"beside the card", "../card2/kick.wav", Expect::outside, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString destination = cardRoot + u'/' + c.destination;
        try {
            BrowseCopyOperation::checkDestination(destination, cardRoot);
            // Reached only when nothing was thrown, so a case that expects a refusal fails here.
            EXPECT_EQ(c.expect, Expect::passes);
        } catch (const BrowseFileError &error) {
            // Any kind other than a link is first taken as outside; the branch below then insists
            // on the exact kind, so another error cannot slip through.
            EXPECT_EQ(c.expect, error.kind() == BrowseFileError::Kind::destinationSymlink
                                    ? Expect::link
                                    : Expect::outside);
            if (c.expect == Expect::link)
                EXPECT_EQ(error.payload(), c.payload);
            else
                EXPECT_EQ(error.kind(), BrowseFileError::Kind::sourceOutsideVersion);
        } catch (const std::system_error &) {
            EXPECT_EQ(c.expect, Expect::systemError);
        }
    }
}

// The manifest maps each path below the folder to true for a folder and false for a file. Excluded
// names are left out, and an entry that is neither a plain file nor a folder makes the whole
// listing fail.
TEST_F(BrowseCopyTest, TreeManifestListsWhatRsyncCopiesAndRefusesTheRest)
{
    const QString folder = tree.mkdir(QStringLiteral("tree"));
    tree.writeFile(QStringLiteral("tree/a.wav"));
    tree.writeFile(QStringLiteral("tree/.hidden.wav"));
    tree.writeFile(QStringLiteral("tree/Sub/b.wav"));
    // Has no file in it, but must be listed so that an empty folder is copied and verified as
    // well.
    tree.mkdir(QStringLiteral("tree/Empty"));
    // An excluded folder takes its contents with it: neither `.Trashes` nor `old.wav` is expected.
    // `.hidden.wav` above is listed, so a leading dot alone excludes nothing.
    tree.writeFile(QStringLiteral("tree/.Trashes/old.wav"));
    tree.writeFile(QStringLiteral("tree/Sub/._b.wav"));
    tree.writeFile(QStringLiteral("tree/Sub/.DS_Store"));
    EXPECT_EQ(BrowseCopyOperation::treeManifest(folder),
              (QMap<QString, bool>{{".hidden.wav", false},
                                   {"Empty", true},
                                   {"Sub", true},
                                   {"Sub/b.wav", false},
                                   {"a.wav", false}}));

    // Gives the refusal's text, or an empty string when the folder was accepted, which then fails
    // the comparison.
    const auto refusal = [](const QString &path) -> QString {
        try {
            BrowseCopyOperation::treeManifest(path);
        } catch (const BrowseFileError &error) {
            return error.text();
        }
        return {};
    };
    EXPECT_EQ(refusal(tree.path(QStringLiteral("none"))), "Source file not found: none");
    tree.symlink(tree.path(QStringLiteral("tree/a.wav")), QStringLiteral("tree/Sub/to-a.wav"));
    EXPECT_EQ(refusal(folder), "Unsupported source type: to-a.wav");
    // Taken away so that the pipe made next is the only entry left to refuse.
    QFile::remove(tree.path(QStringLiteral("tree/Sub/to-a.wav")));
    // A named pipe is neither file, folder nor link, and opening one to read could block until a
    // writer appears.
    ASSERT_EQ(::mkfifo(QFile::encodeName(tree.path(QStringLiteral("tree/pipe"))).constData(), 0600),
              0);
    EXPECT_EQ(refusal(folder), "Unsupported source type: pipe");

    std::stop_source stop;
    stop.request_stop();
    // Without the pipe the tree is valid again, so only the stop request can make the listing
    // throw.
    QFile::remove(tree.path(QStringLiteral("tree/pipe")));
    EXPECT_THROW(BrowseCopyOperation::treeManifest(folder, stop.get_token()), Cancelled);
}

// The comparison runs from the source: each listed entry must exist on the card with the same type
// and bytes, while extra card files are ignored.
TEST_F(BrowseCopyTest, VerifyCopyComparesEverySourceEntry)
{
    const QString source = tree.mkdir(QStringLiteral("from"));
    tree.writeFile(QStringLiteral("from/Sub/b.wav"), "bbb");
    tree.writeFile(QStringLiteral("from/a.wav"), "aaa");
    // Never put below `to`, so the case "the same" passes only if excluded names are skipped.
    tree.writeFile(QStringLiteral("from/.DS_Store"), "not verified");
    struct Case {
        const char *name;
        std::function<void(const QString &to)> change;
        bool passes;
    };
    // "aab" has the same length as "aaa", so that case is caught only by comparing contents, not
    // sizes.
    const Case cases[] = {
        {"the same", [](const QString &) {}, true},
        {"extra on the card",
         [this](const QString &) { tree.writeFile(QStringLiteral("to/extra.wav"), "x"); }, true},
        {"a file missing", [](const QString &to) { QFile::remove(to + "/Sub/b.wav"); }, false},
        {"other bytes", [this](const QString &) { tree.writeFile("to/a.wav", "aab"); }, false},
        {"a folder for a file",
         [this](const QString &to) {
             QFile::remove(to + "/a.wav");
             tree.mkdir("to/a.wav");
         },
         false},
        {"empty",
         [](const QString &to) {
             QDir(to).removeRecursively();
             QDir().mkpath(to);
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString to = tree.path(QStringLiteral("to"));
        // Each case spoils the copy in its own way, so it is built anew before the next change.
        QDir(to).removeRecursively();
        tree.writeFile(QStringLiteral("to/Sub/b.wav"), "bbb");
        tree.writeFile(QStringLiteral("to/a.wav"), "aaa");
        c.change(to);
        if (c.passes)
            EXPECT_NO_THROW(BrowseCopyOperation::verifyCopy(source, to));
        else
            EXPECT_THROW(BrowseCopyOperation::verifyCopy(source, to), EditPathValidator::Error);
    }
    // The last case left `to` empty, so the file is written again for the checks on single files.
    tree.writeFile(QStringLiteral("to/a.wav"), "aaa");
    EXPECT_NO_THROW(
        BrowseCopyOperation::verifyCopy(source + "/a.wav", tree.path(QStringLiteral("to/a.wav"))));
    // Two single files are compared by content: "bbb" against "aaa" fails.
    EXPECT_THROW(BrowseCopyOperation::verifyCopy(source + "/Sub/b.wav",
                                                 tree.path(QStringLiteral("to/a.wav"))),
                 EditPathValidator::Error);
    // The link leads to the very file it is compared with, so the bytes agree. It is still
    // refused, with the error for an unsupported source and not the one for differing contents.
    tree.symlink(source + "/a.wav", QStringLiteral("from/link.wav"));
    EXPECT_THROW(BrowseCopyOperation::verifyCopy(source + "/link.wav", source + "/a.wav"),
                 BrowseFileError);
}

} // namespace
} // namespace quillo::browse_copy_test
