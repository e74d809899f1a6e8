#include "design/GlyphRecipes.h"

// The symbols of the settings sections.
namespace quillo::Glyphs {

void addSettingsGlyphs(RecipeTable &table)
{
    Q_UNUSED(table);
}

} // namespace quillo::Glyphs
