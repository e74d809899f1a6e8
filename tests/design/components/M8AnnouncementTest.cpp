/*
 * Checks when an announcement line speaks to assistive technology and when it stays silent. Each
 * case starts from a shown window whose line has already told its outcome once, then acts on the
 * window, page or line and compares what was told after that. The outcome key ties the cases
 * together: it, more than the words or the widget, decides whether something is news.
 */
#include "design/components/M8Announcement.h"

#include "design/Theme.h"
#include "design/ThemeFixture.h"
#include "design/components/LineText.h"
#include "support/AnnouncedLines.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>

namespace quillo {
namespace {

class M8AnnouncementTest : public test::ThemeFixture
{
};

// An outcome is told as it first shows and again only as news: shown anew by itself (the same
// words for a new outcome too) or with another text. Its page or window shown again (a window
// opened again), or its screen made anew for the same outcome (a tab come back to), tells
// nothing.
TEST_F(M8AnnouncementTest, AnOutcomeIsToldOnceAcrossItsPageOrWindowShownAgain)
{
    using Line = M8AnnouncedLine<LineText>;
    // `told` lists just what the action adds; the first telling is checked before it runs.
    struct Case {
        const char *name;
        std::function<void(QWidget &window, QWidget &page, Line &line)> act;
        QStringList told;
    };
    const auto style =
        LineText::Style{[] { return QFont(); }, [] { return Theme::current().m8Palette().ink0; }};
    // Another announcement on the page for the outcome `key` with `text`.
    const auto another = [&](QWidget &page, const QString &key, const QString &text) {
        // The key is set before the text, so the text is judged under its own outcome from the
        // start. The page's layout takes ownership of the line.
        auto *other = new Line(new LineText({}, style));
        other->setOutcomeKey(key);
        other->showText(text);
        page.layout()->addWidget(other);
    };
    const auto again = [](QWidget &widget) {
        widget.hide();
        widget.show();
    };
    const Case cases[] = {
        {"its page shown again",
         [&](QWidget &, QWidget &page, Line &) {
             again(page);
             again(page);
         },
         {}},
        {"its window shown again", [&](QWidget &window, QWidget &, Line &) { again(window); }, {}},
        {"a new outcome with the same words",
         [&](QWidget &, QWidget &page, Line &line) {
             // The words end up the same as before, so the new key alone makes this news.
             again(page);
             line.showText(std::nullopt);
             line.setOutcomeKey(QUuid::createUuid().toString());
             line.showText(QStringLiteral("Export failed"));
         },
         {"Export failed"}},
        {"the same outcome shown anew by itself",
         [&](QWidget &, QWidget &, Line &line) {
             // Clearing and showing the text under an unchanged key is no news.
             line.showText(std::nullopt);
             line.showText(QStringLiteral("Export failed"));
         },
         {}},
        {"a new outcome while its page is away",
         [&](QWidget &, QWidget &page, Line &line) {
             // Key and text change while the page is hidden. The outcome is told once when the
             // page returns, and the second hide and show adds nothing.
             page.hide();
             line.setOutcomeKey(QUuid::createUuid().toString());
             line.showText(QStringLiteral("Export complete!"));
             page.show();
             again(page);
         },
         {"Export complete!"}},
        {"the same text given again",
         [&](QWidget &, QWidget &page, Line &line) {
             line.showText(QStringLiteral("Export failed"));
             again(page);
         },
         {}},
        {"made anew for its outcome",
         [&](QWidget &, QWidget &page, Line &line) {
             // The first line is still there, and the second one shares its key, so the two count
             // as one outcome.
             another(page, line.outcomeKey(), QStringLiteral("Export failed"));
         },
         {}},
        {"made anew for its outcome once it is gone",
         [&](QWidget &, QWidget &page, Line &line) {
             // The key is copied out first because the line is gone after the delete. That a new
             // line stays silent shows the telling is remembered beyond the widget's life.
             const QString key = line.outcomeKey();
             delete &line;
             another(page, key, QStringLiteral("Export failed"));
         },
         {}},
        {"made anew for another outcome with its words",
         [&](QWidget &, QWidget &page, Line &) {
             // Same words on the same page, but another key, so it is told.
             another(page, QUuid::createUuid().toString(), QStringLiteral("Export failed"));
         },
         {"Export failed"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        auto *page = new QWidget;
        column->addWidget(page);
        auto *line = new Line(new LineText({}, style));
        (new QVBoxLayout(page))->addWidget(line);
        // Key and text are in place before the window is shown, so the first telling comes with
        // the show.
        line->setOutcomeKey(QUuid::createUuid().toString());
        line->showText(QStringLiteral("Export failed"));
        // Must exist before the window is shown, or the first telling would be missed. Taking the
        // lines also empties the record, so the second take holds just what the action caused.
        test::AnnouncedLines told;
        window.show();
        EXPECT_EQ(told.take(), QStringList{"Export failed"});
        // The action may delete the line, so it must not be used after this call.
        c.act(window, *page, *line);
        // Lets queued work run first, so that an empty list means nothing was told and not that it
        // was still pending.
        QCoreApplication::processEvents();
        EXPECT_EQ(told.take(), c.told);
    }
}

} // namespace
} // namespace quillo
