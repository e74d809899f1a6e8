#include "design/GlyphRecipes.h"

// The symbols of the changes window, the version timeline and the trash sheet.
namespace quillo::Glyphs {

void addTimelineGlyphs(RecipeTable &table)
{
    Q_UNUSED(table);
}

} // namespace quillo::Glyphs
