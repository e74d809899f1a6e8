#include "design/GlyphRecipes.h"

// The symbols of the backup screens.
namespace quillo::Glyphs {

void addBackupGlyphs(RecipeTable &table)
{
    Q_UNUSED(table);
}

} // namespace quillo::Glyphs
