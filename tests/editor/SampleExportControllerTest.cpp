/*
 * Runs the sample export from the choice of a destination to the written file, with a fake chooser
 * and a fake editor standing in for the user interface. An export call asks the chooser, vets the
 * path and queues a render; finish() then runs the event loop and waits for the workers, so files,
 * flags and errors are checked after it. The editor's feed reports progress into a list guarded by
 * a mutex. Files are written for real and read back through libsndfile.
 */
#include "editor/SampleExportController.h"

#include "audio/EditorEngineTypes.h"
#include "core/AppSettings.h"
#include "core/ModelWorkers.h"
#include "support/SoundFiles.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <mutex>
#include <sndfile.h>
#include <unistd.h>
#include <vector>

namespace quillo::sample_export_controller {
namespace {

using test::waitUntil;

constexpr int kRate = 8000;
const QString kRefusal =
    QStringLiteral("Refusing to overwrite the original sample. Choose a different name.");

// Answers from preset values and logs each call, so a test can check what was asked as well as
// what came of it.
class FakeChooser final : public SampleExportController::Chooser
{
public:
    std::optional<QString> chooseSavePath(const QString &title, const QString &defaultName) override
    {
        titles.append(title);
        names.append(defaultName);
        return answer;
    }
    bool confirmReplace(const QString &path) override
    {
        asked.append(path);
        return replace;
    }

    // Unset means the user cancelled, which is the state a new fake starts in.
    std::optional<QString> answer;
    bool replace = false;
    QStringList titles;
    QStringList names;
    QStringList asked;
};

// Stands in for the open editor: tests set recipe and slices as input and read isExporting and
// error as output.
class FakeEditor final : public SampleExportController::Editor
{
public:
    // Returns a reference to the live recipe, so a change made after exportSample() is seen by
    // whoever reads it later.
    const SampleProcessing &processing() const override { return recipe; }
    std::optional<SampleProcessing> sliceProcessing(int index) const override
    {
        const auto found = slices.find(index);
        if (found == slices.end())
            return std::nullopt;
        // A slice becomes the trim of a default recipe; gain and other edits held in recipe do not
        // carry over.
        return SampleProcessing::defaultRecipe(found->second);
    }
    void setIsExporting(bool exporting) override { isExporting.push_back(exporting); }
    void setRenderError(std::optional<QString> message) override { error = std::move(message); }
    RenderProgressFeed &renderFeed() override { return feed; }

    SampleProcessing recipe = SampleProcessing::defaultRecipe({0.1, 0.3});
    std::map<int, ClosedRange> slices;
    // Keeps the history of calls rather than the last state, so overlapping exports can be told
    // apart.
    std::vector<bool> isExporting;
    std::optional<QString> error;
    RenderProgressFeed feed;
};

// An export controller for "kick.wav", 1 s mono float at 8 kHz whose frame i holds
// (i + 1) / 2^20, with a backup base folder "Backups" beside it.
class SampleExportControllerTest : public testing::Test
{
protected:
    SampleExportControllerTest()
    {
        // Each frame gets its own value, exact in float since i + 1 stays far below 2^24, so a
        // sample read back tells which source frame it came from.
        std::vector<float> samples(kRate);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<float>(i + 1) / 1048576.0f;
        source = tree.path(QStringLiteral("kick.wav"));
        // EXPECT rather than ASSERT, because a fatal assertion returns from its function and
        // cannot be used in a constructor.
        EXPECT_TRUE(
            test::writeSoundFile(source, SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRate, 1, samples));
        backups = tree.mkdir(QStringLiteral("Backups"));
        out = tree.mkdir(QStringLiteral("out"));
        auto owned = std::make_unique<FakeChooser>();
        // The plain pointer is taken before ownership moves into the controller; it is good for as
        // long as the controller keeps this chooser.
        chooser = owned.get();
        controller = std::make_unique<SampleExportController>(source, backups, std::move(owned),
                                                              appSettings);
        controller->setEditor(&editor);
        editor.feed.subscribe([this](std::optional<double> fraction) {
            // The lock lets the feed report from a thread other than the one reading the list.
            const std::lock_guard guard(progressLock);
            progress.push_back(fraction);
        });
    }
    // Detaches the editor while all members still exist; progress and its lock are destroyed
    // before the controller and the editor.
    ~SampleExportControllerTest() override { controller->setEditor(nullptr); }

    // Lets the queued starts run and every render end.
    void finish()
    {
        // The first pass starts what is queued, as a start not yet run could leave the pending
        // count at 0 and end the wait early. The last pass delivers what the workers posted back.
        // A timed-out ASSERT leaves this helper but not the calling test.
        QCoreApplication::processEvents();
        ASSERT_TRUE(waitUntil([] { return ModelWorkers::pendingInProcess() == 0; }));
        QCoreApplication::processEvents();
    }
    // Every sample of a written file, or nothing when it cannot be read.
    static std::optional<std::vector<float>> readBack(const QString &path)
    {
        SF_INFO info{};
        SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
        if (!file)
            return std::nullopt;
        std::vector<float> samples(static_cast<size_t>(info.frames * info.channels));
        sf_readf_float(file, samples.data(), info.frames);
        sf_close(file);
        return samples;
    }
    QStringList entries(const QString &folder) const
    {
        // Hidden and system entries are included so that a leftover temporary file shows up. QDir
        // sorts by name, which lets tests compare whole lists.
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

    test::TestTree tree;
    test::TestTree settingsTree; // apart: the tests look at every file the export leaves
    // settingsTree, settings and appSettings each build on the one before, so their order matters.
    QSettings settings{settingsTree.path(QStringLiteral("settings.ini")), QSettings::IniFormat};
    AppSettings appSettings{settings};
    QString source;
    QString backups;
    QString out;
    FakeEditor editor;
    // Borrowed; the controller owns the object.
    FakeChooser *chooser = nullptr;
    std::unique_ptr<SampleExportController> controller;
    std::mutex progressLock;
    std::vector<std::optional<double>> progress;
};

TEST_F(SampleExportControllerTest, ExportsTheRecipeCurrentWhenTheRenderStarts)
{
    const QString destination = out + QStringLiteral("/kick-edit.wav");
    chooser->answer = destination;
    controller->exportSample();
    EXPECT_EQ(chooser->titles, QStringList{QStringLiteral("Export Sample")});
    EXPECT_EQ(chooser->names, QStringList{QStringLiteral("kick-edit.wav")});
    editor.recipe.gainDB = -6; // before the export's task runs
    finish();

    EXPECT_EQ(editor.isExporting, (std::vector<bool>{true, false}));
    EXPECT_EQ(editor.error, std::nullopt);
    const auto samples = readBack(destination);
    ASSERT_TRUE(samples);
    ASSERT_EQ(samples->size(), 1600u); // 0.1 … 0.3 s
    // -6 dB is a factor of about 0.501. Output frame 0 is source frame 800 (0.1 s × 8000), which
    // holds 801 / 2^20, so about 0.000383 is expected. Being off by one frame would shift that by
    // about 4.8e-7, more than the tolerance.
    const double gain = std::pow(10.0, -6.0 / 20);
    for (size_t i : {size_t{0}, size_t{1599}})
        EXPECT_NEAR((*samples)[i], gain * static_cast<double>(800 + i + 1) / 1048576.0, 1e-7);
    EXPECT_EQ(entries(out), QStringList{QStringLiteral("kick-edit.wav")}) << "no temporary left";
    const std::lock_guard guard(progressLock);
    // Three reports are the least that can hold the start, the finish and the clearing; the index
    // size() - 2 below relies on it.
    ASSERT_GE(progress.size(), 3u);
    EXPECT_EQ(progress.front(), 0.0);
    EXPECT_EQ(progress[progress.size() - 2], 1.0);
    EXPECT_EQ(progress.back(), std::nullopt);
}

TEST_F(SampleExportControllerTest, ExportsOneSliceAsASampleOfItsOwn)
{
    controller->exportSlice(2);
    EXPECT_TRUE(chooser->titles.isEmpty()) << "no such slice: nothing is asked";

    // Index 2 gives "slice3", as file names count from one. At 8 kHz the range covers frames 4000
    // to 4399: 400 frames, the first holding 4001 / 2^20.
    editor.slices[2] = {0.5, 0.55};
    chooser->answer = out + QStringLiteral("/s.wav");
    controller->exportSlice(2);
    EXPECT_EQ(chooser->titles, QStringList{QStringLiteral("Export Slice")});
    EXPECT_EQ(chooser->names, QStringList{QStringLiteral("kick-slice3.wav")});
    EXPECT_EQ(controller->sliceFileName(0), QStringLiteral("kick-slice1.wav"));
    finish();
    const auto samples = readBack(out + QStringLiteral("/s.wav"));
    ASSERT_TRUE(samples);
    ASSERT_EQ(samples->size(), 400u);
    EXPECT_NEAR(samples->front(), 4001 / 1048576.0, 1e-9);
}

TEST_F(SampleExportControllerTest, RefusesTheSourceAndTheBackupsBeforeRendering)
{
    // Kept for a comparison at the end: a hard link shares its data with the source, so writing
    // through it would change these bytes.
    const QByteArray sourceBytes = tree.read(QStringLiteral("kick.wav"));
    ASSERT_EQ(::link(QFile::encodeName(source).constData(),
                     QFile::encodeName(tree.path(QStringLiteral("hard.wav"))).constData()),
              0);
    tree.symlink(source, QStringLiteral("soft.wav"));
    // Reached by the answer "bare", which does not exist under that name. The refusal must
    // therefore look at the path after the suffix is added.
    tree.symlink(source, QStringLiteral("bare.wav"));
    struct Case {
        const char *name;
        QString answer;
        QString error;
    };
    const Case cases[] = {
        {"the source itself", source, kRefusal},
        {"another text of its path", out + QStringLiteral("/../kick.wav"), kRefusal},
        {"a hard link", tree.path(QStringLiteral("hard.wav")), kRefusal},
        {"a symbolic link", tree.path(QStringLiteral("soft.wav")), kRefusal},
        {"a link reached once .wav is added", tree.path(QStringLiteral("bare")), kRefusal},
        {"inside the backups", backups + QStringLiteral("/new/take.wav"),
         QStringLiteral("CHOOSE A FOLDER OUTSIDE YOUR BACKUPS")},
    };
    // The fake would agree to any replacement, so a refusal here cannot come from a declined
    // question.
    chooser->replace = true;
    const QStringList before = entries(tree.root());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, or a message from the case before could satisfy the check.
        editor.error.reset();
        chooser->answer = c.answer;
        controller->exportSample();
        finish();
        EXPECT_EQ(editor.error, c.error);
        EXPECT_TRUE(editor.isExporting.empty());
        EXPECT_TRUE(progress.empty()) << "nothing rendered";
    }
    EXPECT_EQ(tree.read(QStringLiteral("kick.wav")), sourceBytes);
    // One answer names a folder "new" that does not exist; the refusal must come before any folder
    // is created.
    EXPECT_TRUE(QDir(backups).isEmpty());
    EXPECT_TRUE(entries(out).isEmpty());
    EXPECT_EQ(entries(tree.root()), before);

    // Without a backup base folder that check is skipped.
    SampleExportController open(source, std::nullopt, std::make_unique<FakeChooser>(), appSettings);
    open.setEditor(&editor);
    EXPECT_EQ(open.chooseDestination(QStringLiteral("Export Sample"), QStringLiteral("x.wav")),
              std::nullopt)
        << "the chooser was cancelled";
    auto *openChooser = new FakeChooser;
    open.setChooser(std::unique_ptr<FakeChooser>(openChooser));
    openChooser->answer = backups + QStringLiteral("/take.wav");
    // A path inside the same backup folder that the fixture's controller refuses is returned
    // unchanged here.
    EXPECT_EQ(open.chooseDestination(QStringLiteral("Export Sample"), QStringLiteral("x.wav")),
              backups + QStringLiteral("/take.wav"));
    open.setEditor(nullptr);
}

TEST_F(SampleExportControllerTest, ANameExtendedAfterTheChooserIsConfirmedFirst)
{
    struct Case {
        const char *name;
        QString answer;
        bool existing;   // take.wav exists beforehand
        bool replace;    // the answer to the question
        QString written; // the file holding the export, empty: none
        bool asked;
    };
    const Case cases[] = {
        {"no extension", QStringLiteral("take"), false, false, QStringLiteral("take.wav"), false},
        {"upper-case extension kept", QStringLiteral("take.WAV"), false, false,
         QStringLiteral("take.WAV"), false},
        {"an existing file kept when refused", QStringLiteral("take"), true, false, {}, true},
        {"an existing file replaced when allowed", QStringLiteral("take"), true, true,
         QStringLiteral("take.wav"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case from an empty folder, since earlier cases leave take.wav or take.WAV
        // behind.
        for (const QString &name : entries(out))
            QFile::remove(out + u'/' + name);
        if (c.existing)
            tree.writeFile(QStringLiteral("out/take.wav"), "keep me");
        chooser->asked.clear();
        chooser->answer = out + u'/' + c.answer;
        chooser->replace = c.replace;
        controller->exportSample();
        finish();
        // The question carries the extended path: for the answer "take" it is about take.wav. With
        // no such file in the way nothing is asked.
        EXPECT_EQ(chooser->asked,
                  c.asked ? QStringList{out + QStringLiteral("/take.wav")} : QStringList{});
        if (c.written.isEmpty()) {
            EXPECT_EQ(tree.read(QStringLiteral("out/take.wav")), QByteArray("keep me"));
        } else {
            EXPECT_EQ(entries(out), QStringList{c.written});
            // Being readable as audio shows that the placeholder text was really replaced.
            EXPECT_TRUE(readBack(out + u'/' + c.written));
        }
    }
}

TEST_F(SampleExportControllerTest, EmptyTrimsAndFailuresEndTheExport)
{
    chooser->answer = out + QStringLiteral("/x.wav");
    // Equal bounds select no frames, so the export stops before the chooser opens.
    editor.recipe.trim = {0.2, 0.2};
    controller->exportSample();
    EXPECT_TRUE(chooser->titles.isEmpty());
    // Goes past the chooser and straight to the render step, which has to turn the empty trim away
    // by itself.
    controller->runExport(editor.recipe, out + QStringLiteral("/x.wav"));
    finish();
    EXPECT_TRUE(editor.isExporting.empty());

    // A trim past the end of the file fails in the render.
    controller->runExport(SampleProcessing::defaultRecipe({2, 3}), out + QStringLiteral("/x.wav"));
    finish();
    // A failed render still reports its end, so the editor does not stay in the exporting state.
    EXPECT_EQ(editor.isExporting, (std::vector<bool>{true, false}));
    ASSERT_TRUE(editor.error);
    EXPECT_FALSE(editor.error->isEmpty());
    EXPECT_TRUE(entries(out).isEmpty());
    const std::lock_guard guard(progressLock);
    EXPECT_EQ(progress.back(), std::nullopt);
}

TEST_F(SampleExportControllerTest, TheNewestOfOverlappingExportsOwnsTheProgress)
{
    controller->runExport(editor.recipe, out + QStringLiteral("/a.wav"));
    controller->runExport(editor.recipe, out + QStringLiteral("/b.wav"));
    finish();
    // Both starts run before either end is reported, so the two exports truly overlap.
    EXPECT_EQ(editor.isExporting, (std::vector<bool>{true, true, false, false}));
    EXPECT_EQ(entries(out), (QStringList{QStringLiteral("a.wav"), QStringLiteral("b.wav")}));
    const std::lock_guard guard(progressLock);
    // Had the older export cleared the feed as well, there would be two empty reports, and one
    // could blank the progress of the export still running.
    EXPECT_EQ(std::count(progress.begin(), progress.end(), std::nullopt), 1)
        << "only the newest export clears the feed";
    EXPECT_EQ(progress.back(), std::nullopt);
}

} // namespace
} // namespace quillo::sample_export_controller
