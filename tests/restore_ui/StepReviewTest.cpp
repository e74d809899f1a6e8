/*
 * Checks the confirm page, the preview page with its list of changes, and the list of files kept
 * as newer on the card. Pages are built over a real model and a version on disk, and are read
 * through their rows and badges and through the accessibility interface, since much of what is
 * tested is what a screen reader says. The differences for a preview arrive on a later turn, so a
 * page is seen first as analysing and then with its result. Some tests change program-wide
 * settings, namely the theme, reduced motion and the accessibility watcher, and put them back
 * before they end.
 */
#include "design/AnimatedValue.h"
#include "design/M8Accessible.h"
#include "design/ReduceMotion.h"
#include "design/Theme.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/LineText.h"
#include "design/components/M8GhostButton.h"
#include "design/components/WrappedText.h"
#include "restore/RestoreFixture.h"
#include "restore/ui/KeptNewerList.h"
#include "restore/ui/StepConfirm.h"
#include "restore/ui/StepPreviewDiff.h"
#include "support/EasedChange.h"

#include <QAccessible>
#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include "restore_ui/Snapshot.h"

#include <cmath>

namespace quillo::test {
namespace {

using Mode = RestoreViewModel::RestoreMode;
using Kind = RestoreViewModel::Step::Kind;
using Row = StepConfirm::Row;

// These texts come from static functions and need neither a model nor a page. "Songs only" takes
// single-song mode with no roots and no subpaths; as soon as one root is chosen, the count is
// shown instead.
TEST(StepConfirmText, SelectionAndSongsTexts)
{
    EXPECT_EQ(StepConfirm::selectionText(true, 0, 0), "Songs only");
    EXPECT_EQ(StepConfirm::selectionText(true, 1, 0), "1 root folder(s)");
    EXPECT_EQ(StepConfirm::selectionText(false, 0, 3), "0 root folder(s) + 3 subpath(s)");
    EXPECT_EQ(StepConfirm::selectionText(false, 2, 0), "2 root folder(s)");

    const QStringList five{"a", "b", "c", "d", "e"};
    struct Case {
        bool individual, hasSongs;
        int selected;
        QStringList names;
        const char *expected;
    };
    // At most three names are written out and the rest are counted: five songs give a, b, c and 5
    // - 3 = 2, so "+2 more". Three names need no such ending, and an empty selection has a dash in
    // place of the names.
    const Case cases[] = {
        {false, true, 0, {}, "Full Songs/ folder"},
        {true, false, 0, {}, "No songs found in Songs/"},
        {true, true, 0, {}, "0 selected \u2014 \u2014"},
        {true, true, 3, {"a", "b", "c"}, "3 selected \u2014 a, b, c"},
        {true, true, 4, {"a", "b", "c", "d"}, "4 selected \u2014 a, b, c +1 more"},
        {true, true, 5, five, "5 selected \u2014 a, b, c +2 more"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StepConfirm::songsText(c.individual, c.hasSongs, c.selected, c.names),
                  c.expected);

    // Without a target the text is a single dash, not an empty string, so the row does not look
    // blank.
    EXPECT_EQ(StepConfirm::targetText(std::nullopt), "\u2014");
    EXPECT_EQ(StepConfirm::targetText(SDCard{"/media/M8", "M8", "AB12", SDCard::Kind::m8}),
              "/media/M8 \u00B7 \u00B7\u00B7\u00B7AB12");
}

class StepReviewTest : public RestoreFixture
{
protected:
    static QStringList labels(const QList<Row> &rows)
    {
        QStringList result;
        for (const Row &row : rows)
            result.append(row.label);
        return result;
    }
    static QString value(const QList<Row> &rows, const QString &label)
    {
        for (const Row &row : rows)
            if (row.label == label)
                return row.value;
        // A row that is missing gives a text of its own, so it cannot be mistaken for a row with
        // an empty value, and a failed comparison says what happened.
        return QStringLiteral("<no row>");
    }
};

// The names of the static texts shown under `element`, in order.
QStringList shownTexts(QAccessibleInterface *element)
{
    // Goes through the tree depth first, an element before its children. An invisible element is
    // left out with everything under it, so the page has to be shown before this is called.
    QStringList texts;
    if (element->state().invisible)
        return texts;
    // Elements with another role add no text themselves, but their children are still visited.
    if (element->role() == QAccessible::StaticText)
        texts << element->text(QAccessible::Name);
    for (int i = 0; i < element->childCount(); ++i)
        texts << shownTexts(element->child(i));
    return texts;
}

TEST_F(StepReviewTest, FullBackupRowsNameTheLabelledSetAndTheNote)
{
    makeM8Version();
    // Labels are keyed by the set's folder name, the same name that stands in the SOURCE BACKUP
    // row once the label is taken away.
    appSettings.setBackupSetLabels({{"M8_BFF-9663", "Live set"}});
    chooseVersion();
    RestoreViewModel &vm = model();
    // The spaces and the line break around the note are there to be trimmed: the NOTE row below
    // expects plain "gig night".
    vm.saveNote(*vm.selection().selectedVersion(), "  gig night\n");
    // The saved note reaches versionNotes() later, and the page is built after it has, so that the
    // NOTE row is there from the start.
    ASSERT_TRUE(waitUntil([&] { return !vm.versionNotes().isEmpty(); }));
    StepConfirm step(vm);

    const QString version = "backup-2024-01-02-030405";
    const QList<Row> expected = {
        {"SOURCE BACKUP", "Live set \u00B7 " + version},
        {"TARGET DEVICE", card.mountPath + " \u00B7 \u00B7\u00B7\u00B7BFF-9663"},
        {"MODE", "Full Backup"},
        {"SET", "Live set", true},
        {"VERSION", version, true},
        {"NOTE", "gig night"},
    };
    EXPECT_EQ(step.shownRows(), expected);
    snapshot(step, "review-full-backup");
    EXPECT_EQ(StepConfirm::leadEnding(false), " the target with the full backup contents.");
    // A reader hears the review as a question as the focus enters it: the lead, then each row
    // and the policy.
    QAccessibleInterface *question = QAccessible::queryAccessibleInterface(&step);
    EXPECT_EQ(question->role(), QAccessible::AlertMessage);
    EXPECT_EQ(question->text(QAccessible::Name),
              "Review and start. This will overwrite the target with the full backup contents.");
    const QString review = question->text(QAccessible::Description);
    // The description keeps the values as the rows show them, middle dots included. The static
    // texts further down have commas in their place.
    for (const Row &row : expected)
        EXPECT_TRUE(review.contains(row.label + ": " + row.value)) << review.toStdString();
    EXPECT_TRUE(review.contains("Only files OLDER than the backup will be overwritten."));
    EXPECT_TRUE(review.contains("Files not in the backup will be kept on the SD card."));
    // What the alert's text is for a reader as it opens: the texts shown in it, each row one text
    // and a sentence of its own (its label with its value, the middle dots a pause), the policy
    // without a line break.
    step.show();
    const QString kept =
        QStringLiteral("Files that are newer on the SD card will NOT be changed. ") +
        "Files not in the backup will be kept on the SD card.";
    // The target shows how the dots are read: the separator and the three dots before the
    // identifier come out together as one comma and a space, and a full stop ends the row.
    EXPECT_EQ(
        shownTexts(question),
        (QStringList{question->text(QAccessible::Name), "SOURCE BACKUP: Live set, " + version + ".",
                     "TARGET DEVICE: " + card.mountPath + ", BFF-9663.", "MODE: Full Backup.",
                     "SET: Live set.", "VERSION: " + version + ".", "NOTE: gig night.",
                     "Only files OLDER than the backup will be overwritten.", kept}));

    // An unlabelled set shows its folder name and no SET row.
    appSettings.setBackupSetLabels({});
    // rows() is worked out from the model on each call, so the new labels can be checked without
    // another page.
    const QList<Row> rows = StepConfirm::rows(vm);
    EXPECT_EQ(value(rows, "SOURCE BACKUP"), "M8_BFF-9663 \u00B7 " + version);
    EXPECT_FALSE(labels(rows).contains("SET"));
}

// The font of the first run of `word` in a label's rich text.
std::optional<QFont> wordFont(const QLabel &label, const QString &word)
{
    // Lays out the label's rich text in a document of its own, with the label's font as default,
    // so that whatever the markup leaves open comes out as on the label. A fragment is a run of
    // one format: the word is found if it is styled apart from the text around it, and otherwise
    // the result is nullopt.
    QTextDocument document;
    document.setDefaultFont(label.font());
    document.setHtml(label.text());
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().text() == word)
                return it.fragment().charFormat().font();
    return std::nullopt;
}

// Checks that the emphasised word and the alignment of the rows follow the theme's type mode,
// including a change of mode while the page is open.
TEST_F(StepReviewTest, LeadWordAndRowsFollowTheTypeMode)
{
    makeM8Version();
    appSettings.setBackupSetLabels({{"M8_BFF-9663", "Live set"}});
    chooseVersion();
    RestoreViewModel &vm = model();
    vm.saveNote(*vm.selection().selectedVersion(), "gig night");
    ASSERT_TRUE(waitUntil([&] { return !vm.versionNotes().isEmpty(); }));
    const M8Theme::Environment before = Theme::current().environment();
    const auto install = [](M8Theme::TypeMode mode) {
        Theme::current().install(M8Theme::ColorScheme::dark, M8Theme::Accent::cyan, mode,
                                 M8Theme::TypeScale::md);
    };
    // Installed before the page is built, so the first case sees a page that started out in this
    // mode and the second sees one that had to change.
    install(M8Theme::TypeMode::mono);
    StepConfirm step(vm);
    step.resize(760, 560);

    struct Case {
        M8Theme::TypeMode mode;
        double wordSize; // logical pixels at the medium scale
        QFont::Weight wordWeight;
        M8Theme::FontDesign design;
    };
    // The second case changes the theme under the open page.
    const Case cases[] = {
        {M8Theme::TypeMode::mono, 12, QFont::Bold, M8Theme::FontDesign::monospaced},
        {M8Theme::TypeMode::sans, 13, QFont::DemiBold, M8Theme::FontDesign::standard},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.mode));
        install(c.mode);
        // Baselines are measured further down, so the page must be shown and laid out with the
        // current fonts.
        step.show();
        QCoreApplication::processEvents();
        QLabel *lead = nullptr;
        for (QLabel *label : step.findChildren<QLabel *>())
            if (label->text().contains("overwrite"))
                lead = label;
        ASSERT_NE(lead, nullptr);
        const std::optional<QFont> word = wordFont(*lead, "overwrite");
        ASSERT_TRUE(word.has_value());
        // The theme turns the logical pixel size into a font, and both fonts are then compared in
        // points, so the test need not repeat the conversion.
        const QFont expected = M8Theme::font({c.wordSize, c.wordWeight, c.design});
        EXPECT_DOUBLE_EQ(word->pointSizeF(), expected.pointSizeF());
        EXPECT_EQ(word->weight(), expected.weight());
        EXPECT_EQ(word->family(), expected.family());

        // Every row's label and value share their first baseline, body and mono values alike.
        const QList<WrappedText *> values = step.findChildren<WrappedText *>();
        // One wrapped value for each row. The match also makes sure that the loop below covers all
        // the rows and does not pass on an empty list.
        ASSERT_EQ(values.size(), step.shownRows().size());
        for (WrappedText *value : values) {
            auto *label = value->parentWidget()->findChild<LineText *>();
            ASSERT_NE(label, nullptr);
            const QFontMetricsF metrics(label->style().font());
            // The label's single line is centred in its height, so half of the spare height lies
            // above the text. A label at y 100 that is 20 high, with a font 14 high and an ascent
            // of 11, has its baseline at 100 + 3 + 11 = 114.
            const double labelBaseline = label->mapTo(&step, QPoint(0, 0)).y() +
                                         (label->height() - metrics.height()) / 2 +
                                         metrics.ascent();
            // The value may wrap, so it is measured from its top by the ascent of its first line.
            // The tolerance of one pixel takes up rounding between the two ways of measuring.
            const double valueBaseline =
                value->mapTo(&step, QPoint(0, 0)).y() +
                WrappedText::firstAscent(value->text(), value->style().font());
            EXPECT_NEAR(labelBaseline, valueBaseline, 1.0) << label->text().toStdString();
        }
    }
    step.hide();
    snapshot(step, "review-sans");
    // The theme is shared by the whole program; left in sans mode it would change the pages and
    // pictures of the tests that run afterwards.
    Theme::current().install(before.m8ColorScheme, M8Theme::Accent::amber, before.m8Typography.mode,
                             before.m8Typography.scale);
}

TEST_F(StepReviewTest, FolderRowsSumUpSongsAndSamples)
{
    makeM8Version();
    chooseVersion();
    RestoreViewModel &vm = model();
    vm.selection().setRestoreMode(Mode::folders);
    vm.selection().setAllFolders(false);
    vm.selection().setSongsRestoreMode(RestoreViewModel::SongsRestoreMode::individual);
    StepConfirm step(vm);

    // There is no SET and no NOTE row, since this version has neither a label nor a note.
    EXPECT_EQ(labels(step.shownRows()),
              (QStringList{"SOURCE BACKUP", "TARGET DEVICE", "MODE", "VERSION", "SELECTION",
                           "SONGS", "AUTO SAMPLES"}));
    EXPECT_EQ(value(step.shownRows(), "MODE"), "Folders");
    EXPECT_EQ(value(step.shownRows(), "SELECTION"), "Songs only");
    EXPECT_EQ(value(step.shownRows(), "SONGS"), "2 selected \u2014 alpha, beta");
    EXPECT_EQ(value(step.shownRows(), "AUTO SAMPLES"), "2 referenced sample(s)");
    snapshot(step, "review-folders");

    // The whole Songs folder: its own text, the samples come along, no longer "Songs only".
    vm.selection().setAllFolders(false);
    // All folders were switched off just above, so the toggle turns Songs on. That also ends the
    // choice of single songs, and the SONGS row changes from names to the folder's text.
    for (const FolderSelection &folder : vm.selection().availableFolders())
        if (folder.name == "Songs")
            vm.selection().toggleFolder(folder.id);
    const QList<Row> rows = StepConfirm::rows(vm);
    EXPECT_EQ(value(rows, "SELECTION"), "1 root folder(s)");
    EXPECT_EQ(value(rows, "SONGS"), "Full Songs/ folder");
}

TEST_F(StepReviewTest, PreviewShowsTheChangesAndTheFilesKeptAsNewer)
{
    makeM8Version();
    writeCardFile("Songs/alpha.m8s", "edited on the device");
    // The version's copy is dated five hours back, so the card's alpha.m8s is the newer one and
    // has to land in the kept list instead of among the changes.
    tree.setModified(QDir(tree.root()).relativeFilePath(versionFolder) + "/Songs/alpha.m8s",
                     QDateTime::currentDateTime().addSecs(-5 * 3600));
    chooseVersion();
    RestoreViewModel &vm = model();
    StepConfirm confirm(vm);
    confirm.findChild<M8GhostButton *>("preview")->accessiblePress();
    EXPECT_EQ(vm.step().kind, Kind::previewDiff);

    // Built straight after the press, before the event loop has had a chance to bring the result,
    // which is why the page is still analysing.
    StepPreviewDiff step(vm);
    EXPECT_EQ(step.state(), StepPreviewDiff::State::analysing);
    snapshot(step, "preview-analysing");
    ASSERT_TRUE(waitUntil([&] { return !vm.preview().isLoadingDiff(); }));
    ASSERT_EQ(step.state(), StepPreviewDiff::State::changes);
    // Alpha is the one file the test put on the card, so the other files are additions and the
    // ADDED count equals the size of the whole result. Alpha itself differs but is not counted as
    // modified, because it will be kept.
    const qsizetype changes = vm.preview().diffResult()->size();
    EXPECT_EQ(step.shownBadges(),
              (QStringList{QString("+%1 ADDED").arg(changes), "~0 MODIFIED", "-0 DELETED"}));
    ASSERT_NE(step.keptNewer(), nullptr);
    EXPECT_EQ(step.keptNewer()->summaryText(),
              "1 FILE WILL BE KEPT BECAUSE IT IS NEWER ON THE CARD");
    ASSERT_NE(step.changeList(), nullptr);
    EXPECT_EQ(step.changeList()->model()->rowCount(), changes);
    EXPECT_EQ(step.changeList()->model()->index(0, 0).data().toString(),
              vm.preview().diffResult()->first().path);
    step.keptNewer()->setExpanded(true);
    // Takes the opening animation to its end, so the picture shows the list at full height.
    step.keptNewer()->openAmount().finish();
    snapshot(step, "preview-changes");

    // After the restore only the newer file differs: nothing left to restore.
    restore();
    // The restore has moved the model on to another step, so it is set back before the same page
    // is given a second preview.
    vm.setStep(RestoreViewModel::Step::at(Kind::previewDiff));
    preview();
    QCoreApplication::processEvents();
    // With the kept file still differing, the page stays in its changes state and says that
    // nothing is left to restore. noDifferences is for a result without any kept files either.
    EXPECT_EQ(step.state(), StepPreviewDiff::State::changes);
    EXPECT_TRUE(step.shownBadges().isEmpty());
    EXPECT_NE(step.keptNewer(), nullptr);
    EXPECT_TRUE(step.showsNothingToRestore());
    snapshot(step, "preview-nothing-to-restore");
}

TEST_F(StepReviewTest, PreviewOfARestoredCardShowsNoDifferences)
{
    makeM8Version();
    chooseVersion();
    restore();
    RestoreViewModel &vm = model();
    vm.setStep(RestoreViewModel::Step::at(Kind::previewDiff));
    StepPreviewDiff step(vm);
    // `nothing` means that no preview has been read yet; noDifferences, after preview(), means
    // that one was read and came out empty.
    EXPECT_EQ(step.state(), StepPreviewDiff::State::nothing);
    preview();
    EXPECT_EQ(step.state(), StepPreviewDiff::State::noDifferences);
    snapshot(step, "preview-no-differences");
}

// The focus waiting on the line that tells the differences are being read goes once, as the
// preview ends, to what it found: the list of the files to restore, or the line that tells there
// are none.
TEST_F(StepReviewTest, TheFocusWaitingForThePreviewGoesOnceToWhatItFound)
{
    // The order of the cases matters: both use the same card, and once the second has restored it
    // there are no changes left for the first to find.
    const struct {
        const char *name;
        bool restoredFirst;
        const char *found;
    } cases[] = {
        {"changes", false, "Files to restore, "},
        {"no differences", true, "NO DIFFERENCES"},
    };
    makeM8Version();
    chooseVersion();
    RestoreViewModel &vm = model();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.restoredFirst)
            restore();
        vm.setStep(RestoreViewModel::Step::at(Kind::previewDiff));
        QWidget window;
        // The window owns the page, so both go at the end of each round and the next one starts
        // with a fresh focus.
        auto *step = new StepPreviewDiff(vm, &window);
        step->resize(760, 560);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // The differences come on a later turn: the focus is on the line before they do.
        vm.loadPreview();
        ASSERT_EQ(step->state(), StepPreviewDiff::State::analysing);
        // Puts the focus on the waiting line before the watch below is connected, so this first
        // move is not counted.
        ASSERT_TRUE(KeyboardFocus::moveInto(*step));
        QStringList told;
        QObject::connect(
            qApp, &QApplication::focusChanged, &window, [&told](QWidget *, QWidget *now) {
                // A null `now` means that no widget has the focus at that moment. There is nothing
                // to read then, so it is skipped.
                if (now)
                    told << QAccessible::queryAccessibleInterface(now)->text(QAccessible::Name);
            });
        EXPECT_EQ(QAccessible::queryAccessibleInterface(QApplication::focusWidget())
                      ->text(QAccessible::Name),
                  "Analyzing differences\u2026");
        ASSERT_TRUE(waitUntil([&] { return !vm.preview().isLoadingDiff(); }));
        QCoreApplication::processEvents();
        // Exactly one move: a stop on some other widget along the way would be read out too and
        // show up as a second entry.
        ASSERT_EQ(told.size(), 1) << told.join(" | ").toStdString();
        EXPECT_TRUE(told.first().startsWith(c.found)) << told.first().toStdString();
    }
}

// The three badges come in a fixed order and include zeros. The page itself shows none of them
// once nothing is left to restore.
TEST(StepPreviewDiffText, BadgesCountEachKindZerosIncluded)
{
    using K = FileDiff::Kind;
    EXPECT_EQ(StepPreviewDiff::badgeTexts({{"a", K::added}, {"b", K::added}, {"c", K::deleted}}),
              (QStringList{"+2 ADDED", "~0 MODIFIED", "-1 DELETED"}));
    EXPECT_EQ(StepPreviewDiff::badgeTexts({{"a", K::modified}}),
              (QStringList{"+0 ADDED", "~1 MODIFIED", "-0 DELETED"}));
}

// The preview's list of the files to restore is a stop named with what it holds; the focus
// coming to it and each move of Up and Down are told as the focus going to the current row,
// which reads as the kind and the path.
TEST(ChangeListTest, ANamedStopWhoseRowsTheArrowsMoveAndTell)
{
    using K = FileDiff::Kind;
    QWidget window;
    // A stop in front of the list, so that Tab has somewhere to come from and the list is reached
    // as a user would reach it.
    auto *before = new QPushButton("before", &window);
    auto *list = new ChangeList({{"Songs/a.m8s", K::added},
                                 {"Samples/kick.wav", K::modified},
                                 {"Songs/old.m8s", K::deleted}},
                                &window);
    list->move(0, 40);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    before->setFocus(Qt::TabFocusReason);

    QAccessibleInterface *element = QAccessible::queryAccessibleInterface(list);
    EXPECT_EQ(element->role(), QAccessible::List);
    EXPECT_EQ(element->text(QAccessible::Name),
              "Files to restore, 3 files: 1 added, 1 modified, 1 deleted");
    QStringList told; // the focused row at each focus told of the list
    // Looks at focus events raised for the list itself and asks the list which row is current at
    // that moment, which is the row a reader would then speak.
    M8Accessible::setChangeWatcher([&](QAccessible::Event type, QObject *object) {
        if (type == QAccessible::Focus && object == list && element->focusChild())
            told << element->focusChild()->text(QAccessible::Name);
    });
    // The watcher refers to locals of this test, and an ASSERT may return early. The guard takes
    // it off on that path as well.
    const auto unwatch = qScopeGuard([] { M8Accessible::setChangeWatcher({}); });

    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(list->hasFocus()) << "a stop for Tab";
    // The event for the arriving focus may come a little after the key, so it is waited for; the
    // arrow keys below are checked at once.
    ASSERT_TRUE(waitUntil([&] { return !told.isEmpty(); }));
    EXPECT_EQ(told, QStringList{"Added, Songs/a.m8s"});
    // Starting from row 0, the keys go to rows 1, 2, 2 and 1. The third Down finds no further row
    // and must tell nothing, or a reader would repeat the last file.
    const struct {
        Qt::Key key;
        QStringList told;
    } steps[] = {{Qt::Key_Down, {"Modified, Samples/kick.wav"}},
                 {Qt::Key_Down, {"Deleted, Songs/old.m8s"}},
                 {Qt::Key_Down, {}},
                 {Qt::Key_Up, {"Modified, Samples/kick.wav"}}};
    for (const auto &step : steps) {
        SCOPED_TRACE(QKeySequence(step.key).toString().toStdString());
        told.clear();
        QTest::keyClick(list, step.key);
        EXPECT_EQ(told, step.told);
    }
    EXPECT_EQ(list->currentIndex().row(), 1);
    // Compares pointers: the row in focus and the row reached by its index have to be the same
    // interface object.
    EXPECT_EQ(element->focusChild(), element->child(1));
}

TEST(KeptNewerListTest, OpensToThePathsInTheirOrder)
{
    const QStringList paths{"Songs/z.m8s", "Samples/a.wav", "Instruments/m.m8i"};
    // The summary is passed in ordinary case and the list shows it in capitals.
    KeptNewerList list("3 files kept because they are newer on the card", paths);
    EXPECT_EQ(list.summaryText(), "3 FILES KEPT BECAUSE THEY ARE NEWER ON THE CARD");
    EXPECT_EQ(list.toggleButton()->title(), "SHOW FILES");
    EXPECT_TRUE(list.pathView()->isHidden());

    list.toggleButton()->accessiblePress();
    EXPECT_EQ(list.toggleButton()->title(), "HIDE FILES");
    EXPECT_FALSE(list.pathView()->isHidden());
    QStringList shown;
    for (int row = 0; row < list.pathView()->model()->rowCount(); ++row)
        shown.append(list.pathView()->model()->index(row, 0).data().toString());
    // The paths were given out of alphabetical order, so this fails if the list sorts them.
    EXPECT_EQ(shown, paths);
    // Cutting in the middle keeps both the folder at the start and the file name at the end of a
    // long path readable.
    EXPECT_EQ(list.pathView()->textElideMode(), Qt::ElideMiddle);

    // Many paths: the list stops at its height and scrolls.
    QStringList many;
    for (int i = 0; i < 200; ++i)
        many.append(QString("Samples/kit/%1.wav").arg(i));
    KeptNewerList tall("200 files kept because they are newer on the card", many);
    EXPECT_LE(tall.pathView()->maximumHeight(), KeptNewerList::kMaxListHeight);
}

TEST(KeptNewerListTest, EasesOpenAndShut)
{
    const QStringList paths{"Songs/z.m8s", "Samples/a.wav"};
    const QString summary = "2 files kept because they are newer on the card";
    // Both settings go through the same steps. Reduced motion must reach the same end states, only
    // without the time in between.
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "motion");
        overrideReduceMotion(reduced);
        KeptNewerList list(summary, paths);
        // The view's maximum height is taken before it opens; shownListHeight() has to arrive at
        // this value when open and at 0 when shut.
        const int full = list.pathView()->maximumHeight();
        ASSERT_GT(full, 0);

        list.toggleButton()->accessiblePress();
        EXPECT_EQ(list.toggleButton()->title(), "HIDE FILES") << "the title turns at once";
        EXPECT_FALSE(list.pathView()->isHidden()) << "shown as it starts to open";
        expectEasedChange(list.openAmount(), 0, 1, KeptNewerList::kToggleMs);
        EXPECT_EQ(list.shownListHeight(), full);

        list.toggleButton()->accessiblePress();
        EXPECT_EQ(list.toggleButton()->title(), "SHOW FILES");
        // With motion the paths stay in view while the list closes over them. With reduced motion
        // there is no such stretch, so they are hidden at once.
        EXPECT_EQ(list.pathView()->isHidden(), reduced) << "shown until it has closed";
        expectEasedChange(list.openAmount(), 1, 0, KeptNewerList::kToggleMs);
        EXPECT_TRUE(list.pathView()->isHidden());
        EXPECT_EQ(list.shownListHeight(), 0);
    }

    // Half-way the list shows the eased share of its height.
    overrideReduceMotion(false);
    KeptNewerList list(summary, paths);
    list.setExpanded(true);
    // Sets the animation's clock by hand, so the half-way state does not depend on how fast the
    // test runs.
    list.openAmount().animation().setCurrentTime(KeptNewerList::kToggleMs / 2);
    const double middle = AnimatedValue::easeOut().valueForProgress(0.5);
    // The height follows the eased value and not the elapsed time. If the curve gave 0.75 at half
    // time and the full height were 40, the list would show 30.
    EXPECT_EQ(list.shownListHeight(), std::lround(middle * list.pathView()->maximumHeight()));
    // The override applies to the whole program; nullopt lifts it for the tests that follow.
    overrideReduceMotion(std::nullopt);
}

} // namespace
} // namespace quillo::test
