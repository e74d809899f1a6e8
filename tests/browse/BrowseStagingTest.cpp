/*
 * Tests how a browse session handles files unpacked into its cache folders: copying them for
 * staging under a name that shows their origin, and tracing them back to the file they came from.
 * The fixture lays out a source folder and a cache on disk, and its fakes answer an open request
 * with a matching cache folder. A test first opens rows, from which the model learns which cache
 * folder belongs to which source, and then asks for a staged copy or a revealable path. Results
 * may arrive late, so the helpers wait for them before returning.
 */
#include "browse/BrowseSessionViewModel.h"
#include "core/AppSettings.h"
#include "edits/EditNames.h"
#include "samples/GeneratedAudioStore.h"
#include "support/BrowseCards.h"
#include "support/ScopedEnv.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QFileInfo>
#include <QSettings>

#include <gtest/gtest.h>

namespace quillo {
namespace {

using test::TestTree;
using test::waitUntil;

// A folder of this computer holding two archives and a module, opened through fakes that
// answer with folders laid out in the real chip cache (XDG_CACHE_HOME points into the tree).
class BrowseStagingTest : public ::testing::Test
{
protected:
    // Writes the files before setting the browser, so that the rows exist when the folder is read.
    // AB12, CD34, S1 and I1 are what the fakes hand out; AB123 and X9 belong to nothing a test
    // opens and serve as near misses.
    BrowseStagingTest()
    {
        for (const char *file :
             {"Shown/Drums.zip", "Shown/Synths.lha", "Shown/Song.mod", "Shown/plain.wav"})
            tree.writeFile(QLatin1String(file), "x");
        tree.writeFile(QStringLiteral("cache/Quillo/Archives/AB12/kicks/808.wav"), "808");
        tree.writeFile(QStringLiteral("cache/Quillo/Archives/AB12/Inner.mod"), "M.K.");
        tree.writeFile(QStringLiteral("cache/Quillo/Archives/AB123/stray.wav"), "stray");
        tree.writeFile(QStringLiteral("cache/Quillo/Archives/CD34/loops/pad.aif"), "pad");
        tree.writeFile(QStringLiteral("cache/Quillo/ModuleSamples/S1/01 kick.wav"), "kick");
        tree.writeFile(QStringLiteral("cache/Quillo/ModuleSamples/I1/01 hat.wav"), "hat");
        tree.writeFile(QStringLiteral("cache/Quillo/ModuleSamples/X9/01 lost.wav"), "lost");
        model.setBrowser(model.makeBrowser(tree.path(QStringLiteral("Shown")), {},
                                           BackupBrowserViewModel::RootKind::macFolder));
        set.folderName = QStringLiteral("M8_1");
    }

    // Runs while the fixture's members are still being initialised, so it takes addresses only of
    // members declared before the model. The lambdas build their cache paths when called, not
    // here.
    BrowseSessionViewModel::Dependencies dependencies()
    {
        BrowseSessionViewModel::Dependencies made;
        made.macFolders = &macFolders;
        made.generatedStore = &generated;
        BrowseSessionViewModel::ChipServices chip;
        chip.openArchive = [this](const QString &archive, const QStringList &) {
            const QString key =
                archive.endsWith(u".zip") ? QStringLiteral("AB12") : QStringLiteral("CD34");
            return BrowseSessionViewModel::ChipServices::OpenedArchive{
                cache(QStringLiteral("Archives/") + key), {}};
        };
        // Song.mod gets a sample in S1, another module (here Inner.mod from the zip) one in I1.
        // Only the sample's path is filled in, so the module's cache folder has to be worked out
        // from it.
        chip.extractModuleSamples = [this](const QString &module) {
            ExtractedSample sample;
            sample.path = module.endsWith(u"Song.mod")
                              ? cache(QStringLiteral("ModuleSamples/S1/01 kick.wav"))
                              : cache(QStringLiteral("ModuleSamples/I1/01 hat.wav"));
            return std::vector<ExtractedSample>{sample};
        };
        made.chip = std::move(chip);
        return made;
    }

    QString cache(const QString &relative) const
    {
        return tree.path(QStringLiteral("cache/Quillo/") + relative);
    }

    // Opens the row named `name` of the current level as a folder, once its rows are there.
    bool open(const QString &name)
    {
        if (!waitUntil([&] { return !model.isReadingFolder(); }))
            return false;
        for (const FileNode &node : model.currentNodes()) {
            if (node.name == name) {
                model.openRow(node, 2);
                // An opened row counts as ready once it shows rows, so one with nothing inside
                // runs into the timeout and gives false.
                return waitUntil(
                    [&] { return !model.isReadingFolder() && !model.currentNodes().isEmpty(); });
            }
        }
        ADD_FAILURE() << "no row " << name.toStdString();
        return false;
    }

    struct Staged {
        QString url;
        std::optional<MacStagingContext> context;
    };
    Staged stage(const QString &url, const std::optional<BackupSet> &backupSet)
    {
        std::optional<Staged> staged;
        model.chipPreviews().generatedStagingContext(url, backupSet,
                                                     [&](const QString &to, const auto &context) {
                                                         staged = Staged{to, context};
                                                     });
        // ASSERT_TRUE needs a function that returns void. A timeout is recorded here instead, and
        // the empty Staged returned below makes the caller's own checks fail without reading an
        // absent optional.
        EXPECT_TRUE(waitUntil([&] { return staged.has_value(); }));
        return staged.value_or(Staged{});
    }

    TestTree tree;
    // Must come after the tree, whose path it uses, and before the model, so that the model's
    // cache lookups land in the tree for as long as it lives.
    test::ScopedEnv cacheHome{"XDG_CACHE_HOME", tree.path(QStringLiteral("cache")).toUtf8()};
    QSettings defaults{tree.path(QStringLiteral("Quillo.conf")), QSettings::IniFormat};
    AppSettings settings{defaults};
    test::BrowseCards browseCards{settings};
    MacFolderStore macFolders;
    GeneratedAudioStore generated{tree.path(QStringLiteral("Generated"))};
    BackupSet set;
    // Declared last because its initialiser uses the members above; it is also destroyed before
    // them.
    BrowseSessionViewModel model{settings, browseCards.access(), dependencies()};
};

TEST_F(BrowseStagingTest, FilesTakenOutOfModulesAndArchivesAreCopiedWithWhereTheyCameFrom)
{
    ASSERT_TRUE(open(QStringLiteral("Song.mod")));
    model.goToTop();
    ASSERT_TRUE(open(QStringLiteral("Drums.zip")));
    model.goToTop();
    ASSERT_TRUE(open(QStringLiteral("Synths.lha")));

    const QString generatedFolder = tree.path(QStringLiteral("Generated/"));
    // For kicks/808.wav out of Drums.zip the copy is "Drums kicks-808.wav": the source's base
    // name, a space, and the inner path with its slash turned into a hyphen. The target puts that
    // name into a folder called after the source. pad.aif keeps its suffix in the copy but has
    // .wav in the target. The generator holds the source's full path and the inner path in
    // capitals, or for a module sample the word SAMPLE and the name without its suffix.
    const struct {
        QString file;
        QString copyName;
        QString target;
        GeneratorInfo generator;
    } cases[] = {
        {cache(QStringLiteral("ModuleSamples/S1/01 kick.wav")),
         QStringLiteral("Song 01 kick.wav"),
         QStringLiteral("/Samples/Song/Song 01 kick.wav"),
         {GeneratorInfo::Kind::moduleSample, tree.path(QStringLiteral("Shown/Song.mod")),
          QStringLiteral("SAMPLE 01 KICK")}},
        {cache(QStringLiteral("Archives/AB12/kicks/808.wav")),
         QStringLiteral("Drums kicks-808.wav"),
         QStringLiteral("/Samples/Drums/Drums kicks-808.wav"),
         {GeneratorInfo::Kind::archiveFile, tree.path(QStringLiteral("Shown/Drums.zip")),
          QStringLiteral("KICKS/808.WAV")}},
        {cache(QStringLiteral("Archives/CD34/loops/pad.aif")),
         QStringLiteral("Synths loops-pad.aif"),
         QStringLiteral("/Samples/Synths/Synths loops-pad.wav"),
         {GeneratorInfo::Kind::archiveFile, tree.path(QStringLiteral("Shown/Synths.lha")),
          QStringLiteral("LOOPS/PAD.AIF")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.copyName.toStdString());
        const Staged staged = stage(c.file, set);
        EXPECT_EQ(staged.url, generatedFolder + c.copyName);
        QFile copy(staged.url);
        // Both opens are asserted because two unreadable files would each give no bytes and
        // compare equal.
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        QFile source(c.file);
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), source.readAll());
        ASSERT_TRUE(staged.context);
        EXPECT_EQ(staged.context->backupSet, set);
        EXPECT_EQ(staged.context->placeholderPath,
                  macPlaceholderPath(GeneratedAudioStore::folderID(), c.copyName));
        EXPECT_EQ(staged.context->defaultTarget, c.target);
        EXPECT_EQ(staged.context->generator, c.generator);

        const Staged again = stage(c.file, std::nullopt);
        EXPECT_EQ(again.url, staged.url) << "the same bytes are copied once";
        EXPECT_FALSE(again.context) << "no set, no context";
    }

    // Sorted by source, so the check does not depend on the order of opening. Each pair joins a
    // source to its whole cache folder; for Song.mod that is S1, the parent of the extracted
    // sample.
    QList<MacAddService::Unpacked> unpacked = model.openedUnpacked();
    std::sort(unpacked.begin(), unpacked.end(),
              [](const auto &a, const auto &b) { return a.source < b.source; });
    EXPECT_EQ(unpacked,
              (QList<MacAddService::Unpacked>{{tree.path(QStringLiteral("Shown/Drums.zip")),
                                               cache(QStringLiteral("Archives/AB12"))},
                                              {tree.path(QStringLiteral("Shown/Song.mod")),
                                               cache(QStringLiteral("ModuleSamples/S1"))},
                                              {tree.path(QStringLiteral("Shown/Synths.lha")),
                                               cache(QStringLiteral("Archives/CD34"))}}));
}

TEST_F(BrowseStagingTest, OtherFilesOpenAsTheyAre)
{
    // Makes AB12 a known folder. Without this the AB123 case would pass even if folders were
    // matched by a bare text prefix.
    ASSERT_TRUE(open(QStringLiteral("Drums.zip")));
    const QString cases[] = {
        tree.path(QStringLiteral("Shown/plain.wav")),
        cache(QStringLiteral("ModuleSamples/X9/01 lost.wav")), // its module was never opened
        cache(QStringLiteral("Archives/AB123/stray.wav")),     // AB12 is only a prefix of it
    };
    for (const QString &file : cases) {
        SCOPED_TRACE(file.toStdString());
        const Staged staged = stage(file, set);
        EXPECT_EQ(staged.url, file);
        EXPECT_FALSE(staged.context);
    }
    // Files that open as they are must leave nothing behind, not even the store's folder.
    EXPECT_FALSE(QFileInfo::exists(tree.path(QStringLiteral("Generated"))));
}

TEST_F(BrowseStagingTest, RevealTracesFilesOutToTheOutermostOpenedFile)
{
    ASSERT_TRUE(open(QStringLiteral("Drums.zip")));
    ASSERT_TRUE(open(QStringLiteral("Inner.mod")));
    const QString drums = tree.path(QStringLiteral("Shown/Drums.zip"));
    // This takes two steps: I1 leads to Inner.mod in Archives/AB12, and that folder leads to
    // Drums.zip. Stopping after the first would give a path inside the cache.
    EXPECT_EQ(model.audition().revealableURL(cache(QStringLiteral("ModuleSamples/I1/01 hat.wav"))),
              drums)
        << "a sample of a module inside an archive is the archive";
    EXPECT_EQ(model.audition().revealableURL(cache(QStringLiteral("Archives/AB12/kicks/808.wav"))),
              drums);
    // A file outside the caches is its own answer, with the "./" part removed from its path.
    EXPECT_EQ(model.audition().revealableURL(tree.path(QStringLiteral("Shown/./plain.wav"))),
              tree.path(QStringLiteral("Shown/plain.wav")));
    EXPECT_FALSE(
        model.audition().revealableURL(cache(QStringLiteral("ModuleSamples/X9/01 lost.wav"))))
        << "what stays in the caches is not shown";

    // gone.wav was not written by the fixture, so revealing it must end in a toast, which is
    // waited for.
    model.audition().revealInFinder(tree.path(QStringLiteral("Shown/gone.wav")));
    EXPECT_TRUE(waitUntil([&] { return model.sets().setToast() == QStringLiteral("NOT FOUND"); }));
}

} // namespace
} // namespace quillo
