/*
 * Fills one item model with rows of fixed text and shows it in four panes, two colour schemes by
 * two widths. row() turns plain arguments into an item whose data sits under the roles of
 * BrowseFileRowDelegate, so no files or browse session are needed. For each pane one
 * BrowseListLayout is worked out from the theme's typography and the width, and both the column
 * headers and the delegate get it. The theme must therefore be installed before the metrics are
 * taken.
 */
#include "browse/ui/BrowseFileRowDelegate.h"
#include "browse/ui/BrowseListLayout.h"
#include "design/Theme.h"

#include <QListView>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "Shots.h"
#include <gtest/gtest.h>

// The browse list's rows on their own, dark and light, wide and narrow, into $QUILLO_SHOTS_DIR
// as browse-rows-*.png.
namespace quillo {
namespace {

using Case = BrowseFileKind::Case;

// The item is returned without an owner; appendRow hands it to the model, which deletes it.
QStandardItem *row(const QString &name, bool isDirectory, const QString &size,
                   const QString &modified, bool selected = false, bool audition = false,
                   bool playing = false, const std::optional<BrowseBadge> &badge = std::nullopt)
{
    auto *item = new QStandardItem(name);
    // The kind is worked out from the name and the directory flag alone, so a row's name decides
    // how it is classed.
    item->setData(QVariant::fromValue(BrowseFileKind::fromFileName(name, isDirectory)),
                  BrowseFileRowDelegate::KindRole);
    item->setData(size, BrowseFileRowDelegate::SizeTextRole);
    item->setData(modified, BrowseFileRowDelegate::ModifiedTextRole);
    item->setData(selected, BrowseFileRowDelegate::SelectedRole);
    item->setData(audition, BrowseFileRowDelegate::HasAuditionRole);
    item->setData(playing, BrowseFileRowDelegate::AuditionPlayingRole);
    // Without a badge the role stays unset, so reading it gives an invalid QVariant rather than an
    // empty badge.
    if (badge)
        item->setData(QVariant::fromValue(*badge), BrowseFileRowDelegate::BadgeRole);
    return item;
}

TEST(BrowseRowsScreenshots, EveryKindOfRow)
{
    QStandardItemModel model;
    const QDateTime now = QDateTime::currentDateTime();
    model.appendRow(row("..", true, "", ""));
    model.appendRow(row("Samples", true, "12 items", "2026-03-14"));
    // A name too long for its column, together with a size that is only an ellipsis.
    model.appendRow(
        row("Drum Kit Very Long Folder Name For The Middle Cut", true, "…", "2026-03-14"));
    // The fullest row: selected, with an audition that is playing, and a badge that has a long and
    // a short wording.
    model.appendRow(
        row("Kick 01.wav", false, "176.4 kB", "today 09:05", true, true, true,
            BrowseBadge::make({"USED IN 2 SONGS, 1 INSTRUMENT", "USED"}, M8Tone::accent)));
    model.appendRow(row("Snare.wav", false, "96.0 kB", "yesterday", false, true, false,
                        BrowseBadge::make({"UNUSED"}, M8Tone::warn)));
    // Selected but without an audition, so the selection can be seen apart from the playing state
    // above.
    model.appendRow(row("Song.m8s", false, "48.2 kB", "2026-02-01", true));
    model.appendRow(row("Lead.m8i", false, "1.2 kB", "2026-02-01", false, false, false,
                        BrowseBadge::nameAndDate(QString("Studio Backup"), "", now, now)));
    model.appendRow(row("Night.m8t", false, "512 bytes", "2025-11-30"));
    model.appendRow(row("Dorian.m8n", false, "256 bytes", "2025-11-30"));
    model.appendRow(row("tune.sid", false, "4.1 kB", "2025-10-02"));
    // Here the telling part of the name comes before the dot. With the unfamiliar ending "m8x" and
    // the dotless "README" below, it covers names that a plain look at known extensions wouldn't
    // settle.
    model.appendRow(row("mod.ambient", false, "88.0 kB", "2025-10-02"));
    model.appendRow(row("disk.adf", false, "901.1 kB", "2025-10-02"));
    model.appendRow(row("future.m8x", false, "2.0 kB", "2025-10-02"));
    model.appendRow(row("README", false, "1.0 kB", "2025-10-02"));

    for (const auto scheme : {M8Theme::ColorScheme::dark, M8Theme::ColorScheme::light}) {
        Theme::current().install(scheme, M8Theme::Accent::cyan, M8Theme::TypeMode::mono,
                                 M8Theme::TypeScale::md);
        // Taken inside the scheme loop, after the install, because the metrics follow the
        // typography of the current theme.
        const BrowseListMetrics metrics =
            BrowseListMetrics::forTypography(Theme::current().m8Typography()).metrics;
        for (const int width : {900, 520}) {
            QWidget pane;
            pane.setAutoFillBackground(true);
            QPalette colours = pane.palette();
            // Two roles are needed: the pane fills itself with Window, while the list view's
            // viewport is painted with Base. With only one set, part of the picture would keep the
            // default colour.
            colours.setColor(QPalette::Window, Theme::current().m8Palette().bg0);
            colours.setColor(QPalette::Base, Theme::current().m8Palette().bg0);
            pane.setPalette(colours);
            auto *column = new QVBoxLayout(&pane);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(0);
            // Headers and rows share this one value; if they were given different ones, the column
            // titles would no longer stand over their columns.
            const BrowseListLayout list{metrics, double(width), metrics.fitColumns(width)};
            auto *headers = new BrowseColumnHeaders(QStringLiteral("Modified"));
            headers->setList(list);
            column->addWidget(headers);
            auto *view = new QListView;
            view->setFrameShape(QFrame::NoFrame);
            view->setPalette(colours);
            auto *delegate = new BrowseFileRowDelegate(view);
            delegate->setListLayout(list);
            // The view doesn't take ownership of the model, which lives on the test's stack and
            // outlasts every pane, so all four pictures show the same rows.
            view->setModel(&model);
            column->addWidget(view);
            // The width has to equal the one the layout was computed for, since the columns were
            // fitted to it.
            pane.resize(width, 560);
            pane.show();
            // Scheme and width make the name unique, for example "browse-rows-dark-900".
            test::saveShot(&pane, QStringLiteral("browse-rows-%1-%2")
                                      .arg(scheme == M8Theme::ColorScheme::dark ? "dark" : "light")
                                      .arg(width));
        }
    }
}

} // namespace
} // namespace quillo
