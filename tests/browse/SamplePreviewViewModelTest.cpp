/*
 * Tests the model behind the sample preview: loading a sample's facts and waveform overview,
 * playing it through a player shared with others, and copying the songs that use it into a new
 * dated folder. Loads and copies run on workers and hand their results to the event loop, so a
 * test starts an action, calls settle() and then reads the model. The fixture fixes the time and
 * the base folder, which makes the names of the copy folders predictable. Files are made in a
 * temporary tree, and the file manager is replaced by a fake one on a private message bus.
 */
#include "browse/SamplePreviewViewModel.h"

#include "audio/AudioPlayerService.h"
#include "core/Clock.h"
#include "core/ModelWorkers.h"
#include "platform/FileManager.h"
#include "samples/SampleAnalyzer.h"
#include "support/ByteNamedFile.h"
#include "support/FakeFileManager.h"
#include "support/PrivateDBus.h"
#include "support/ScopedEnv.h"
#include "support/SoundFiles.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sndfile.h>
#include <string>
#include <vector>

namespace quillo {
namespace {

using test::waitUntil;

// Gives the player a factory that makes a new PullAudioStream each time it's called.
AudioStreamFactory pulledStreams()
{
    return [] { return std::unique_ptr<AudioStream>(std::make_unique<PullAudioStream>()); };
}

// Two short tone files, a player on pulled streams and copies into "Copies" at a fixed time.
class SamplePreviewViewModelTest : public testing::Test
{
protected:
    // The members are initialised before this body runs, so the tree and both paths are ready. The
    // files differ in rate, depth, channels and length, so facts of one can't pass for the
    // other's: a.wav lasts 4410 / 44100 = 0.1 s and b.wav 24000 / 48000 = 0.5 s.
    SamplePreviewViewModelTest()
    {
        EXPECT_TRUE(test::writeSoundFile(a, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                                         test::toneFrames(2, 44100, 4410)));
        EXPECT_TRUE(test::writeSoundFile(b, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 48000, 1,
                                         test::toneFrames(1, 48000, 24000)));
    }

    std::unique_ptr<SamplePreviewViewModel> makeModel(std::optional<QString> base,
                                                      SamplePreviewViewModel::Reveal reveal = {})
    {
        // The clock function reads the fixture's `now` when it's called, so a test that changes
        // `now` affects the next copy of a model made earlier.
        return std::make_unique<SamplePreviewViewModel>(
            &player, std::move(base), [this] { return now; }, std::move(reveal));
    }
    // The order matters: once no worker is pending, the results are waiting in the event loop, and
    // processing events then publishes them. A timeout is recorded as a failure but only leaves
    // this function, not the test that called it.
    void settle()
    {
        ASSERT_TRUE(waitUntil([] { return ModelWorkers::pendingInProcess() == 0; }));
        QCoreApplication::processEvents();
    }
    // Counts the entries directly in the folder, hidden ones included, so a leftover of any kind
    // changes the number.
    static std::ptrdiff_t folderCount(const QString &path)
    {
        const std::filesystem::directory_iterator folder(QFile::encodeName(path).toStdString());
        return std::distance(begin(folder), end(folder));
    }
    QString songFile(const QString &relative, const QByteArray &bytes)
    {
        return tree.writeFile(relative, bytes);
    }

    // The order of these members is needed: the paths come from the tree, and the model uses the
    // player, `copies` and `now`. Destruction runs the other way, so the model goes before the
    // player it points to.
    test::TestTree tree;
    ManualClock clock;
    AudioPlayerService player{pulledStreams(), clock};
    QString a = tree.path(QStringLiteral("a.wav"));
    QString b = tree.path(QStringLiteral("b.wav"));
    QString copies = tree.mkdir(QStringLiteral("Copies"));
    QDateTime now{QDate(2025, 3, 7), QTime(14, 5, 9), QTimeZone::utc()};
    std::unique_ptr<SamplePreviewViewModel> model = makeModel(copies);
};

TEST_F(SamplePreviewViewModelTest, LoadsFactsAndOverviewOfTheLastSampleOnly)
{
    model->load(a, 64);
    EXPECT_TRUE(model->isLoadingMetadata());
    EXPECT_TRUE(model->isLoadingWaveform());
    model->load(b, 64); // before a's results arrive
    EXPECT_EQ(model->sourceURL(), b);
    // Connecting after both loads misses nothing, because results are published only when events
    // are processed. The list must hold b alone: facts of a, read by a worker that had already
    // started, must not be shown.
    std::vector<QString> shown;
    QObject::connect(model.get(), &SamplePreviewViewModel::metadataChanged, [&] {
        if (model->metadata())
            shown.push_back(model->metadata()->url);
    });
    settle();
    EXPECT_EQ(shown, std::vector<QString>{b});
    EXPECT_FALSE(model->isLoadingMetadata());
    EXPECT_FALSE(model->isLoadingWaveform());
    EXPECT_EQ(model->loadError(), std::nullopt);
    ASSERT_TRUE(model->metadata());
    EXPECT_DOUBLE_EQ(model->metadata()->durationSeconds, 0.5);
    EXPECT_EQ(model->metadata()->sampleRate, 48000);
    EXPECT_EQ(model->metadata()->bitDepth, 24);
    ASSERT_TRUE(model->waveform());
    // The expected overview is computed directly from b with the same 64 bins, so a waveform of a
    // or another resolution would fail.
    EXPECT_EQ(*model->waveform(), SampleAnalyzer::loadWaveform(b, 64, nullptr, true));

    // Clearing takes effect at once, without settle(), and puts no work on the workers.
    model->load(std::nullopt);
    EXPECT_EQ(model->sourceURL(), std::nullopt);
    EXPECT_EQ(model->metadata(), std::nullopt);
    EXPECT_EQ(model->waveform(), std::nullopt);
    EXPECT_FALSE(model->isLoadingMetadata());
    EXPECT_EQ(ModelWorkers::pendingInProcess(), 0) << "no task for no sample";
}

// A tone at 0.05 (about -26 dBFS) draws its bars to full height, as a loud one does.
TEST_F(SamplePreviewViewModelTest, AQuietSamplesOverviewReachesFullHeight)
{
    const QString quiet = tree.path(QStringLiteral("quiet.wav"));
    // Scaling by 0.1 gives the peak of 0.05 named above, as the tone itself peaks at 0.5. The
    // overview then has to be scaled to its own highest peak to reach 1.0.
    std::vector<float> frames = test::toneFrames(1, 44100, 4410);
    for (float &sample : frames)
        sample *= 0.1f;
    ASSERT_TRUE(test::writeSoundFile(quiet, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, frames));
    model->load(quiet, 64);
    settle();
    ASSERT_TRUE(model->waveform());
    // 4410 frames over 64 bins leave about 69 frames for each bin.
    const std::vector<float> &peaks = model->waveform()->peaks;
    ASSERT_EQ(peaks.size(), 64u);
    EXPECT_FLOAT_EQ(*std::max_element(peaks.begin(), peaks.end()), 1.0f);
    // Every bin holds a crest of the tone.
    EXPECT_GT(*std::min_element(peaks.begin(), peaks.end()), 0.9f);
}

// A waiter for idle workers finds the whole load posted, facts before overview: no moment
// between the two reads goes uncounted.
TEST_F(SamplePreviewViewModelTest, ALoadStaysCountedUntilFactsAndOverviewAreBothIn)
{
    // Records the order in which results appear. Signals sent while a value is empty are ignored,
    // so clearing the old values doesn't count.
    std::vector<std::string> shown;
    QObject::connect(model.get(), &SamplePreviewViewModel::metadataChanged, [&] {
        if (model->metadata())
            shown.push_back("facts");
    });
    QObject::connect(model.get(), &SamplePreviewViewModel::waveformChanged, [&] {
        if (model->waveform())
            shown.push_back("overview");
    });
    model->load(b, 64);
    // Without the event loop nothing is published while the workers run.
    ASSERT_TRUE(ModelWorkers::waitForProcessIdle(std::chrono::seconds(10)));
    EXPECT_TRUE(shown.empty());
    // One pass of the event loop has to deliver both results. If the overview were only started
    // once the facts had been published, it would be missing here, and the wait for idle workers
    // would have ended too early.
    QCoreApplication::processEvents();
    EXPECT_EQ(shown, (std::vector<std::string>{"facts", "overview"}));
    EXPECT_FALSE(model->isLoadingMetadata());
    EXPECT_FALSE(model->isLoadingWaveform());
}

TEST_F(SamplePreviewViewModelTest, UnreadableSamplesShowTheirError)
{
    // The name ends in .wav but the bytes are no sound file, so the failure comes from reading the
    // contents.
    const QString bogus = tree.writeFile(QStringLiteral("bogus.wav"), "not audio");
    model->load(bogus);
    settle();
    ASSERT_TRUE(model->loadError());
    EXPECT_FALSE(model->loadError()->isEmpty());
    EXPECT_FALSE(model->isLoadingMetadata());
    EXPECT_FALSE(model->isLoadingWaveform());
    EXPECT_EQ(model->metadata(), std::nullopt);
    EXPECT_EQ(model->waveform(), std::nullopt);

    // The old error goes as soon as the load starts; settle() comes only after that check.
    model->load(a);
    EXPECT_EQ(model->loadError(), std::nullopt) << "a new load starts over";
    settle();
    EXPECT_TRUE(model->waveform());
}

// A real sample whose folder or own name is not UTF-8: the preview and a play say why they
// refuse it, and the player plays nothing.
TEST_F(SamplePreviewViewModelTest, NamesThatAreNotUtf8AreRefusedWithTheCause)
{
    // `text` is the whole expected message. It names only the component at fault, the folder in
    // one case and the file in the other, with the bad byte shown as U+FFFD.
    struct Case {
        const char *what;
        QByteArray folder;
        QByteArray name;
        QString text;
    };
    const QList<Case> cases{
        {"folder", "Bad\xff", "kick.wav", QStringLiteral("Bad\uFFFD: the name is not valid UTF-8")},
        {"file", "Good", "kick\xe9.wav",
         QStringLiteral("kick\uFFFD.wav: the name is not valid UTF-8")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The sound file is first written under a plain name and then moved to its raw bytes,
        // since the bytes 0xff and 0xe9 can't be spelled as valid UTF-8 in these names. The file
        // itself is a proper sample, so only the name can be the cause.
        const QString file = tree.path(QStringLiteral("%1.wav").arg(QLatin1String(c.what)));
        ASSERT_TRUE(test::writeSoundFile(file, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                                         test::toneFrames(1, 44100, 4410)));
        const QString url = test::moveToByteNames(file, c.folder, c.name);
        ASSERT_FALSE(url.isEmpty());
        model->load(url);
        settle();
        EXPECT_EQ(model->loadError(), c.text);
        EXPECT_FALSE(model->isLoadingMetadata());
        EXPECT_FALSE(model->isLoadingWaveform());

        // The refusal is reported by the player, separately from the model's load error, and
        // stop() clears it.
        model->togglePlayback();
        QCoreApplication::processEvents();
        EXPECT_FALSE(player.isPlaying());
        EXPECT_EQ(player.playError(), c.text);
        player.stop();
        EXPECT_EQ(player.playError(), std::nullopt);
    }
}

TEST_F(SamplePreviewViewModelTest, PlaysThroughTheSharedPlayer)
{
    // Playback doesn't wait for the load: there is no settle() before the toggle.
    model->load(a);
    model->togglePlayback();
    QCoreApplication::processEvents();
    EXPECT_EQ(player.currentURL(), a);
    EXPECT_TRUE(model->isPlayingSource());

    // Started on the player directly, as something else that shares it would. The model's source
    // is still a, so it must report that its own sample isn't playing.
    player.play(b); // another row of the browser
    QCoreApplication::processEvents();
    EXPECT_TRUE(player.isPlaying());
    EXPECT_FALSE(model->isPlayingSource());
    model->stopIfPlayingSource();
    EXPECT_TRUE(player.isPlaying()) << "another file is left alone";

    // Changing the sample normally stops the player, but here the new sample is the file already
    // playing, so the sound goes on and the model takes it as its own.
    model->load(b);
    EXPECT_TRUE(player.isPlaying()) << "the sample the player plays keeps playing";
    QCoreApplication::processEvents();
    EXPECT_TRUE(model->isPlayingSource());
    model->stopIfPlayingSource();
    EXPECT_FALSE(player.isPlaying());

    // Starts b again, so that the load of a has something to stop.
    model->togglePlayback();
    model->load(a);
    EXPECT_FALSE(player.isPlaying()) << "choosing another sample silences the player";
    model->togglePlayback();
    model->load(std::nullopt);
    EXPECT_FALSE(player.isPlaying());
    model->togglePlayback();
    EXPECT_FALSE(player.isPlaying()) << "no sample, nothing to play";
}

TEST_F(SamplePreviewViewModelTest, PathHashIsFnv1a64LowHalf)
{
    // With no bytes to mix in, FNV-1a stays at its 64-bit starting value 0xcbf29ce484222325, and
    // the low 32 bits are 84222325. For "a" the full hash is 0xaf63dc4c8601ec8c, which gives
    // 8601ec8c.
    EXPECT_EQ(SamplePreviewViewModel::pathHash({}), QStringLiteral("84222325"));
    EXPECT_EQ(SamplePreviewViewModel::pathHash(QStringLiteral("a")), QStringLiteral("8601ec8c"));
    EXPECT_EQ(SamplePreviewViewModel::pathHash(QStringLiteral("foobar")),
              QStringLiteral("f73967e8"));
}

TEST_F(SamplePreviewViewModelTest, CopiesSongsKeepingTheirPlaceBelowSongs)
{
    // Four kinds of source: below "Songs", below "SONGS" to show that case doesn't matter, in no
    // such folder, and a file that is itself called "Songs". The last two have no place to keep,
    // so only their file names are used.
    const QString first = songFile(QStringLiteral("card1/Songs/Live/set1.m8s"), "one");
    const QString second = songFile(QStringLiteral("card2/SONGS/Live/SET1.M8S"), "two");
    const QString loose = songFile(QStringLiteral("loose/solo.m8s"), "three");
    const QString bare = songFile(QStringLiteral("card3/Songs"), "four");
    model->load(a);
    model->copySongsUsingSample({first, second, loose, bare});
    settle();

    EXPECT_EQ(model->songBackupError(), std::nullopt);
    // The name takes "a" from a.wav and the fixed UTC time, with hyphens where the time would have
    // colons.
    const QString folder = copies + QStringLiteral("/Quillo-songs-using-a-2025-03-07T14-05-09Z");
    EXPECT_EQ(model->lastSongBackupDir(), folder);
    // "Live/SET1.M8S" and "Live/set1.m8s" differ only in case, which counts as a clash, so the
    // later one gets a hash of its whole source path before the suffix. The first keeps its plain
    // name.
    const QString hash = SamplePreviewViewModel::pathHash(second);
    const struct {
        QString relative;
        QByteArray bytes;
    } expected[] = {
        {QStringLiteral("Live/set1.m8s"), "one"},
        {QStringLiteral("Live/SET1-") + hash + QStringLiteral(".M8S"), "two"},
        {QStringLiteral("solo.m8s"), "three"},
        {QStringLiteral("Songs"), "four"},
    };
    for (const auto &e : expected) {
        QFile file(folder + u'/' + e.relative);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << e.relative.toStdString();
        EXPECT_EQ(file.readAll(), e.bytes);
    }
    // Hidden entries are listed too, so a temporary file left at the top of the copy would show
    // up. The sort is case-sensitive, which puts "solo.m8s" last.
    QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    entries.sort();
    EXPECT_EQ(entries, (QStringList{QStringLiteral("Live"), QStringLiteral("Songs"),
                                    QStringLiteral("solo.m8s")}));

    // Within the same second, and without a sample.
    model->copySongsUsingSample({first});
    settle();
    // The clock stands still, so the wanted name is already taken and the search goes on with
    // "-2".
    EXPECT_EQ(model->lastSongBackupDir(), folder + QStringLiteral("-2"));
    model->load(std::nullopt);
    model->copySongsUsingSample({first});
    settle();
    EXPECT_EQ(model->lastSongBackupDir(),
              copies + QStringLiteral("/Quillo-songs-using-sample-2025-03-07T14-05-09Z"));
    // An empty list makes no folder and leaves the last one as it was.
    model->copySongsUsingSample({});
    settle();
    EXPECT_EQ(model->lastSongBackupDir(),
              copies + QStringLiteral("/Quillo-songs-using-sample-2025-03-07T14-05-09Z"));
}

TEST_F(SamplePreviewViewModelTest, AFailedCopyLeavesNoFolder)
{
    const QString song = songFile(QStringLiteral("card/Songs/a.m8s"), "a");
    model->load(a);
    model->copySongsUsingSample({song});
    settle();
    const std::optional<QString> last = model->lastSongBackupDir();
    ASSERT_TRUE(last);

    // One second later the wanted name is new, 14-05-10, so the failing copy makes a folder of its
    // own instead of a numbered one.
    now = now.addSecs(1);
    const auto before = folderCount(copies);
    // The first song can be copied and the second can't, so a folder that already holds a good
    // copy has to be removed as well.
    model->copySongsUsingSample({song, tree.path(QStringLiteral("card/Songs/missing.m8s"))});
    // No error yet: the copy fails on a worker and the result waits for the event loop.
    EXPECT_EQ(model->songBackupError(), std::nullopt);
    settle();
    ASSERT_TRUE(model->songBackupError());
    EXPECT_FALSE(model->songBackupError()->isEmpty());
    // A failure doesn't disturb the record of the last good copy.
    EXPECT_EQ(model->lastSongBackupDir(), last);
    EXPECT_EQ(folderCount(copies), before) << "the new folder is gone";

    auto relative = makeModel(QStringLiteral(""));
    relative->copySongsUsingSample({song});
    settle();
    EXPECT_EQ(relative->songBackupError(), QStringLiteral("Invalid argument"))
        << "no folder at the root or in the working folder";

    model->copySongsUsingSample({song});
    EXPECT_EQ(model->songBackupError(), std::nullopt) << "cleared at the start";
    settle();
    // The name has no "-2", so the failed attempt with the same time did give its name back.
    EXPECT_EQ(model->lastSongBackupDir(),
              copies + QStringLiteral("/Quillo-songs-using-a-2025-03-07T14-05-10Z"));
}

TEST_F(SamplePreviewViewModelTest, TenThousandTakenNamesEndTheSearch)
{
    // Removing 10,000 folders takes long on a journaled drive: in memory where possible.
    QTemporaryDir memory(QDir(QStringLiteral("/dev/shm")).exists()
                             ? QStringLiteral("/dev/shm/quillo-test-XXXXXX")
                             : tree.path(QStringLiteral("taken-XXXXXX")));
    ASSERT_TRUE(memory.isValid());
    const QString name = QStringLiteral("Quillo-songs-using-sample-2025-03-07T14-05-09Z");
    const QByteArray base = QFile::encodeName(memory.path() + u'/' + name);
    ASSERT_EQ(::mkdir(base.constData(), 0700), 0);
    // With the plain name and the numbers 2 to 9999 there are 9999 folders, which leaves "-10000"
    // as the last name to try.
    for (int n = 2; n <= 9999; ++n)
        ASSERT_EQ(::mkdir((base + '-' + QByteArray::number(n)).constData(), 0700), 0);
    auto full = makeModel(memory.path());
    const QString song = songFile(QStringLiteral("Songs/a.m8s"), "a");

    full->copySongsUsingSample({song});
    settle();
    EXPECT_EQ(full->lastSongBackupDir(), memory.path() + u'/' + name + QStringLiteral("-10000"));
    // Now that name is taken as well, so the search has to end with the system's error for an
    // existing file, not go on to "-10001".
    full->copySongsUsingSample({song});
    settle();
    EXPECT_EQ(full->songBackupError(), QStringLiteral("File exists"));
    // The 9999 folders made above and the one successful copy; the refused copy added nothing.
    EXPECT_EQ(folderCount(memory.path()), 10000);
}

TEST_F(SamplePreviewViewModelTest, WithoutABaseFolderCopiesGoToTheDesktop)
{
    // Both variables are needed: the desktop folder is looked up below HOME, but a user-dirs file
    // in the real configuration folder could name another place.
    test::ScopedEnv home("HOME", QFile::encodeName(tree.mkdir(QStringLiteral("home"))));
    test::ScopedEnv config("XDG_CONFIG_HOME", QFile::encodeName(tree.mkdir(QStringLiteral("cfg"))));
    const QString song = songFile(QStringLiteral("card/Songs/a.m8s"), "a");
    auto desktopModel = makeModel(std::nullopt);
    desktopModel->copySongsUsingSample({song});
    settle();
    // The home folder has no Desktop yet. That is reported as an error, and the folder isn't
    // created.
    EXPECT_EQ(desktopModel->songBackupError(), QStringLiteral("Desktop not available"));

    // The same model succeeds once the folder exists, so the desktop is looked up for each copy
    // and not just when the model is made.
    const QString desktop = tree.mkdir(QStringLiteral("home/Desktop"));
    desktopModel->copySongsUsingSample({song});
    settle();
    EXPECT_EQ(desktopModel->songBackupError(), std::nullopt);
    EXPECT_EQ(desktopModel->lastSongBackupDir(),
              desktop + QStringLiteral("/Quillo-songs-using-sample-2025-03-07T14-05-09Z"));
}

TEST_F(SamplePreviewViewModelTest, RevealsTheLastCopyInTheFileManager)
{
    QString whyNot;
    const auto bus = test::PrivateDBus::start(&whyNot);
    if (!bus)
        GTEST_SKIP() << "no message bus: " << whyNot.toStdString();
    // The fake file manager and the caller have separate connections to the private bus, so the
    // request travels as it would between two programs and the user's own session isn't touched.
    QDBusConnection service = bus->connect();
    test::FakeFileManager manager;
    // The object is registered before the service name, so a caller that finds the name also finds
    // the object.
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    QDBusConnection client = bus->connect();
    auto revealing =
        makeModel(copies, [client](const QString &path) { revealInFolder(client, path); });

    // Nothing has been copied yet, so this must send no request. The list checked at the end would
    // have a second entry if it did.
    revealing->revealLastSongBackup();
    revealing->copySongsUsingSample({songFile(QStringLiteral("Songs/x.m8s"), "x")});
    settle();
    ASSERT_TRUE(revealing->lastSongBackupDir());
    revealing->revealLastSongBackup();
    // The request arrives through the event loop some time after the call, so the test waits for
    // it. The folder is then expected as a file URL, not a plain path.
    ASSERT_TRUE(waitUntil([&] { return !manager.shown.isEmpty(); }));
    EXPECT_EQ(manager.shown,
              QStringList{QUrl::fromLocalFile(*revealing->lastSongBackupDir()).toString()})
        << "one call, for the copy";
}

} // namespace
} // namespace quillo
