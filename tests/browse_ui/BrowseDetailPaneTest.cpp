/*
 * Checks which content the detail pane chooses and how it swaps its panes. The choice is tested
 * first as a plain function from inputs to content and identity, with no widget. The fixture tests
 * then drive a real pane through the session: they select a version, open a folder or show pending
 * edits, wait until the pane's content follows, and look at the widgets it made. Identity ties the
 * two together, since another version must bring a new pane while the same one keeps the old.
 */
#include "browse/ui/BrowseDetailPane.h"

#include "browse/BrowseTypes.h"
#include "browse/ui/FilePreview.h"
#include "browse/ui/PendingEditsPanel.h"
#include "browse/ui/VersionPanel.h"
#include "browse/ui/VersionPanelList.h"
#include "design/components/LineText.h"
#include "design/components/M8Rule.h"
#include "edits/EditFixtures.h"

#include <QPointer>

#include "BrowseTabFixture.h"
#include <gtest/gtest.h>

namespace quillo {
namespace browsedetailpane {
namespace {

using Content = BrowseDetailPane::Content;
using Inputs = BrowseDetailPane::Inputs;

// The folder name doubles as the id, so sets made with the same name are equal in both.
BackupSet namedSet(const QString &folderName)
{
    BackupSet set;
    set.id = folderName;
    set.folderName = folderName;
    return set;
}

// findChildren searches the whole tree below the widget, so texts of nested panes are included;
// the widget itself is not.
QStringList textsIn(const QWidget *widget)
{
    QStringList texts;
    for (const LineText *text : widget->findChildren<LineText *>())
        texts << text->text();
    return texts;
}

TEST(BrowseDetailPaneChoiceTest, TheFirstRuleThatHoldsWins)
{
    const QUuid setID = QUuid::fromString(QStringLiteral("{0f1e2d3c-0000-4000-8000-00000000abcd}"));
    // Every row starts from the same three sets and changes what it needs. "M8_B" is listed twice,
    // so the row that asks for it also covers a name with two matches.
    const auto inputs = [](auto change) {
        Inputs made;
        made.availableSets = {namedSet(QStringLiteral("M8_A")), namedSet(QStringLiteral("M8_B")),
                              namedSet(QStringLiteral("M8_B"))};
        change(made);
        return made;
    };
    // Selects a version but leaves hasBrowser unset. That flag stands for the reader: without it
    // neither a version nor a folder is shown, and the choice is empty.
    const auto version = [](Inputs &i) {
        i.hasSelection = true;
        i.versionURL = QStringLiteral("/b/M8_A/backup-1/");
    };
    const auto folder = [](Inputs &i) {
        i.hasMacSelection = true;
        i.macURL = QStringLiteral("/home/me/Drums");
    };
    // The rows fix the order of the rules: pending edits and a sample set each win over a version,
    // and a version wins over a folder. A pending name that matches no available set is passed
    // over, so the next rule decides.
    const struct {
        const char *name;
        Inputs inputs;
        Content content;
        QString identity;
    } cases[] = {
        {"nothing", inputs([](Inputs &) {}), Content::empty, {}},
        {"pending edits over a version", inputs([&](Inputs &i) {
             i.pendingSetName = QStringLiteral("M8_B");
             version(i);
             i.hasBrowser = true;
         }),
         Content::pendingEdits, QStringLiteral("M8_B")},
        {"pending edits of a set that went: the next rule", inputs([&](Inputs &i) {
             i.pendingSetName = QStringLiteral("M8_GONE");
             version(i);
             i.hasBrowser = true;
         }),
         Content::version, QStringLiteral("/b/M8_A/backup-1/")},
        {"pending edits of a set that went, nothing else",
         inputs([&](Inputs &i) { i.pendingSetName = QStringLiteral("M8_GONE"); }),
         Content::empty,
         {}},
        {"a sample set over a version", inputs([&](Inputs &i) {
             // The identity is the id in upper case without braces. The input is in lower case
             // with braces, so handing on QUuid's default text would fail this row.
             i.selectedSetID = setID;
             version(i);
             i.hasBrowser = true;
         }),
         Content::sampleSet, QStringLiteral("0F1E2D3C-0000-4000-8000-00000000ABCD")},
        {"a version with its reader", inputs([&](Inputs &i) {
             version(i);
             i.hasBrowser = true;
         }),
         Content::version, QStringLiteral("/b/M8_A/backup-1/")},
        {"a version before its reader", inputs(version), Content::empty, {}},
        {"a version without reader falls to the folder", inputs([&](Inputs &i) {
             version(i);
             folder(i);
             i.hasBrowser = true;
         }),
         Content::version, QStringLiteral("/b/M8_A/backup-1/")},
        {"a folder with its reader", inputs([&](Inputs &i) {
             folder(i);
             i.hasBrowser = true;
         }),
         Content::macFolder, QStringLiteral("/home/me/Drums")},
        {"a folder before its reader", inputs(folder), Content::empty, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const BrowseDetailPane::Choice choice = BrowseDetailPane::choose(c.inputs);
        EXPECT_EQ(choice.content, c.content);
        EXPECT_EQ(choice.identity, c.identity);
        // A set comes back for pending edits and for nothing else, so a name whose set is gone
        // must leave it empty.
        EXPECT_EQ(choice.pendingSet.has_value(), c.content == Content::pendingEdits);
    }
}

class BrowseDetailPaneTest : public test::BrowseTabFixture
{
protected:
    void SetUp() override
    {
        makeSets();
        loadSets();
    }

    // Built before SetUp runs, so the pane starts without sets and has to follow the session as
    // they load. As a member of the derived class it is destroyed before the base fixture's
    // members it was given.
    BrowseDetailPane pane{session, rig.settings, editStore, *rig.cards};
};

TEST_F(BrowseDetailPaneTest, TheEmptyStateRepeatsTheVersionPanesColumns)
{
    ASSERT_EQ(pane.content(), Content::empty);
    pane.resize(900, 500);
    pane.show();
    // Lets pending layout work run, so that the geometry read below is final.
    QCoreApplication::processEvents();
    QWidget *row = pane.currentPane();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->geometry(), pane.rect());
    EXPECT_TRUE(textsIn(row).contains(QStringLiteral("SELECT A VERSION")));
    auto *preview = row->findChild<EmptyPreview *>();
    ASSERT_NE(preview, nullptr);
    // The 900 pixels divide into 599 for the message, 1 for the rule at x = 599 and 300 for the
    // preview from x = 600.
    EXPECT_EQ(preview->geometry(), QRect(600, 0, 300, 500));
    EXPECT_EQ(textsIn(preview),
              (QStringList{QStringLiteral("♪"), QStringLiteral("SELECT A FILE")}));
    auto *rule = row->findChild<M8Rule *>();
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->geometry(), QRect(599, 0, 1, 500));
}

TEST_F(BrowseDetailPaneTest, EachVersionOrFolderGetsAFreshVersionPane)
{
    // A QPointer turns null when its widget is destroyed, so the test can ask whether an old pane
    // is gone without touching freed memory.
    QList<QPointer<QWidget>> panes;
    const auto shown = [&] {
        settle();
        // Every call adds an entry, also when the pane has not changed: entries 0 and 1 both hold
        // the first pane.
        panes << pane.currentPane();
        return pane.currentPane();
    };
    session.selectVersion(version(kMiddle), set());
    // A version shows once its reader is there, so the content may change some time after the
    // selection.
    ASSERT_TRUE(test::waitUntil([&] { return pane.content() == Content::version; }));
    VersionPanel *first = pane.versionPanel();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(shown(), first);
    EXPECT_EQ(pane.choice().identity, session.selection()->versionURL);

    // The same version again keeps its pane; another version of the set replaces it.
    session.selectVersion(version(kMiddle), set());
    EXPECT_EQ(shown(), first);
    // Once its reader is replaced, the old pane hears nothing more of the session.
    auto *probe = new QObject(first->findChild<VersionPanelList *>());
    int heard = 0;
    QObject::connect(&session, &BrowseSessionViewModel::pathChanged, probe, [&] { ++heard; });
    session.selectVersion(version(kOldest), set());
    EXPECT_EQ(heard, 0);
    EXPECT_FALSE(first->isVisible());
    // From here on the old pointer is compared but not followed, because the pane may be deleted
    // while events run.
    ASSERT_TRUE(test::waitUntil([&] { return pane.versionPanel() != first; }));
    EXPECT_EQ(pane.choice().identity, session.selection()->versionURL);
    settle();
    EXPECT_TRUE(panes.first().isNull()) << "the first pane is gone";
    EXPECT_NE(shown(), nullptr);

    // A folder of this computer: a version pane with no version, and the chip tunes' previews
    // of the browse view.
    QStringList made;
    // Returns a bare widget instead of a real preview and notes the file's name, so the list shows
    // for which files the pane asked and how often.
    pane.setChipPreviewFactory([&](const FileNode &node, std::optional<BackupSet>) -> QWidget * {
        made << node.name;
        return new QWidget;
    });
    const MacFolder folder{QUuid::createUuid(), rig.tree.mkdir(QStringLiteral("Here/Drums"))};
    rig.tree.writeFile(QStringLiteral("Here/Drums/tones.mod"), "M.K.");
    macFolders.append(folder);
    settle();
    session.openMacFolder(folder, set());
    ASSERT_TRUE(test::waitUntil([&] { return pane.content() == Content::macFolder; }));
    ASSERT_NE(pane.versionPanel(), nullptr);
    FileNode tune;
    tune.url = folder.path + QStringLiteral("/tones.mod");
    tune.name = QStringLiteral("tones.mod");
    // Agrees with the four bytes written to tones.mod above.
    tune.fileSize = 4;
    session.setSelectedNode(tune);
    settle();
    // Exactly one entry: selecting the file once asked the factory once.
    EXPECT_EQ(made, QStringList{QStringLiteral("tones.mod")});
    session.setSelectedNode(std::nullopt);
    EXPECT_EQ(pane.choice().identity, session.macSelection()->url);
    EXPECT_TRUE(panes.at(1).isNull() || shown() != panes.at(1));

    // Handing down the layout reaches the pane's list.
    BrowseListLayout layout = BrowseListLayout::defaultLayout();
    layout.width = 377;
    // Set while the version pane already exists and read back with no wait between, so the pane
    // must pass it on at once and not just use it for the next list.
    pane.setListLayout(layout);
    auto *list = pane.versionPanel()->findChild<VersionPanelList *>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->listLayout().width, 377);

    session.clearLocation();
    ASSERT_TRUE(test::waitUntil([&] { return pane.content() == Content::empty; }));
    settle();
    EXPECT_EQ(pane.versionPanel(), nullptr);
    EXPECT_TRUE(textsIn(pane.currentPane()).contains(QStringLiteral("SELECT A VERSION")));
}

TEST_F(BrowseDetailPaneTest, PendingEditsShowOverTheVersion)
{
    EditEntry edit = test::trimEdit(QStringLiteral("00000001-0000-0000-0000-000000000000"),
                                    QStringLiteral("/Samples/kick.wav"),
                                    QStringLiteral("/Samples/kick-trim.wav"));
    // Ties the edit to the version selected below; it is stored under kSet, the set whose pending
    // edits are then shown.
    edit.sourceVersionFolder = kMiddle;
    editStore->addEdit(edit, rig.tree.writeFile("work/" + edit.stagedFileName, "wave"), kSet);

    session.selectVersion(version(kMiddle), set());
    ASSERT_TRUE(test::waitUntil([&] { return pane.content() == Content::version; }));
    // The callback marks the end of reading the edits. The content is checked after it, because
    // until then the version may still be showing.
    bool read = false;
    session.pendingEdits().showPendingEdits(set(), editStore, [&] { read = true; });
    ASSERT_TRUE(test::waitUntil([&] { return read; }));
    EXPECT_EQ(pane.content(), Content::pendingEdits);
    PendingEditsPanel *panel = pane.pendingEditsPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->backupSet().folderName, kSet);
    EXPECT_EQ(panel->editStore(), editStore);
    EXPECT_EQ(panel->lineTexts().size(), 1);

    // Leaving the pending edits shows the version again, in a new pane.
    session.pendingEdits().clearPendingPanel();
    // The version stayed selected in the session behind the pending edits, so it returns without a
    // new selection and without a wait.
    EXPECT_EQ(pane.content(), Content::version);
}

} // namespace
} // namespace browsedetailpane
} // namespace quillo
