#include "design/GlyphRecipes.h"

// The symbols of the backup browser.
namespace quillo::Glyphs {

void addBrowseGlyphs(RecipeTable &table)
{
    Q_UNUSED(table);
}

} // namespace quillo::Glyphs
