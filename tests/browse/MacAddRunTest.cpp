/*
 * Runs whole adds against real folders: write sounds, plan a folder, hand the rows to the add,
 * then compare the outcome, the progress reports, the pending edits and the files left on disk.
 * Files are staged and committed to the manifest store in batches of fifty, and the work folder
 * has to be gone at the end, whether the run finishes, is stopped or has failures. Several cases
 * change rows, or swap their sources, between plan and add, since the add has to check again by
 * then. One case needs a real drive that can fill up, so it makes its own.
 */
#include "backup/BackupOperation.h"
#include "browse/MacAddFixture.h"
#include "browse/MacAddService.h"
#include "edits/EditManifestStore.h"
#include "samples/RecipeJson.h"
#include "samples/WavCueChunk.h"
#include "support/FailingDrive.h"
#include "support/SystemProgram.h"
#include "support/TestTree.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <sndfile.h>
#include <unistd.h>

namespace quillo {
namespace {

using test::SoundSpec;
using test::TestTree;
using Kind = MacAddService::Handling::Kind;

// Gives lower-case hex, the form in which the fingerprint is compared below. A file that cannot be
// opened fails the test but does not stop it, and the hash returned is then not that of the file.
QByteArray sha256Hex(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
}

// std::get throws std::bad_variant_access if the entry holds another type of parameters, so such
// an entry ends the test here.
SampleProcessing recipeOf(const EditEntry &entry)
{
    return RecipeJson::sampleProcessingFromJson(
        std::get<ProcessParameters>(entry.parameters).processing);
}

// Runs add and records the progress reports.
struct AddRun {
    MacAddService::Outcome outcome;
    QList<int> reports;
};

// Feeds the last reported count back into the stop question, 0 before the first report, so a test
// can stop the run at a chosen file. Without stopAt the answer is always false. Both callbacks
// hold references to the local run, so they must not be called after this function returns.
AddRun runAdd(const QList<MacAddService::File> &rows, const MacAddService::Context &context,
              std::function<bool(int done)> stopAt = {})
{
    AddRun run;
    run.outcome = MacAddService::add(
        rows, context,
        [&] { return stopAt && stopAt(run.reports.isEmpty() ? 0 : run.reports.last()); },
        [&](int done) { run.reports.append(done); });
    return run;
}

QList<int> oneTo(int last)
{
    QList<int> list;
    for (int i = 1; i <= last; ++i)
        list << i;
    return list;
}

// 120 files to convert: committed 50, 50 and 20 at a time, every pending edit as a plain add
// of its source whose staged file is the card-format render; the work folder goes.
TEST(MacAddRunTest, AddsInBatchesOfFifty)
{
    TestTree tree;
    QList<int> stagedAtSave;
    // Declared before it is filled because the save hook reads it by reference to find the staged
    // folder. The hook may therefore run only once the assignment below is complete.
    std::unique_ptr<test::AddStore> add;
    add = std::make_unique<test::AddStore>(tree, [&] {
        stagedAtSave.append(int(QDir(add->setEdits() + "/staged").entryList(QDir::Files).size()));
    });
    // 480 frames are 0.01 seconds here, so the sources are at 48 kHz; at 44.1 kHz the same length
    // is 441 frames, the count checked for each staged file.
    ASSERT_EQ(test::writeMusic(tree, 120, 480).size(), 120);
    const QList<MacAddService::File> rows = test::planFolder(tree.path("Music"), "/Samples/New");
    ASSERT_EQ(rows.size(), 120);

    const AddRun run = runAdd(rows, add->context());
    EXPECT_EQ(run.outcome.added, 120);
    EXPECT_TRUE(run.outcome.failures.isEmpty());
    EXPECT_FALSE(run.outcome.cancelled);
    EXPECT_EQ(run.reports, oneTo(120));
    // The hook counts what is in the staged folder at each save. Earlier batches stay there, so
    // the counts grow: 50, then 100, then 120.
    EXPECT_EQ(stagedAtSave, (QList<int>{50, 100, 120}));
    EXPECT_TRUE(add->workFolders().isEmpty());

    const QList<EditEntry> pending = add->store->pendingEdits(test::kSet);
    ASSERT_EQ(pending.size(), 120);
    for (int i = 0; i < pending.size(); ++i) {
        const EditEntry &entry = pending[i];
        SCOPED_TRACE(entry.targetRelativePath.toStdString());
        EXPECT_EQ(entry.targetRelativePath, rows[i].target);
        EXPECT_EQ(entry.kind, EditKind::sampleProcess);
        EXPECT_EQ(entry.mode, EditMode::saveAsNew);
        EXPECT_EQ(entry.sourceVersionFolder, "mac-folder");
        EXPECT_EQ(entry.sourceRelativePath,
                  macPlaceholderPath(add->context().folderID, rows[i].item.relativePath));
        EXPECT_EQ(entry.stagedFileName,
                  entry.id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".wav"));
        ASSERT_TRUE(entry.sourceOrigin.has_value());
        EXPECT_EQ(entry.sourceOrigin->macPath, rows[i].item.url);
        EXPECT_TRUE(entry.sourceOrigin->isPlainAdd);
        // The fingerprint is of the source, not of the staged render, whose bytes differ after
        // conversion.
        EXPECT_EQ(entry.sourceOrigin->fingerprint.sha256.toLatin1(), sha256Hex(rows[i].item.url));
        EXPECT_NEAR(recipeOf(entry).trim.upper, 0.01, 1e-9);
        const QString staged = add->store->stagedFileURL(entry, test::kSet);
        const WavCueChunk::FormatInfo format = WavCueChunk::readFormat(staged);
        EXPECT_EQ(format.sampleRate, 44100);
        EXPECT_EQ(format.bitsPerSample, 16);
        EXPECT_EQ(test::readSoundFile(staged).frames(), 441);
    }
}

// Asked to stop after the 30th file: the 30 staged files are committed and the run says so.
TEST(MacAddRunTest, StopsBetweenFilesAndKeepsWhatItStaged)
{
    TestTree tree;
    int saves = 0;
    test::AddStore add(tree, [&] { ++saves; });
    for (int i = 1; i <= 40; ++i)
        test::writeCardWav(tree, QStringLiteral("Music/%1.wav").arg(i), 100);
    // The question after report 30 gets a yes, so file 31 is not added. As 30 is less than a
    // batch, the part already staged needs a commit of its own, which is the single save counted
    // below.
    const AddRun run = runAdd(test::planFolder(tree.path("Music"), "/Samples"), add.context(),
                              [](int done) { return done == 30; });
    EXPECT_EQ(run.outcome.added, 30);
    EXPECT_TRUE(run.outcome.cancelled);
    EXPECT_EQ(run.reports, oneTo(30));
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(add.store->pendingEdits(test::kSet).size(), 30);
    EXPECT_TRUE(add.workFolders().isEmpty());
}

// Refusals and commit checks become failures in the order they arise, each named by the
// file's relative path; the other files are added.
TEST(MacAddRunTest, FailuresCarryTheirTexts)
{
    TestTree tree;
    test::AddStore add(tree);
    test::writeCardWav(tree, "Music/a.wav");
    test::writeCardWav(tree, "Music/b.wav");
    SoundSpec empty;
    empty.frames = 0;
    test::writeSound(tree.path("Music/c.wav"), empty);
    test::writeCardWav(tree, "Music/d.wav");
    QList<MacAddService::File> rows = test::planFolder(tree.path("Music"), "/Samples");
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[2].handling.kind, Kind::refuse);
    // Taken by another run after the plan was made.
    test::addPending(tree, add, test::pendingAdd(rows[1].target));
    // Outside /Samples.
    rows[3].target = "/Songs/d.wav";
    // The source went away after the scan.
    test::writeCardWav(tree, "Gone/e.wav");
    // Planned while the file still exists, as the scan would not find it after the removal below.
    QList<MacAddService::File> gone = test::planFolder(tree.path("Gone"), "/Samples/G");
    QFile::remove(tree.path("Gone/e.wav"));
    rows.append(gone);

    const AddRun run = runAdd(rows, add.context());
    EXPECT_EQ(run.outcome.added, 1);
    EXPECT_EQ(run.reports, oneTo(5));
    // The rows run a, b, c, d, e, yet c.wav and e.wav come first: they fail while files are being
    // staged, whereas b.wav and d.wav are turned down only when the batch is committed. All five
    // count in the progress reports, failed or not.
    EXPECT_EQ(run.outcome.failures, (QList<MacAddService::Failure>{
                                        {"c.wav", "EMPTY FILE"},
                                        {"e.wav", "No such file or directory"},
                                        {"b.wav", "A pending edit already targets this path."},
                                        {"d.wav", "Choose a .wav filename inside /Samples/."}}));
    EXPECT_TRUE(add.workFolders().isEmpty());
}

// A file planned as a copy is staged byte for byte when it is in the card format, and
// rendered when it is not after all; loops and cue points become the recipe's.
TEST(MacAddRunTest, StagesCopiesRendersLoopsAndSlices)
{
    TestTree tree;
    test::AddStore add(tree);
    SoundSpec whole;
    // The end is exclusive, so 0 to 4410 covers all 4410 frames and becomes a whole-sample loop,
    // not a region. Of the cue points only 1000 and 4409 lie inside the sound; 4410 is one past
    // the last frame and gives no slice.
    whole.loop = SoundSpec::Loop{0, 4410, false};
    whole.cuePoints = {1000, 4409, 4410, 5000};
    ASSERT_TRUE(test::writeSound(tree.path("Music/1 whole.wav"), whole));
    SoundSpec region = whole;
    region.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    region.loop = SoundSpec::Loop{1000, 3000, true};
    region.cuePoints.clear();
    // Makes 200 cue points, the last at frame 1990 and so all within the sound. The recipe is
    // expected to hold 128 slices and no more.
    for (long i = 0; i < 200; ++i)
        region.cuePoints.push_back(i * 10);
    ASSERT_TRUE(test::writeSound(tree.path("Music/2 region.wav"), region));
    // The file stores the loop's last frame, 2999, where the spec names the frame after it, 3000.
    // The recipe has to come back to 3000, or the loop would be one frame short.
    ASSERT_EQ(WavCueChunk::readLoop(tree.path("Music/2 region.wav"))->end, 2999);
    SoundSpec other;
    // 0.1 seconds at half the card rate: rendering doubles the 2205 frames to 4410 and leaves the
    // duration alone.
    other.rate = 22050;
    other.frames = 2205;
    ASSERT_TRUE(test::writeSound(tree.path("Music/3 not card.wav"), other));

    QList<MacAddService::File> rows = test::planFolder(tree.path("Music"), "/Samples");
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].handling.kind, Kind::copy);
    EXPECT_TRUE(rows[1].handling.pingPongLoop);
    // Overrides the plan with a wrong verdict, to show that the add looks at the file's format
    // again and does not rely on the row.
    rows[2].handling = {Kind::copy, false, {}};

    const AddRun run = runAdd(rows, add.context());
    ASSERT_EQ(run.outcome.added, 3);
    const QList<EditEntry> pending = add.store->pendingEdits(test::kSet);
    ASSERT_EQ(pending.size(), 3);

    // Equal hashes mean that the loop and cue points are still in the staged file as well as in
    // the recipe.
    EXPECT_EQ(sha256Hex(add.store->stagedFileURL(pending[0], test::kSet)),
              sha256Hex(tree.path("Music/1 whole.wav")));
    const SampleProcessing first = recipeOf(pending[0]);
    EXPECT_TRUE(first.loopWholeSample);
    EXPECT_FALSE(first.loopRegion.has_value());
    ASSERT_EQ(first.slices.size(), 2u);
    EXPECT_DOUBLE_EQ(first.slices[0].position, 1000.0 / 44100);
    EXPECT_DOUBLE_EQ(first.slices[1].position, 4409.0 / 44100);

    const SampleProcessing second = recipeOf(pending[1]);
    EXPECT_FALSE(second.loopWholeSample);
    ASSERT_TRUE(second.loopRegion.has_value());
    EXPECT_DOUBLE_EQ(second.loopRegion->start, 1000.0 / 44100);
    EXPECT_DOUBLE_EQ(second.loopRegion->end, 3000.0 / 44100);
    EXPECT_EQ(second.slices.size(), 128u);

    const QString rendered = add.store->stagedFileURL(pending[2], test::kSet);
    EXPECT_EQ(WavCueChunk::readFormat(rendered).sampleRate, 44100);
    EXPECT_EQ(test::readSoundFile(rendered).frames(), 4410);
    EXPECT_DOUBLE_EQ(std::get<ProcessParameters>(pending[2].parameters).originalDuration, 0.1);
}

// No rows: nothing added, the work folder made and removed.
TEST(MacAddRunTest, NoRowsMakeAndRemoveTheWorkFolder)
{
    TestTree tree;
    test::AddStore add(tree);
    const AddRun run = runAdd({}, add.context());
    EXPECT_EQ(run.outcome.added, 0);
    EXPECT_TRUE(run.outcome.failures.isEmpty());
    EXPECT_FALSE(run.outcome.cancelled);
    // The set's edits folder outlives the run; just the work folder inside it is removed.
    EXPECT_TRUE(QFileInfo(add.setEdits()).isDir());
    EXPECT_TRUE(add.workFolders().isEmpty());
}

// A backup folder on a drive that is not connected: every file fails with that text and
// nothing is written on the system disk in its place.
TEST(MacAddRunTest, RefusesABackupFolderOnAnAbsentDrive)
{
    TestTree tree;
    test::writeCardWav(tree, "Music/a.wav");
    const QString drive =
        "/mnt/quillo-absent-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    EditManifestStore store(drive + "/Backups");
    MacAddService::Context context;
    context.store = &store;
    context.backupRootName = test::kSet;
    QString expected;
    // Takes the text from the location check itself, so the test follows a change of wording.
    // Without an exception the expected text stays empty, and the assertion after this stops the
    // test before it compares against nothing.
    try {
        BackupOperation::checkBackupLocation(drive + "/Backups");
    } catch (const std::exception &error) {
        expected = QString::fromUtf8(error.what());
    }
    ASSERT_FALSE(expected.isEmpty());
    const QList<MacAddService::File> rows = test::planFolder(tree.path("Music"), "/Samples");
    const AddRun run = runAdd(rows, context);
    EXPECT_EQ(run.outcome.failures, (QList<MacAddService::Failure>{{"a.wav", expected}}));
    // The location is refused before any file counts as done, so there is no progress at all,
    // unlike a run where single files fail.
    EXPECT_TRUE(run.reports.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(drive));
}

// Hostile names: every added file lands below /Samples, links are never followed, NFC and
// NFD twins get their own targets, bases outside /Samples are refused at commit.
TEST(MacAddRunTest, HostileNamesStayBelowSamples)
{
    TestTree tree;
    test::AddStore add(tree);
    const QString longName = QString(251, u'n') + QStringLiteral(".wav"); // 255 bytes
    const QStringList names = {"a:b.wav",
                               "what?.wav",
                               "dots../x.wav",
                               longName,
                               QString::fromUtf8("Caf\xc3\xa9.wav"),
                               QString::fromUtf8("Cafe\xcc\x81.wav")};
    QHash<QString, QByteArray> before;
    for (const QString &name : names)
        before.insert(name, sha256Hex(test::writeCardWav(tree, "Music/" + name, 50)));
    test::writeCardWav(tree, "secret.wav", 50);
    tree.symlink(tree.path("secret.wav"), "Music/link.wav");

    const QList<MacAddService::File> rows = test::planFolder(tree.path("Music"), "/Samples");
    // The folder holds seven entries; the link is the one left out of the plan.
    ASSERT_EQ(rows.size(), names.size());
    const AddRun run = runAdd(rows, add.context());
    EXPECT_EQ(run.outcome.added, names.size());
    EXPECT_TRUE(run.outcome.failures.isEmpty());
    QSet<QString> keys;
    for (const EditEntry &entry : add.store->pendingEdits(test::kSet)) {
        SCOPED_TRACE(entry.targetRelativePath.toStdString());
        EXPECT_TRUE(entry.targetRelativePath.startsWith("/Samples/"));
        EXPECT_FALSE(entry.targetRelativePath.contains(u':'));
        EXPECT_FALSE(entry.targetRelativePath.contains(u'?'));
        EXPECT_FALSE(entry.targetRelativePath.contains(".."));
        for (const QString &piece : entry.targetRelativePath.split(u'/'))
            EXPECT_LE(piece.size(), kMaxCardNameUnits);
        EXPECT_NE(entry.sourceOrigin->macPath, tree.path("secret.wav"));
        keys.insert(MacAddService::cardPathKey(entry.targetRelativePath));
    }
    EXPECT_EQ(keys.size(), names.size());
    for (const QString &name : names)
        EXPECT_EQ(sha256Hex(tree.path("Music/" + name)), before[name]) << name.toStdString();

    // A link put in a planned file's place is not followed.
    QList<MacAddService::File> swapped = test::planFolder(tree.path("Music"), "/Samples/Again");
    // Planned first and swapped after, so the row still names a plain file. The failure text is
    // the system's for ELOOP, the error that open gives with O_NOFOLLOW when the path itself is a
    // link.
    QFile::remove(swapped[0].item.url);
    QFile::link(tree.path("secret.wav"), swapped[0].item.url);
    const AddRun again = runAdd(swapped.mid(0, 1), add.context());
    EXPECT_EQ(again.outcome.failures,
              (QList<MacAddService::Failure>{
                  {swapped[0].item.relativePath, "Too many levels of symbolic links"}}));

    // The three bases give targets below /etc, below /_/x and in the root itself. Planning accepts
    // them all, and the commit is what refuses them. The link left by the step above is skipped by
    // the scan, so the first row is again a real file.
    for (const QString &base : {QStringLiteral("/etc"), QStringLiteral("../x"), QString()}) {
        SCOPED_TRACE(base.toStdString());
        const QList<MacAddService::File> outside =
            test::planFolder(tree.path("Music"), base, MacAddService::occupiedPaths(add.context()));
        const AddRun refused = runAdd(outside.mid(0, 1), add.context());
        EXPECT_EQ(refused.outcome.added, 0);
        ASSERT_EQ(refused.outcome.failures.size(), 1);
        EXPECT_EQ(refused.outcome.failures[0].message, "Choose a .wav filename inside /Samples/.");
    }
    // Still the first six: neither the swapped link nor the outside bases left an entry behind.
    EXPECT_EQ(add.store->pendingEdits(test::kSet).size(), names.size());
}

// A small real ext4 drive: an image file on a loop device, mounted for one test.
class SmallDrive
{
public:
    // Each step needs the one before it, so the constructor returns at the first failure and ok()
    // stays false. Attaching a loop device and mounting it need root rights or the matching
    // capabilities.
    explicit SmallDrive(TestTree &tree)
    {
        const QString image = tree.path("drive.img");
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(16 * 1024 * 1024))
            return;
        file.close();
        if (test::runProgram("mkfs.ext4", {"-q", "-m", "0", image}).status != 0)
            return;
        const ProcessRunner::Result attach =
            test::runProgram("losetup", {"--find", "--show", image});
        if (attach.status != 0)
            return;
        // Kept before the mount is tried, so that the destructor detaches the device even when
        // mounting fails. losetup ends its output with a line break, hence the trimming.
        m_device = attach.output.trimmed();
        m_root = tree.mkdir("drive");
        m_mounted = ::mount(QFile::encodeName(m_device).constData(),
                            QFile::encodeName(m_root).constData(), "ext4", 0, nullptr) == 0;
    }
    // Undoes the constructor in reverse: a mounted device is still in use, so the file system goes
    // first. MNT_DETACH lets the unmount succeed while a file on it is open.
    ~SmallDrive()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_root).constData(), MNT_DETACH);
        if (!m_device.isEmpty())
            test::runProgram("losetup", {"--detach", m_device});
    }
    // A copy would unmount and detach the same device a second time.
    SmallDrive(const SmallDrive &) = delete;
    SmallDrive &operator=(const SmallDrive &) = delete;

    bool ok() const { return m_mounted; }
    const QString &root() const { return m_root; }

    // Writes one file until the drive takes no more.
    void fill() const
    {
        QFile filler(m_root + "/filler");
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(64 * 1024, 'f');
        // flush passes Qt's buffer on to the system, where a lack of space shows up; without it a
        // write could seem to succeed. The loop ends at the first short write or failed flush.
        while (filler.write(block) == block.size() && filler.flush())
            ;
        filler.close();
        ::sync();
    }

private:
    QString m_device;
    QString m_root;
    bool m_mounted = false;
};

// The backup drive fills up after the first batch: the later files fail with the system's
// text (staging or the manifest's save), the first batch stays, and neither a work folder nor a
// staged orphan is left.
TEST(MacAddRunTest, AFullDriveFailsTheLaterFilesAndKeepsEarlierBatches)
{
    if (const QString why = test::FailingDrive::unavailableReason(); !why.isEmpty())
        GTEST_SKIP() << "cannot make a loop-device drive: " << why.toStdString();
    TestTree tree;
    // Declared after the tree, so it is destroyed first: the image and the mount point lie in the
    // tree and must not go while the drive is mounted.
    const SmallDrive drive(tree);
    ASSERT_TRUE(drive.ok());
    ASSERT_EQ(test::writeMusic(tree, 60, 9600).size(), 60);
    const QList<MacAddService::File> rows = test::planFolder(tree.path("Music"), "/Samples");

    const QString base = drive.root() + "/Backups";
    ASSERT_TRUE(QDir().mkpath(base + "/" + test::kSet));
    EditManifestStore store(base);
    MacAddService::Context context;
    context.store = &store;
    context.backupRootName = test::kSet;
    context.folderID = QUuid::createUuid();
    // Fills the drive at the fiftieth report, the end of the first batch, which leaves rows 51 to
    // 60 without space.
    const MacAddService::Outcome outcome = MacAddService::add(
        rows, context, [] { return false; },
        [&](int done) {
            if (done == 50)
                drive.fill();
        });
    EXPECT_EQ(outcome.added, 50);
    ASSERT_EQ(outcome.failures.size(), 10);
    for (const MacAddService::Failure &failure : outcome.failures)
        EXPECT_TRUE(failure.message.contains("No space left on device"))
            << failure.name.toStdString() << ": " << failure.message.toStdString();
    EXPECT_EQ(store.pendingEdits(test::kSet).size(), 50);
    // There must be as many staged files as pending edits, so a file that could not be committed
    // has to be taken away again.
    EXPECT_EQ(QDir(base + "/.edits/" + test::kSet + "/staged").entryList(QDir::Files).size(), 50);
    // QDir leaves out names that begin with a dot unless Hidden is given, and the check would then
    // pass even with a work folder left.
    EXPECT_TRUE(QDir(base + "/.edits/" + test::kSet)
                    .entryList({".work-*"}, QDir::Dirs | QDir::Hidden)
                    .isEmpty());
}

} // namespace
} // namespace quillo
