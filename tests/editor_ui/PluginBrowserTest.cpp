/*
 * Checks the plug-in browser at two levels. Plain tests call its static functions, which turn a
 * catalogue, a query, the stored favourites and the open makers into a list of rows, and compare
 * that list by row id. Widget tests then drive a real browser with keys, mouse clicks and
 * accessibility actions, and look at the highlight, the chosen entries and the dismiss signal.
 * Both kinds share one small catalogue in which two entries carry the same id, so some checks
 * compare entry names as well, because the id cannot tell those two apart.
 */
#include "editor/ui/PluginBrowser.h"

#include "design/components/M8DangerButton.h"
#include "design/components/M8SearchField.h"
#include "support/TestTree.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace quillo::test {

namespace {

using Entry = EffectCatalog::Entry;
using Row = PluginBrowser::Row;

Entry plugin(const char *name, const char *maker, const char *uri)
{
    // The fields are filled by position, so this order must follow the declaration of Entry; the
    // three numbers are zero in every entry made here.
    return Entry{name, maker, 0, 0, 0, uri};
}

// A catalogue in load order: by maker, then by name.
std::vector<Entry> catalogue()
{
    // Entries of one maker must stay neighbours, since the browser groups runs: split Bravo's two
    // and it would get two rows.
    return {plugin("Bit Crusher", "Acme", "urn:a:crush"),
            plugin("Échappé Delay", "Acme", "urn:a:delay"),
            plugin("Chorus", "Bravo", "urn:b:chorus"),
            plugin("Chorus Twin", "Bravo", "urn:b:chorus"), // the same id: the first wins
            plugin("Plate (Stereo)", "Côté Audio", "urn:c:plate")};
}

// A row id starts with the kind of row (heading, favorite, maker, hit), so comparing these lists
// checks kind, identity and order at once.
QStringList ids(const std::vector<Row> &rows)
{
    QStringList made;
    for (const Row &row : rows)
        made.append(row.id());
    return made;
}

TEST(PluginBrowserTest, BrowseModeListsFavouritesThenMakersWithOpenOnesExpanded)
{
    const std::vector<Entry> entries = catalogue();
    // Without favourites: no headings, one closed row per maker with its count.
    const std::vector<Row> plain = PluginBrowser::rows(entries, QStringLiteral(" \t"), {}, {});
    // The query is a space and a tab, which counts as no query: the result is the browse list and
    // not a search without hits.
    EXPECT_EQ(ids(plain), QStringList({"maker-Acme", "maker-Bravo", "maker-Côté Audio"}));
    // Bravo counts 2 although both its entries have the same id: the count is of entries, not of
    // distinct ids.
    EXPECT_EQ(plain[1].count, 2);
    EXPECT_FALSE(plain[1].open);

    // Favourites in stored order; an id not installed is skipped; Bravo open shows its entries
    // (favourites included) under it, without the maker's name.
    const QStringList favourites = {"urn:c:plate", "urn:gone", "urn:b:chorus"};
    const std::vector<Row> rows =
        PluginBrowser::rows(entries, QString(), favourites, {QStringLiteral("Bravo")});
    // Plate comes before Chorus because the stored order decides, although Côté Audio is last in
    // the catalogue. The favourites stay listed under their open maker too, so urn:b:chorus
    // appears three times.
    EXPECT_EQ(ids(rows),
              QStringList({"heading-FAVORITES", "favorite-urn:c:plate", "favorite-urn:b:chorus",
                           "heading-ALL", "maker-Acme", "maker-Bravo", "maker-urn:b:chorus",
                           "maker-urn:b:chorus", "maker-Côté Audio"}));
    // Two entries answer to urn:b:chorus, and the favourite row takes the first in catalogue
    // order.
    EXPECT_EQ(rows[2].entry.name, "Chorus");
    EXPECT_TRUE(rows[1].showsMaker);
    EXPECT_FALSE(rows[6].showsMaker);
    // Rows 6 and 7 have equal ids, so the name is what proves that the second entry is listed and
    // not the first one twice.
    EXPECT_EQ(rows[7].entry.name, "Chorus Twin");

    // Maker groups are runs of neighbours, compared exactly.
    const std::vector<Entry> runs = {plugin("A", "Acme", "urn:1"), plugin("B", "acme", "urn:2"),
                                     plugin("C", "Acme", "urn:3")};
    // Acme, acme, Acme makes three groups: case is not folded, and the third run is not merged
    // back into the first.
    EXPECT_EQ(PluginBrowser::makerGroups(runs).size(), 3u);
}

TEST(PluginBrowserTest, SearchListsHitsFavouritesFirstWithAccentsAndPunctuationIgnored)
{
    const std::vector<Entry> entries = catalogue();
    const QStringList favourites = {"urn:b:chorus"};
    struct Case {
        QString query;
        QStringList expected;
    };
    // The query "c" finds all five entries, which shows that a match may start inside a word and
    // may come from the maker: Échappé Delay has its c in the middle of both its name and Acme.
    const std::vector<Case> cases = {
        // Every word must match, in name or maker; case does not count.
        {QStringLiteral("  chorus bravo "), {"hit-urn:b:chorus", "hit-urn:b:chorus"}},
        {QStringLiteral("ACME"), {"hit-urn:a:crush", "hit-urn:a:delay"}},
        // Accented letters match themselves; punctuation is dropped from query and names.
        {QStringLiteral("échappé"), {"hit-urn:a:delay"}},
        {QStringLiteral("(stereo)"), {"hit-urn:c:plate"}},
        {QStringLiteral("côté plate"), {"hit-urn:c:plate"}},
        // The favourites (both entries of the shared id) come first among the hits.
        {QStringLiteral("c"),
         {"hit-urn:b:chorus", "hit-urn:b:chorus", "hit-urn:a:crush", "hit-urn:a:delay",
          "hit-urn:c:plate"}},
        {QStringLiteral("zzz"), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        const std::vector<Row> rows = PluginBrowser::rows(entries, c.query, favourites, {});
        EXPECT_EQ(ids(rows), c.expected);
        // Hits of different makers stand in one list without maker rows above them, so each has to
        // name its maker itself.
        for (const Row &row : rows)
            EXPECT_TRUE(row.showsMaker);
    }
    const std::vector<Row> favouriteFirst =
        PluginBrowser::rows(entries, QStringLiteral("c"), favourites, {});
    // The first two hits share an id, so the list of ids above would not notice if they changed
    // places.
    EXPECT_EQ(favouriteFirst[0].entry.name, "Chorus");
}

TEST(PluginBrowserTest, FavouritesAndHighlightSteps)
{
    struct Toggle {
        QString raw;
        QString id;
        QString expected;
    };
    // The stored form is one id per line. An id that is missing is appended at the end, and blank
    // lines are dropped on the way: "\n\nurn:a\n\n" with urn:x gives "urn:a\nurn:x". A list that
    // holds urn:x twice comes out with one, at the end.
    for (const Toggle &t : std::vector<Toggle>{
             {QString(), "urn:x", "urn:x"},
             {QStringLiteral("\n\nurn:a\n\n"), "urn:x", "urn:a\nurn:x"},
             {QStringLiteral("urn:a\nurn:x\nurn:b\nurn:x"), "urn:x", "urn:a\nurn:b\nurn:x"},
         }) {
        SCOPED_TRACE(t.raw.toStdString());
        EXPECT_EQ(PluginBrowser::toggledFavorite(t.raw, t.id), t.expected);
    }
    // Splitting only line breaks must not yield empty ids, which would count as favourites.
    EXPECT_TRUE(PluginBrowser::favorites(QStringLiteral("\n\n")).isEmpty());

    const std::vector<Row> rows = PluginBrowser::rows(catalogue(), QString(), {"urn:b:chorus"}, {});
    // heading, favourite, heading, three makers
    struct Step {
        std::optional<QString> from;
        int step;
        std::optional<QString> expected;
    };
    // Without a highlight, a step down starts at the first selectable row and a step up at the
    // last. Headings are jumped over (favourite to maker-Acme passes row 2), the ends do not wrap,
    // and a highlight that is no longer listed is treated like none.
    for (const Step &s : std::vector<Step>{
             {std::nullopt, 1, "favorite-urn:b:chorus"},
             {std::nullopt, -1, "maker-Côté Audio"},
             {QStringLiteral("favorite-urn:b:chorus"), -1, "favorite-urn:b:chorus"},
             {QStringLiteral("favorite-urn:b:chorus"), 1, "maker-Acme"},
             {QStringLiteral("maker-Côté Audio"), 1, "maker-Côté Audio"},
             {QStringLiteral("maker-urn:a:crush"), 1, "favorite-urn:b:chorus"}, // not listed
         }) {
        SCOPED_TRACE(s.from.value_or(QStringLiteral("none")).toStdString());
        EXPECT_EQ(PluginBrowser::movedHighlight(rows, s.from, s.step), s.expected);
    }
    EXPECT_EQ(PluginBrowser::firstSelectableID(rows), QStringLiteral("favorite-urn:b:chorus"));
    EXPECT_EQ(PluginBrowser::firstSelectableID({}), std::nullopt);
}

// Members are destroyed in reverse order, so the browser goes before the settings it refers to,
// and those go before the directory that holds their file.
class PluginBrowserWidgetTest : public testing::Test
{
protected:
    bool key(int qtKey)
    {
        // Keys go to the search field even when they are meant for the list, because the user
        // keeps typing there while moving the highlight.
        QTest::keyClick(browser.searchField()->input(), static_cast<Qt::Key>(qtKey));
        return true;
    }
    void type(const QString &text)
    {
        browser.searchField()->input()->setFocus();
        QTest::keyClicks(browser.searchField()->input(), text);
    }

    TestTree tree;
    QSettings defaults{tree.path(QStringLiteral("defaults.ini")), QSettings::IniFormat};
    PluginBrowser browser{defaults};
    std::vector<Entry> chosen;
    int removed = 0;
};

TEST_F(PluginBrowserWidgetTest, KeysActOnTheRowsShownAfterTheCatalogueArrives)
{
    browser.setOnSelect([this](const Entry &entry) { chosen.push_back(entry); });
    QSignalSpy dismissed(&browser, &PluginBrowser::dismissRequested);
    browser.show();
    // No catalogue has been set yet, so the browser says that it is reading; without a current
    // plug-in and a remove action it offers no removal.
    EXPECT_EQ(browser.emptyText(), PluginBrowser::kReading);
    EXPECT_FALSE(browser.offersRemove());
    EXPECT_FALSE(browser.removeButton()->isVisible());

    // Return while reading chooses nothing.
    type(QStringLiteral("chorus"));
    key(Qt::Key_Return);
    EXPECT_TRUE(chosen.empty());
    EXPECT_EQ(dismissed.count(), 0);

    // The catalogue arrives while the browser shows: the keys act on the new rows.
    browser.setCatalog(catalogue(), true);
    EXPECT_EQ(browser.emptyText(), QString());
    // The query typed before the catalogue came is still in force, so the rows are the two Chorus
    // hits and not the makers.
    ASSERT_EQ(browser.rows().size(), 2u);
    key(Qt::Key_Down);
    EXPECT_EQ(browser.highlighted(), QStringLiteral("hit-urn:b:chorus"));
    // This is the keypad's Enter, a different key code from the Return used above; choosing an
    // entry also asks for dismissal.
    key(Qt::Key_Enter);
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].name, "Chorus");
    EXPECT_EQ(dismissed.count(), 1);
}

TEST_F(PluginBrowserWidgetTest, TypingHighlightsTheFirstRowAndEscapeClearsThenDismisses)
{
    browser.setCatalog(catalogue(), true);
    browser.setOnSelect([this](const Entry &entry) { chosen.push_back(entry); });
    QSignalSpy dismissed(&browser, &PluginBrowser::dismissRequested);
    browser.show();
    EXPECT_EQ(browser.highlighted(), std::nullopt);

    type(QStringLiteral("zz"));
    EXPECT_EQ(browser.emptyText(), PluginBrowser::kNoMatch);
    EXPECT_EQ(browser.highlighted(), std::nullopt);
    // The first Escape only empties the query; the dismissal count is still 0 further down.
    key(Qt::Key_Escape);
    EXPECT_EQ(browser.query(), QString());
    EXPECT_EQ(browser.searchField()->text(), QString());
    // Back in browse mode the first maker is highlighted; Return opens it and Down enters it.
    EXPECT_EQ(browser.highlighted(), QStringLiteral("maker-Acme"));
    key(Qt::Key_Return);
    EXPECT_TRUE(browser.expanded().contains(QStringLiteral("Acme")));
    // Acme is open now, so the two steps pass Bit Crusher and land on the delay.
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    EXPECT_EQ(browser.highlighted(), QStringLiteral("maker-urn:a:delay"));
    // Two steps lead back to Acme, and the third has to stay there because it is the first row.
    key(Qt::Key_Up);
    key(Qt::Key_Up);
    key(Qt::Key_Up);
    EXPECT_EQ(browser.highlighted(), QStringLiteral("maker-Acme"));
    EXPECT_TRUE(chosen.empty());
    EXPECT_EQ(dismissed.count(), 0);
    key(Qt::Key_Escape);
    EXPECT_EQ(dismissed.count(), 1);
}

// The element of `role` named `name` under `element`, or null.
QAccessibleInterface *findElement(QAccessibleInterface *element, QAccessible::Role role,
                                  const QString &name)
{
    if (!element)
        return nullptr;
    // Depth first, and the name must be equal as a whole; a null child is caught by the check
    // above in the recursive call.
    if (element->role() == role && element->text(QAccessible::Name) == name)
        return element;
    for (int i = 0; i < element->childCount(); ++i)
        if (QAccessibleInterface *found = findElement(element->child(i), role, name))
            return found;
    return nullptr;
}

TEST_F(PluginBrowserWidgetTest, AScreenReaderReadsTheRowsAndPressesThemAsClicks)
{
    browser.setCatalog(catalogue(), true);
    browser.setOnSelect([this](const Entry &entry) { chosen.push_back(entry); });
    browser.show();
    QAccessibleInterface *list = findElement(QAccessible::queryAccessibleInterface(&browser),
                                             QAccessible::List, QStringLiteral("Plugins"));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->childCount(), static_cast<int>(browser.rows().size()));
    QAccessibleInterface *acme =
        findElement(list, QAccessible::ListItem, QStringLiteral("Acme, 2 plugins, closed"));
    ASSERT_TRUE(acme);
    acme->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(browser.expanded().contains(QStringLiteral("Acme")));
    // This element can be looked up only now: its row did not exist until the press opened Acme.
    QAccessibleInterface *crusher =
        findElement(list, QAccessible::ListItem, QStringLiteral("Bit Crusher"));
    ASSERT_TRUE(crusher);
    crusher->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].name, "Bit Crusher");
}

TEST_F(PluginBrowserWidgetTest, TheStarStoresAFavouriteAndRemoveRunsItsAction)
{
    browser.setCatalog(catalogue(), true);
    browser.setCurrent(QStringLiteral("urn:a:delay"));
    browser.setOnSelect([this](const Entry &entry) { chosen.push_back(entry); });
    browser.setOnRemove([this] { ++removed; });
    QSignalSpy dismissed(&browser, &PluginBrowser::dismissRequested);
    browser.show();
    ASSERT_TRUE(browser.removeButton()->isVisible());

    browser.toggleMaker(QStringLiteral("Acme"));
    // Row 0 is the maker; row 2 the delay. A click on its star marks it and chooses nothing.
    const QRect delay = browser.rowRect(2);
    // The star's point is 22 pixels from the row's left edge. The hit test on the next line
    // confirms it, so a changed layout fails there and not as a puzzling click on the name.
    const QPoint star(delay.left() + 4 + 8 + 10, delay.center().y());
    ASSERT_TRUE(browser.hitAt(star).star);
    QTest::mouseClick(browser.list(), Qt::LeftButton, {}, star);
    EXPECT_EQ(defaults.value(PluginBrowser::kFavoritesKey).toString(), "urn:a:delay");
    EXPECT_TRUE(chosen.empty());
    EXPECT_EQ(browser.rows().front().id(), QStringLiteral("heading-FAVORITES"));

    // A click on the name chooses it.
    const int crush = 4; // FAVORITES, delay, ALL, Acme, crush
    // The new favourite put three rows on top, moving Bit Crusher from row 1 to row 4; row
    // positions taken before the click are out of date.
    ASSERT_EQ(browser.rows()[crush].id(), QStringLiteral("maker-urn:a:crush"));
    QTest::mouseClick(browser.list(), Qt::LeftButton, {}, browser.rowRect(crush).center());
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].name, "Bit Crusher");

    QTest::mouseClick(browser.removeButton(), Qt::LeftButton);
    EXPECT_EQ(removed, 1);
    // One dismissal comes from choosing Bit Crusher and one from the remove button; the click on
    // the star added none.
    EXPECT_EQ(dismissed.count(), 2);
}

TEST(PluginBrowserEmptyTextTest, ReadingNoneInstalledAndNoMatchAreTold)
{
    // With the first flag true, the second decides between still reading and nothing installed.
    // The text ends in the single ellipsis character, not in three dots.
    EXPECT_EQ(PluginBrowser::emptyText(true, false), QStringLiteral("READING PLUGINS\u2026"));
    EXPECT_EQ(PluginBrowser::emptyText(true, true), QStringLiteral("NO LV2 EFFECTS INSTALLED"));
    EXPECT_EQ(PluginBrowser::emptyText(false, true), QStringLiteral("NO PLUGIN MATCHES"));
}

} // namespace

} // namespace quillo::test
