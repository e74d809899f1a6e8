#include "browse/ui/BrowseView.h"

#include "browse/BrowseSessionViewModel.h"
#include "core/AppSettings.h"
#include "core/OperationLock.h"
#include "support/CardRegistryRig.h"
#include "support/InjectedVolumes.h"
#include "support/TestTree.h"

#include <QPointer>
#include <QSettings>

#include <gtest/gtest.h>

namespace quillo {
namespace browseview {
namespace {

FileNode file(const QString &name)
{
    FileNode node;
    node.url = QStringLiteral("/tunes/") + name;
    node.name = name;
    node.fileSize = 10;
    return node;
}

class BrowseViewTest : public ::testing::Test
{
protected:
    BrowseViewTest()
    {
        view.setChipPreviewFactory(
            [this](const FileNode &node, std::optional<BackupSet> backupSet) -> QWidget * {
                made << node.name;
                sets << backupSet;
                return new QWidget;
            });
    }

    test::TestTree tree;
    QSettings defaults{tree.path(QStringLiteral("Quillo.conf")), QSettings::IniFormat};
    AppSettings settings{defaults};
    test::InjectedVolumes volumes;
    VolumeScanner scanner{defaults, volumes.scannerOptions()};
    std::unique_ptr<CardRegistry> cards = test::makeCardRegistry(settings, scanner);
    OperationLock lock;
    MacFolderStore macFolders;
    BrowseSessionViewModel session{settings, dependencies()};
    BrowseView view{settings, nullptr, session, *cards, lock};
    QStringList made;
    QList<std::optional<BackupSet>> sets;

    BrowseSessionViewModel::Dependencies dependencies()
    {
        BrowseSessionViewModel::Dependencies deps;
        deps.macFolders = &macFolders;
        return deps;
    }
};

TEST_F(BrowseViewTest, ShowsAFreshPreviewForEachChipTuneSelected)
{
    const struct {
        const char *name;
        std::optional<FileNode> selected;
        QStringList made; // every preview made so far
        bool shown;
    } steps[] = {
        {"nothing selected", std::nullopt, {}, false},
        {"a module", file("tones.mod"), {"tones.mod"}, true},
        {"the same module again", file("tones.mod"), {"tones.mod"}, true},
        {"a SID tune", file("pulse.sid"), {"tones.mod", "pulse.sid"}, true},
        {"a TFMX tune", file("mdat.song"), {"tones.mod", "pulse.sid", "mdat.song"}, true},
        {"a sample", file("kick.wav"), {"tones.mod", "pulse.sid", "mdat.song"}, false},
        {"the module once more",
         file("tones.mod"),
         {"tones.mod", "pulse.sid", "mdat.song", "tones.mod"},
         true},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        const qsizetype before = made.size();
        const QPointer<QWidget> last = view.preview();
        session.setSelectedNode(step.selected);
        EXPECT_EQ(made, step.made);
        EXPECT_EQ(view.preview() != nullptr, step.shown);
        if (made.size() == before && step.shown) {
            EXPECT_EQ(view.preview(), last.data()) << "kept";
        } else {
            EXPECT_TRUE(last.isNull()) << "the last preview is gone";
        }
        if (view.preview()) {
            EXPECT_EQ(view.preview()->parentWidget(), &view);
        }
    }
    for (const std::optional<BackupSet> &set : std::as_const(sets)) {
        EXPECT_EQ(set, std::nullopt) << "no backup set is shown";
    }
}

TEST_F(BrowseViewTest, APreviewShowsAtOnceInAShownView)
{
    view.show();
    session.setSelectedNode(file(QStringLiteral("tones.mod")));
    ASSERT_NE(view.preview(), nullptr);
    // Before the event loop runs: its load starts when it is shown.
    EXPECT_TRUE(view.preview()->isVisible());
}

} // namespace
} // namespace browseview
} // namespace quillo
