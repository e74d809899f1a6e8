#pragma once

#include "core/M8ThemeTypes.h"
#include "design/M8ThemePalette.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <optional>

// The whole look of the interface as plain values: type scale, text roles and fonts, accent
// colours, and the environment a window installs from the user's settings. Sizes are in logical
// pixels ("points"); fonts are built so that their pixel size equals those points.
namespace quillo::M8Theme {

// Nine text roles, smallest first. The hero's note is no text: see Glyphs::kNote.
enum class TextRole { micro, caption, small, body, title, heading, display, banner, hero };

// Font designs. There is no rounded family on the desktop: the rounded design uses the
// proportional family too.
enum class FontDesign { monospaced, standard, rounded };

// Scale factor of the type scale: 0.85, 0.925, 1.0, 1.1, 1.25.
double factor(TypeScale scale);
// Base size of a role at factor 1.0: 9, 10, 11, 12, 13, 15, 18, 26, 48.
double baseSize(TextRole role);
// round(2 × base × factor) / 2, halves away from zero: always a whole or half point.
double scaledSize(double base, TypeScale scale);

// Everything that decides a font, without touching the font database.
struct FontChoice {
    double size; // logical pixels
    QFont::Weight weight;
    FontDesign design;

    bool operator==(const FontChoice &) const = default;
};

// The font for a choice, from a cache. JetBrains Mono stands for the monospaced design and Inter
// for the others; when a family is not installed the system's fixed or general font is used.
// Weights in use: QFont::Normal, Medium, DemiBold, Bold and ExtraBold ("heavy"). GUI thread.
QFont font(const FontChoice &choice);
// The family that `design` resolves to on this system.
QString fontFamily(FontDesign design);

// The user's type choices; what every view reads to pick its fonts.
struct Typography {
    TypeMode mode = TypeMode::mono;
    TypeScale scale = TypeScale::md;

    bool operator==(const Typography &) const = default;

    // A role's font: monospaced in mono mode, the standard design in sans mode.
    FontChoice fontChoice(TextRole role, QFont::Weight weight) const;
    // Regular running text: 12 (mono, monospaced) or 13 (sans, standard), scaled.
    FontChoice bodyFontChoice() const;
    // Headlines: 18 heavy monospaced in mono mode, 20 bold rounded in sans mode, scaled.
    FontChoice displayFontChoice() const;
    // Monospaced in both modes, at `base` scaled.
    FontChoice monoFontChoice(double base, QFont::Weight weight) const;

    QFont font(TextRole role, QFont::Weight weight) const
    {
        return M8Theme::font(fontChoice(role, weight));
    }
    QFont bodyFont() const { return M8Theme::font(bodyFontChoice()); }
    QFont displayFont() const { return M8Theme::font(displayFontChoice()); }
    QFont monoFont(double base, QFont::Weight weight) const
    {
        return M8Theme::font(monoFontChoice(base, weight));
    }
};

// Colour components in 0...1 (sRGB).
struct Rgb {
    double red;
    double green;
    double blue;

    bool operator==(const Rgb &) const = default;
};

// The accent's own colour, the same in both schemes.
Rgb components(Accent accent);
// How much of the accent survives the mix toward the light ink: 0.55, 0.35, 0.40, 0.35, 0.55.
double lightMixFactor(Accent accent);
// The accent for `scheme`: unchanged when dark; mixed toward the light palette's ink0 when light.
Rgb color(Accent accent, ColorScheme scheme);
QColor toColor(const Rgb &rgb, double opacity = 1.0);

// The six values a window installs for its views. Default-constructed: dark, amber, mono / md,
// which is also what a view sees when nothing was installed.
struct Environment {
    ColorScheme m8ColorScheme = ColorScheme::dark;
    Palette m8Palette = Palette::dark();
    Typography m8Typography;
    QColor m8Accent = toColor(components(Accent::amber));
    QColor m8AccentText = toColor(components(Accent::amber));
    QColor m8AccentGlow = toColor(components(Accent::amber), 0.4);

    bool operator==(const Environment &) const = default;
};

// "light" gives light, "dark" gives dark, any other appearance (such as "system") none.
std::optional<ColorScheme> colorSchemeForAppearance(const QString &appearance);

// The theme for the given choices; no scheme means dark. The accent is the table colour in both
// schemes, the accent text is color(accent, scheme), the glow is the accent at 0.4 (dark) or 0.2.
Environment install(std::optional<ColorScheme> colorScheme, Accent accent, TypeMode typeMode,
                    TypeScale typeScale);

} // namespace quillo::M8Theme
