#include "design/GlyphRecipes.h"

// The symbols of the backup screens.
namespace quillo::Glyphs {

void addBackupGlyphs(RecipeTable &table)
{
    // A stopwatch: the dial, its crown and a hand at two o'clock.
    table.emplace(QStringLiteral("timer"), [](Builder &b) {
        b.ring({12, 13.5}, 8);
        b.line({{10, 3}, {14, 3}});
        b.line({{12, 3}, {12, 5.5}});
        b.line({{12, 13.5}, {15.5, 10}});
        b.disc({12, 13.5}, 1.2);
    });
}

} // namespace quillo::Glyphs
