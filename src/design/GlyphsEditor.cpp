#include "design/GlyphRecipes.h"

// The symbols of the sample editor's slice marker tools.
namespace quillo::Glyphs {

void addEditorGlyphs(RecipeTable &table)
{
    // A pointer arrow, tip at the top left.
    table.emplace(QStringLiteral("cursorarrow"), [](Builder &b) {
        b.polygon({{7, 3}, {7, 19}, {11, 15}, {14, 21.5}, {16.5, 20.5}, {13.5, 14}, {19, 14}},
                  b.lines);
    });
    // A slanted eraser block with its rubber end marked, over a base line.
    table.emplace(QStringLiteral("eraser"), [](Builder &b) {
        b.polygon({{13, 4}, {21, 12}, {13, 20}, {9, 20}, {5, 16}}, b.lines);
        b.line({{9, 12}, {17, 20}});
        b.line({{13, 20}, {21, 20}});
    });
}

} // namespace quillo::Glyphs
