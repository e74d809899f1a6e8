/*
 * Checks how a table of components, set against a folder of licence and source files, becomes
 * entries with URLs and missing names, and how the sheet turns those entries into cards, buttons
 * and a licence reader. The fixture writes part of the files that a four-row table names, so the
 * rows differ in what is present. Tests pick entries and cards by row number, so the row order
 * matters. One test takes the program's own table and folder instead. Where a pressed button would
 * lead out to the desktop, a recording function stands in for it or the desktop is left without a
 * file manager.
 */
#include "app/ThirdPartyNotices.h"

#include "app/OpenSourceNoticesSheet.h"
#include "design/Theme.h"
#include "design/components/M8AccentButton.h"
#include "design/components/M8GhostButton.h"
#include "support/AnnouncedLines.h"
#include "support/NoFileManager.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <iostream>

namespace quillo {
namespace {

using test::TestTree;
using ThirdPartyNotices::Component;
using ThirdPartyNotices::Entry;

// With the files that SetUp writes, row 0 has licence and source, row 1 a licence and no source
// named, row 2 a source whose licence is absent, and row 3 neither. Paths are relative to the
// folder. An empty source means that the component names none, which is not the same as naming one
// that is absent.
const QList<Component> kTable = {
    {"with source",
     "GPL",
     "A note.",
     "a/COPYING",
     {"a/NOTICE.txt", "a/build.sh"},
     "a/a-1.0.tar.gz"},
    {"licence only", "MIT", std::nullopt, "b/LICENSE", {}, std::nullopt},
    {"source only", "BSD", std::nullopt, "c/LICENSE", {}, "c/c.tar.gz"},
    {"nothing", "ISC", std::nullopt, "d/LICENSE", {}, "d/d.tar.gz"},
};

class NoticesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Of the nine files that kTable names, a/build.sh, c/LICENSE, d/LICENSE and d/d.tar.gz are
        // not written. The missing names expected below are exactly these, so a file added here
        // changes them.
        for (const char *file :
             {"a/COPYING", "a/NOTICE.txt", "a/a-1.0.tar.gz", "b/LICENSE", "c/c.tar.gz"})
            tree.writeFile(QStringLiteral("ThirdParty/") + QString::fromLatin1(file), "text");
        root = tree.path(QStringLiteral("ThirdParty"));
    }

    // Gives the titles in the order in which findChildren meets the buttons, so comparing the list
    // checks their order as well as their presence.
    static QStringList buttonTitles(QWidget *card)
    {
        QStringList titles;
        for (const M8GhostButton *button : card->findChildren<M8GhostButton *>())
            titles += button->title();
        return titles;
    }

    // Finds the label by its object name. A card without such a label gives an empty string, so
    // the tests treat an absent label and an empty one alike.
    static QString labelText(QWidget *card, const char *name)
    {
        const auto *label = card->findChild<QLabel *>(QString::fromLatin1(name));
        return label ? label->text() : QString();
    }

    TestTree tree;
    QString root;
};

TEST_F(NoticesTest, EntriesResolvePresentFilesAndListMissingOnesInOrder)
{
    const QList<Entry> entries = ThirdPartyNotices::entries(kTable, root);
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries[0].licenseURL, QUrl::fromLocalFile(root + "/a/COPYING"));
    EXPECT_EQ(entries[0].sourceURL, QUrl::fromLocalFile(root + "/a/a-1.0.tar.gz"));
    EXPECT_EQ(entries[0].missing, QStringList{"a/build.sh"});
    EXPECT_TRUE(entries[1].missing.isEmpty()); // no source named: none missing
    EXPECT_FALSE(entries[1].sourceURL);
    EXPECT_FALSE(entries[2].licenseURL);
    EXPECT_EQ(entries[2].missing, QStringList{"c/LICENSE"});
    // The licence comes before the source here, and the order is part of the comparison.
    EXPECT_EQ(entries[3].missing, (QStringList{"d/LICENSE", "d/d.tar.gz"}));

    // No folder: every file missing, no URLs.
    for (const Entry &entry : ThirdPartyNotices::entries(kTable, std::nullopt)) {
        EXPECT_FALSE(entry.licenseURL);
        EXPECT_FALSE(entry.sourceURL);
        // With no folder the missing list must equal the component's full file list, order
        // included.
        EXPECT_EQ(entry.missing, entry.component.files());
    }
}

TEST_F(NoticesTest, TheBuildCopiesEveryLicenceOfTheTable)
{
    // This is the folder of the build itself, not the fixture's tree, so the test depends on the
    // ThirdParty files having been copied there.
    const auto folder = ThirdPartyNotices::folder();
    ASSERT_TRUE(folder) << "no ThirdParty folder in the build tree";
    const QList<Component> table = ThirdPartyNotices::components();
    QStringList names;
    for (const Component &c : table)
        names += c.name.section(u' ', 0, 0);
    // Names are cut at their first space, as "with source" would become "with". The list fixes
    // number and order too, so adding, removing or moving a component in the table needs the same
    // change here.
    EXPECT_EQ(
        names,
        (QStringList{
            "Qt",           "libzip", "zlib",         "libopenmpt", "libxmp",
            "libsidplayfp", "Lhasa",  "ancient",      "libsndfile", "RtAudio",
            "ALSA",         "RtMidi", "libxkbcommon", "libxcb",     "libsamplerate",
            "FFTW",         "lilv",   "suil",         "libudev",    "libmount",
            "ICU",          "rsync",  "JetBrains",    "Inter",      "sound-theme-freedesktop"}));
    for (const Entry &entry : ThirdPartyNotices::entries(table, folder)) {
        SCOPED_TRACE(entry.component.name.toStdString());
        EXPECT_TRUE(entry.missing.isEmpty());
        // Fatal, because the URL is dereferenced a few lines below.
        ASSERT_TRUE(entry.licenseURL);
        EXPECT_FALSE(entry.component.sourceFile);
        // licenseText reports a failure as this sentence rather than by an error value, so a file
        // that exists but cannot be shown is caught only by comparing the text.
        EXPECT_NE(OpenSourceNoticesSheet::licenseText(*entry.licenseURL),
                  QStringLiteral("The license file could not be read."));
    }
}

TEST_F(NoticesTest, CardsOfferTheButtonsTheirFilesAllow)
{
    OpenSourceNoticesSheet sheet(root, kTable);
    const QList<QWidget *> cards = sheet.cards();
    // Stops the test before the loop indexes cards that are not there.
    ASSERT_EQ(cards.size(), 4);
    struct Case {
        QStringList buttons;
        QString missing;
    };
    // One case for each row of kTable. "Show in Folder" stands in for "Show Source" where the
    // licence is present and no source is. The missing line drops the directories, so a/build.sh
    // reads as build.sh.
    const Case cases[] = {
        {{"View License", "Show Source"}, "Missing from this build: build.sh"},
        {{"View License", "Show in Folder"}, {}},
        {{"Show Source"}, "Missing from this build: LICENSE"},
        {{}, "Missing from this build: LICENSE, d.tar.gz"},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(buttonTitles(cards[i]), cases[i].buttons);
        EXPECT_EQ(labelText(cards[i], "missing"), cases[i].missing);
    }
    EXPECT_EQ(labelText(cards[0], "note"), QStringLiteral("A note."));
    EXPECT_TRUE(labelText(cards[1], "note").isEmpty());

    // "Show in Folder" reveals the licence file, "Show Source" the source.
    QStringList revealed;
    // Records the path instead of opening anything. The callback passed as second argument is
    // ignored.
    sheet.reveal = [&](const QString &path, const std::function<void()> &) { revealed += path; };
    for (QWidget *card : {cards[1], cards[2]}) {
        const QList<M8GhostButton *> buttons = card->findChildren<M8GhostButton *>();
        // The last button is "Show in Folder" on card 1, after "View License", and the sole "Show
        // Source" on card 2. Emitting the signal directly works although the sheet is not shown.
        Q_EMIT buttons.last()->clicked();
    }
    EXPECT_EQ(revealed, (QStringList{root + "/b/LICENSE", root + "/c/c.tar.gz"}));
}

// With no file manager on the session bus and no opener on PATH, "Show in Folder" says so under
// the list, told as it appears, once for each press, while the focus stays on the button.
TEST_F(NoticesTest, AShowInFolderNothingCouldOpenIsToldOncePerPress)
{
    const test::NoFileManager none;
    if (!none.available()) {
        std::cout << "No message bus for the test: " << none.whyNot().toStdString() << '\n';
        // Without a message bus the lack of a file manager cannot be staged, so the test is
        // skipped rather than failed.
        GTEST_SKIP() << none.whyNot().toStdString();
    }
    OpenSourceNoticesSheet sheet(root, kTable);
    sheet.show();
    // A widget gets keyboard focus only in an active window, and the key presses and the hasFocus
    // check below rely on it.
    QApplication::setActiveWindow(&sheet);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet, test::kEventWaitMs));
    M8GhostButton *show = sheet.cards()[1]->findChildren<M8GhostButton *>().last();
    ASSERT_EQ(show->title(), QStringLiteral("Show in Folder"));
    show->setFocus();
    const QString failure = "No file manager could open " + root + "/b/LICENSE.";
    test::AnnouncedLines told;
    for (int press = 0; press < 2; ++press) {
        SCOPED_TRACE(press);
        QTest::keyClick(show, Qt::Key_Space);
        ASSERT_TRUE(test::waitUntil([&] { return !sheet.revealFailureText().isEmpty(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(sheet.revealFailureText(), failure);
        // One line per pass: a message announced twice, or one still held from the first press,
        // would make this list longer.
        EXPECT_EQ(told.take(), QStringList{failure});
        EXPECT_TRUE(show->hasFocus());
    }
}

// At the largest text a card too narrow for its heading and buttons side by side puts the
// buttons below its text.
TEST_F(NoticesTest, AtTheSmallestSizeEveryButtonKeepsItsWholeTitle)
{
    // Both files exist, so the added card has two buttons beside the longest licence text of the
    // table, which makes it the hard case for the width.
    tree.writeFile(QStringLiteral("ThirdParty/e/COPYING"), "text");
    tree.writeFile(QStringLiteral("ThirdParty/e/e.tar.gz"), "text");
    QList<Component> table = kTable;
    table.append({"sound-theme-freedesktop",
                  "GPL-2+, CC BY-SA 3.0, CC BY 3.0",
                  "The completion and failure sounds.",
                  "e/COPYING",
                  {},
                  "e/e.tar.gz"});
    for (const auto scale : {M8Theme::TypeScale::md, M8Theme::TypeScale::xl}) {
        SCOPED_TRACE(int(scale));
        // The theme is shared by the whole process and is set before the sheet is built, so that
        // the sheet is laid out at this scale from the start.
        Theme::current().install(std::nullopt, M8Theme::Accent::amber, M8Theme::TypeMode::mono,
                                 scale);
        OpenSourceNoticesSheet sheet(root, table);
        sheet.resize(sheet.minimumSize());
        sheet.show();
        // Lets the pending show and layout events run, since the positions and widths read below
        // are settled only then.
        QCoreApplication::processEvents();
        for (QWidget *card : sheet.cards()) {
            // The list's scroll area shows the card whole.
            const QWidget *viewport = card->parentWidget()->parentWidget();
            // mapTo needs an ancestor of the card: its parent is the list's content and the parent
            // of that is the viewport. A right edge beyond the viewport's width would mean a card
            // cut off at the side.
            EXPECT_LE(card->mapTo(viewport, QPoint()).x() + card->width(), viewport->width());
            for (const M8GhostButton *button : card->findChildren<M8GhostButton *>()) {
                SCOPED_TRACE(button->title().toStdString());
                // A button narrower than its size hint has no room for its whole title.
                EXPECT_GE(button->width(), button->sizeHint().width());
                EXPECT_TRUE(card->rect().contains(QRect(button->pos(), button->size())));
            }
        }
    }
    // Puts the scale back to md, or later tests in the same process would run at xl.
    Theme::current().install(std::nullopt, M8Theme::Accent::amber, M8Theme::TypeMode::mono,
                             M8Theme::TypeScale::md);
}

TEST_F(NoticesTest, WithoutAFolderEveryCardNamesItsFilesAndHasNoButtons)
{
    OpenSourceNoticesSheet sheet(std::nullopt, kTable);
    for (QWidget *card : sheet.cards()) {
        EXPECT_TRUE(buttonTitles(card).isEmpty());
        EXPECT_TRUE(
            labelText(card, "missing").startsWith(QStringLiteral("Missing from this build: ")));
    }
    // Row 0 names four files, listed as licence, other files, then source. Even those that the
    // fixture did write are missing here, because the sheet was given no folder.
    EXPECT_EQ(
        labelText(sheet.cards()[0], "missing"),
        QStringLiteral("Missing from this build: COPYING, NOTICE.txt, build.sh, a-1.0.tar.gz"));
}

TEST_F(NoticesTest, TheReaderShowsTheLicenceAndGoesBackToTheList)
{
    tree.writeFile(QStringLiteral("ThirdParty/a/COPYING"), "GNU GENERAL PUBLIC LICENSE\n");
    // In UTF-8 the byte C3 opens a two-byte sequence, and 28, a plain bracket, cannot continue it.
    // The file exists, so its card still offers "View License", but its text cannot be decoded.
    tree.writeFile(QStringLiteral("ThirdParty/b/LICENSE"), QByteArray("bad \xC3\x28 bytes"));
    OpenSourceNoticesSheet sheet(root, kTable);
    EXPECT_FALSE(sheet.backButtonShown());
    EXPECT_EQ(sheet.headerTitle(), QStringLiteral("OPEN SOURCE & LICENSES"));

    Q_EMIT sheet.cards()[0]->findChildren<M8GhostButton *>().first()->clicked();
    ASSERT_TRUE(sheet.reading());
    EXPECT_EQ(sheet.headerTitle(), QStringLiteral("with source \u00B7 LICENSE"));
    EXPECT_TRUE(sheet.backButtonShown());
    EXPECT_EQ(sheet.reader()->toPlainText(), QStringLiteral("GNU GENERAL PUBLIC LICENSE\n"));

    sheet.showList();
    EXPECT_FALSE(sheet.reading());
    EXPECT_FALSE(sheet.backButtonShown());
    Q_EMIT sheet.cards()[1]->findChildren<M8GhostButton *>().first()->clicked();
    // The undecodable file gives the message in the reader, not a partial text or the licence read
    // before it.
    EXPECT_EQ(sheet.reader()->toPlainText(), QStringLiteral("The license file could not be read."));

    // Escape closes the sheet while reading.
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    // The reader is still open on the second licence here. Escape rejects the dialog instead of
    // going back to the list.
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(sheet.result(), QDialog::Rejected);
}

// The sheet opens on its first control; Tab goes through the controls in reading order, each
// named so that a listener can tell the cards' buttons apart, and never stops on the list itself.
TEST_F(NoticesTest, OpensOnItsFirstControlAndTabsThroughNamedControls)
{
    OpenSourceNoticesSheet sheet(root, kTable);
    // Gives the sheet a licence page, whose button then comes last in the tab order.
    sheet.setLicensePage(QStringLiteral("https://example.org/licenses"));
    sheet.show();
    QApplication::setActiveWindow(&sheet);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet, test::kEventWaitMs));
    QWidget *first = QApplication::focusWidget();
    ASSERT_NE(first, nullptr);

    const auto name = [](QWidget *widget) {
        return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
    };
    QStringList names;
    QWidget *focused = first;
    // Ends when Tab comes round to the first control. The limit of 20 keeps a chain that never
    // returns there from looping for ever; the comparison below then fails.
    do {
        names += name(focused);
        QTest::keyClick(focused, Qt::Key_Tab);
        focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
    } while (focused != first && names.size() < 20);
    // The fourth card has no buttons and so adds no stop. "View License" occurs twice, and only
    // the component's name after the comma tells the two apart.
    EXPECT_EQ(names, (QStringList{"Done", "View License, with source", "Show Source, with source",
                                  "View License, licence only", "Show in Folder, licence only",
                                  "Show Source, source only", "example.org/licenses"}));

    Q_EMIT sheet.cards()[0]->findChildren<M8GhostButton *>().first()->clicked();
    EXPECT_EQ(name(sheet.reader()), QStringLiteral("with source License"));
}

TEST_F(NoticesTest, TheLicencePageButtonShowsTheAddressWithoutItsScheme)
{
    OpenSourceNoticesSheet sheet(root, kTable);
    QList<QUrl> opened;
    // Takes the place of the browser and reports success by returning true.
    sheet.openUrl = [&](const QUrl &url) {
        opened += url;
        return true;
    };
    sheet.setLicensePage({});
    // isHidden tells whether the button itself was hidden. isVisible would be false in both cases,
    // because the sheet is not shown.
    EXPECT_TRUE(sheet.licensePageButton()->isHidden());
    sheet.setLicensePage(QStringLiteral("https://example.org/quillo/licenses"));
    EXPECT_FALSE(sheet.licensePageButton()->isHidden());
    EXPECT_EQ(sheet.licensePageButton()->title(), QStringLiteral("example.org/quillo/licenses"));
    Q_EMIT sheet.licensePageButton()->clicked();
    // Only the title is shortened; the opened address keeps its scheme.
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org/quillo/licenses"))});
}

} // namespace
} // namespace quillo
