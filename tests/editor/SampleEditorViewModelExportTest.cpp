/*
 * Exports through the view model and reads the written files back to check their samples. An
 * export asks a chooser for the destination, renders in the background and reports its progress
 * through isExporting, with a failure ending up in renderError. The chooser is scripted, so a test
 * sets its answer before calling exportSample and can look afterwards at what was asked. Other
 * tests cover a cancelled, a failing and an abandoned export, and whether the dither setting
 * reaches the renderer.
 */
#include "audio/EffectCatalog.h"
#include "core/AppSettings.h"
#include "editor/SampleEditorViewModel.h"
#include "platform/Lv2Host.h"
#include "samples/SampleRender.h"
#include "support/Lv2TestPlugins.h"
#include "support/SoundFiles.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "EditorFixture.h"
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sndfile.h>

namespace quillo::test::sample_editor_view_model_export {
namespace {

using Model = SampleEditorViewModel;

constexpr int kRate = 8000;

// What the injected choosers were asked, and what they answer.
struct ChooserScript {
    QStringList titles;
    QStringList names;
    std::optional<QString> answer;
};

// The model makes its choosers through a factory, so a test never holds one. The shared script
// carries the answer in and the questions out, and outlives the chooser.
class ScriptedChooser final : public SampleExportController::Chooser
{
public:
    explicit ScriptedChooser(std::shared_ptr<ChooserScript> script) : m_script(std::move(script)) {}
    std::optional<QString> chooseSavePath(const QString &title, const QString &defaultName) override
    {
        m_script->titles.append(title);
        m_script->names.append(defaultName);
        return m_script->answer;
    }
    // Replacing a file is always refused, so the tests export to names that are not taken yet.
    bool confirmReplace(const QString &) override { return false; }

private:
    std::shared_ptr<ChooserScript> m_script;
};

// An editor on "kick.wav", 1 s mono float at 8 kHz whose frame i holds (i + 1) / 2^20, exporting
// through a scripted chooser without dither.
class SampleEditorViewModelExportTest : public EditorFixture
{
protected:
    SampleEditorViewModelExportTest()
    {
        useTestPlugins();
        std::vector<float> samples(kRate);
        // The largest value is 8000 / 2^20 and the divisor is a power of two, so each float is
        // exact and tells which source frame it came from.
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<float>(i + 1) / 1048576.0f;
        source = tree.path(QStringLiteral("kick.wav"));
        EXPECT_TRUE(writeSoundFile(source, SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRate, 1, samples));
        appSettings.setDitherOnExport(false);
        out = tree.mkdir(QStringLiteral("out"));
    }

    std::unique_ptr<Model> loadedModel(const QString &path = {})
    {
        Model::Options o = options(false, true);
        // Captures the fixture, which therefore has to outlive the model. The answer is read when
        // the chooser is asked, so it may be set after loading.
        o.exportChooser = [this] { return std::make_unique<ScriptedChooser>(script); };
        auto model = makeModel(path.isEmpty() ? source : path, std::move(o));
        load(*model);
        return model;
    }

    static std::optional<std::vector<float>> readBack(const QString &path)
    {
        SF_INFO info{};
        SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
        // An unreadable file gives no value, which keeps it apart from a file that holds no
        // frames.
        if (!file)
            return std::nullopt;
        // Samples come interleaved, so the buffer needs frames times channels, while
        // sf_readf_float is told the number of frames.
        std::vector<float> samples(static_cast<std::size_t>(info.frames * info.channels));
        sf_readf_float(file, samples.data(), info.frames);
        sf_close(file);
        return samples;
    }

    std::shared_ptr<ChooserScript> script = std::make_shared<ChooserScript>();
    QString source;
    QString out;
};

TEST_F(SampleEditorViewModelExportTest, ExportsTheEditWithThePlugInsCurrentStates)
{
    auto model = loadedModel();
    model->trim().setTrimRange(0.25, 0.75);
    model->dynamics().setGainDB(-6);
    EffectCatalog::Entry gain;
    gain.uri = "urn:quillo:test:gain";
    model->inserts().insertEffect(gain, 0);
    ASSERT_TRUE(waitUntil([&] { return model->inserts().effectUnit(0) != nullptr; }));
    // Moved in the plug-in's window only: the export takes it from the running plug-in.
    ASSERT_TRUE(model->inserts().effectUnit(0)->setControl(4, 0.5f));

    std::vector<bool> exporting;
    // Connected before the export starts, so that the change to true is caught as well.
    QObject::connect(model.get(), &Model::isExportingChanged,
                     [&] { exporting.push_back(model->isExporting()); });
    const QString destination = out + QStringLiteral("/kick-edit.wav");
    script->answer = destination;
    model->exportSample();
    // Checked without waiting: the chooser is asked inside exportSample, before any rendering.
    EXPECT_EQ(script->titles, QStringList{QStringLiteral("Export Sample")});
    EXPECT_EQ(script->names, QStringList{QStringLiteral("kick-edit.wav")});
    ASSERT_TRUE(waitUntil([&] { return exporting.size() == 2; }));
    EXPECT_EQ(exporting, (std::vector<bool>{true, false}));
    EXPECT_EQ(model->renderError(), std::nullopt);

    const auto samples = readBack(destination);
    ASSERT_TRUE(samples);
    ASSERT_EQ(samples->size(), 4000u); // 0.25 … 0.75 s
    // The plug-in halves the signal and -6 dB multiplies it by about 0.5012, together about
    // 0.2506. The trim starts at frame 2000, whose value is 2001 / 2^20, so the first exported
    // sample should be about 0.000478.
    const double gainFactor = 0.5 * std::pow(10.0, -6.0 / 20);
    for (std::size_t i : {std::size_t{0}, std::size_t{1234}, std::size_t{3999}})
        EXPECT_NEAR((*samples)[i], gainFactor * static_cast<double>(2000 + i + 1) / 1048576.0, 1e-7)
            << i;
}

TEST_F(SampleEditorViewModelExportTest, IsExportingEndsFalseWhateverEndsTheExport)
{
    struct Case {
        const char *name;
        std::optional<QString> answer;
        std::vector<bool> exporting;
        bool failed;
    };
    // Cancelling means the export never starts, so no change is expected at all, rather than true
    // followed by false. The other path lies in /proc, where no directory can be created.
    const Case cases[] = {
        {"the chooser is cancelled", std::nullopt, {}, false},
        {"the destination cannot be written",
         QDir(QStringLiteral("/proc/none")).filePath(QStringLiteral("kick.wav")),
         {true, false},
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto model = loadedModel();
        std::vector<bool> exporting;
        QObject::connect(model.get(), &Model::isExportingChanged,
                         [&] { exporting.push_back(model->isExporting()); });
        script->answer = c.answer;
        model->exportSample();
        // For the cancelled case the wait below is satisfied at once, with zero changes expected.
        // Settling first gives an unwanted change time to show, and settling again catches one
        // that comes after the expected ones.
        settle();
        ASSERT_TRUE(waitUntil([&] { return exporting.size() == c.exporting.size(); }));
        settle();
        EXPECT_EQ(exporting, c.exporting);
        EXPECT_FALSE(model->isExporting());
        EXPECT_EQ(model->renderError().has_value(), c.failed);
    }

    // Closing the editor while its export renders: the controller forgets it, nothing is
    // published into the gone model.
    auto model = loadedModel();
    script->answer = out + QStringLiteral("/closed.wav");
    model->exportSample();
    // Lets the export get under way before the model is destroyed; settling afterwards runs
    // whatever it still delivers.
    QCoreApplication::processEvents();
    model.reset();
    settle();
}

TEST_F(SampleEditorViewModelExportTest, TheUsersDitherChoiceReachesTheExport)
{
    // 16-bit samples off the grid once halved: only a dithered export adds noise to them.
    std::vector<float> ramp(kRate);
    // Values run from 0 to 199 steps of the 16-bit grid. Halved, an odd one falls midway between
    // two steps, 3 becoming about 1.5, so rounding and dither can give different results.
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<float>(i % 200) / 32768.0f;
    const QString pcm = writeWav(QStringLiteral("pcm.wav"), kRate, 1, ramp);
    SampleProcessing recipe;
    std::map<bool, std::vector<float>> rendered;
    for (const bool dither : {true, false}) {
        SCOPED_TRACE(dither ? "dither on" : "dither off");
        appSettings.setDitherOnExport(dither);
        auto model = loadedModel(pcm);
        model->dynamics().setGainDB(-6.0206); // one half
        // Both passes make the same edit, so the recipe kept from the last one serves for both
        // references.
        recipe = model->processing();
        const QString destination =
            out + (dither ? QStringLiteral("/on.wav") : QStringLiteral("/off.wav"));
        script->answer = destination;
        model->exportSample();
        ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(destination); }));
        settle();
        ASSERT_EQ(model->renderError(), std::nullopt);
        const auto samples = readBack(destination);
        ASSERT_TRUE(samples);
        rendered[dither] = *samples;
    }
    for (const bool dither : {true, false}) {
        SCOPED_TRACE(dither ? "dither on" : "dither off");
        const QString reference = out + QStringLiteral("/reference.wav");
        RenderProgress progress;
        // Renders the same source and recipe directly, with the dither flag given by hand. The
        // match is exact even with dither on, so the noise has to come out the same on each
        // render.
        SampleProcessor::render(pcm, false, recipe, dither, reference, progress, {});
        EXPECT_EQ(rendered[dither], readBack(reference));
        // The next pass writes its reference under the same name.
        QFile::remove(reference);
    }
    // Shows that the setting matters: if dither had no effect on the render, both comparisons
    // above would still hold.
    EXPECT_NE(rendered[true], rendered[false]);
}

} // namespace
} // namespace quillo::test::sample_editor_view_model_export
