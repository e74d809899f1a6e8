/*
 * Turns one hand-made key into sidebar entries and has the row delegate paint them straight into
 * an image, with no view, model or window. The key stays the same throughout, while scheme and
 * width change around it, which gives four pictures. Row heights are added up first to size the
 * image, then the rows are painted at a running offset.
 */
#include "browse/BrowseSidebarRows.h"
#include "browse/ui/BrowseSidebarRow.h"
#include "design/Theme.h"

#include <QImage>
#include <QPainter>

#include "Shots.h"
#include <gtest/gtest.h>

// The browse sidebar's rows painted from a key, wide and compact, dark and light, into
// $QUILLO_SHOTS_DIR as sidebar-*.png.
namespace quillo {
namespace {

// Fills the key so that a single picture shows rows in contrasting states: labelled and unlabelled
// sets, an open and a closed one, a version with pending edits, and folders found and not found.
BrowseSidebarKey galleryKey()
{
    BrowseSidebarKey key;
    BackupSet live;
    live.folderName = QStringLiteral("M8 Live_6BFF-9663");
    live.id = QStringLiteral("/b/") + live.folderName;
    // The flag is worked out before the append, so it is true for the first folder, the newest,
    // and false for the two after it.
    for (const char *folder :
         {"backup-2026-01-02-030405", "backup-2025-12-20-184500", "backup-2025-12-01-090000"})
        live.versions.append(BackupVersion(live.id + QLatin1Char('/') + QLatin1String(folder),
                                           live.versions.isEmpty()));
    BackupSet other;
    other.folderName = QStringLiteral("CAMERA_1234-ABCD");
    other.id = QStringLiteral("/b/") + other.folderName;
    other.versions.append(
        BackupVersion(other.id + QStringLiteral("/backup-2025-11-11-111111"), true));
    // Sets, labels and busy flags are matched by position: the second set has no label, and
    // neither set is busy.
    key.sets = {live, other};
    key.labels = {QStringLiteral("Live card"), std::nullopt};
    key.busySets = {false, false};
    key.openSetIDs = {live.id};
    key.otherCardSetNames = {other.folderName};
    // The selected version is the middle one, and the two pending edits sit on it too, so the
    // set's count of 2 agrees with its version's.
    key.selectedVersionID = live.versions[1].id();
    key.pendingEditCounts = {{live.folderName, 2}};
    key.pendingEditPerVersion = {{live.folderName, {{live.versions[1].folderName, 2}}}};
    key.pendingFilesPerVersion = {
        {live.folderName,
         {{live.versions[1].folderName, {QStringLiteral("TRIM /Samples/kick.wav")}}}}};
    const MacFolder kicks{QUuid::createUuid(), QStringLiteral("/home/me/Samples/Kicks"),
                          std::nullopt};
    const MacFolder gone{QUuid::createUuid(), QStringLiteral("/media/usb/Loops"), std::nullopt};
    key.macFolders = {kicks, gone};
    // Only the first folder gets a resolved path. The second is left out, as a folder on a drive
    // that is not there would be.
    key.resolvedMacFolders = {{kicks.id, kicks.path}};
    return key;
}

TEST(SidebarScreenshots, RowsWideAndCompact)
{
    const BrowseSidebarKey key = galleryKey();
    for (const auto scheme : {M8Theme::ColorScheme::dark, M8Theme::ColorScheme::light}) {
        Theme::current().install(scheme, M8Theme::Accent::amber, M8Theme::TypeMode::mono,
                                 M8Theme::TypeScale::md);
        const QString s = scheme == M8Theme::ColorScheme::dark ? "-dark" : "-light";
        for (const bool compact : {false, true}) {
            const QList<BrowseSidebarEntry> entries = browseSidebarEntries(key, compact);
            BrowseSidebarRowDelegate delegate([](const QModelIndex &) { return nullptr; });
            const int width = compact ? 196 : 240;
            int height = 0;
            for (const BrowseSidebarEntry &entry : entries)
                height += delegate.heightFor(entry);
            // The eight extra pixels leave a strip of background below the last row.
            QImage image(width, height + 8, QImage::Format_ARGB32_Premultiplied);
            image.fill(Theme::current().m8Palette().bg1);
            QPainter painter(&image);
            int y = 0;
            for (const BrowseSidebarEntry &entry : entries) {
                const int h = delegate.heightFor(entry);
                // The add row as the pointer rests on it.
                delegate.paintEntry(painter, QRect(0, y, width, h), entry,
                                    entry.kind == BrowseSidebarEntry::Kind::macAdd);
                y += h;
            }
            // Painting has to end before the image is saved, while the painter still holds it.
            painter.end();
            EXPECT_TRUE(image.save(test::shotsFolder() + "/sidebar" + s +
                                   (compact ? "-compact" : "-wide") + ".png"));
        }
    }
}

} // namespace
} // namespace quillo
