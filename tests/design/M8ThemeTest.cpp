/*
 * Pins the theme's numbers: font sizes and designs per mode and scale, accent and palette colours,
 * monitor styles, shade opacities, and the Environment that install() builds from a scheme, an
 * accent and a typography. Several tests walk a table of cases under a SCOPED_TRACE, so a failure
 * names its row and the remaining rows still run. Font sizes and table colours are compared
 * exactly, while QColor components and mixed accents get a tolerance of 1e-4.
 */
#include "design/M8Theme.h"

#include <QFontDatabase>
#include <QFontInfo>

#include <gtest/gtest.h>

#include <array>

namespace quillo::M8Theme {
namespace {

// The index into this array is also the column in the sizes of the first test, so the order must
// stay xs to xl.
constexpr std::array kScales{TypeScale::xs, TypeScale::sm, TypeScale::md, TypeScale::lg,
                             TypeScale::xl};

// Components of a QColor as built from doubles keep about 1/65535 of precision.
void expectColour(const QColor &actual, double red, double green, double blue, double alpha = 1.0)
{
    EXPECT_NEAR(actual.redF(), red, 1e-4);
    EXPECT_NEAR(actual.greenF(), green, 1e-4);
    EXPECT_NEAR(actual.blueF(), blue, 1e-4);
    EXPECT_NEAR(actual.alphaF(), alpha, 1e-4);
}

TEST(M8ThemeTypographyTest, RoleSizesFollowTheScaleWithHalvesRoundedAway)
{
    struct Case {
        TextRole role;
        std::array<double, 5> sizes; // xs … xl
    };
    // The md column is the base size and the others are scaled from it, then rounded to a multiple
    // of 0.5. The xl column fits a factor of 1.25: hero gives 48 × 1.25 = 60, and micro gives 9 ×
    // 1.25 = 11.25, midway between 11 and 11.5, which goes up to 11.5.
    const Case cases[] = {
        {TextRole::micro, {7.5, 8.5, 9, 10, 11.5}},
        {TextRole::caption, {8.5, 9.5, 10, 11, 12.5}},
        {TextRole::small, {9.5, 10, 11, 12, 14}},
        {TextRole::body, {10, 11, 12, 13, 15}},
        {TextRole::title, {11, 12, 13, 14.5, 16.5}},
        {TextRole::heading, {13, 14, 15, 16.5, 19}},
        {TextRole::display, {15.5, 16.5, 18, 20, 22.5}},
        {TextRole::banner, {22, 24, 26, 28.5, 32.5}},
        {TextRole::hero, {41, 44.5, 48, 53, 60}},
    };
    for (const Case &c : cases) {
        for (std::size_t i = 0; i < kScales.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "role " << int(c.role) << " scale " << i);
            // The mode decides the design alone; size and weight have to come out the same in each
            // mode.
            for (TypeMode mode : kTypeModes) {
                const Typography typography{mode, kScales[i]};
                const FontChoice choice = typography.fontChoice(c.role, QFont::Bold);
                // Multiples of 0.5 are exact in binary, so the doubles can be compared without a
                // tolerance.
                EXPECT_EQ(choice.size, c.sizes[i]);
                EXPECT_EQ(choice.weight, QFont::Bold);
                EXPECT_EQ(choice.design,
                          mode == TypeMode::mono ? FontDesign::monospaced : FontDesign::standard);
            }
        }
    }
}

TEST(M8ThemeTypographyTest, BodyDisplayAndMonoFontsPerModeAndScale)
{
    struct Case {
        TypeScale scale;
        // The last two columns are what monoFontChoice() makes of 9 and 32 points. At md they come
        // back unchanged; at xl 32 becomes 32 × 1.25 = 40.
        double monoBody, sansBody, monoDisplay, sansDisplay, mono9, mono32;
    };
    const Case cases[] = {
        {TypeScale::xs, 10, 11, 15.5, 17, 7.5, 27},
        {TypeScale::sm, 11, 12, 16.5, 18.5, 8.5, 29.5},
        {TypeScale::md, 12, 13, 18, 20, 9, 32},
        {TypeScale::lg, 13, 14.5, 20, 22, 10, 35},
        {TypeScale::xl, 15, 16.5, 22.5, 25, 11.5, 40},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(rawValue(c.scale).toStdString());
        const Typography mono{TypeMode::mono, c.scale};
        const Typography sans{TypeMode::sans, c.scale};
        EXPECT_EQ(mono.bodyFontChoice(),
                  (FontChoice{c.monoBody, QFont::Normal, FontDesign::monospaced}));
        EXPECT_EQ(sans.bodyFontChoice(),
                  (FontChoice{c.sansBody, QFont::Normal, FontDesign::standard}));
        // Display fonts change with the mode in size, weight and design, unlike the roles above,
        // where the design alone changes.
        EXPECT_EQ(mono.displayFontChoice(),
                  (FontChoice{c.monoDisplay, QFont::ExtraBold, FontDesign::monospaced}));
        EXPECT_EQ(sans.displayFontChoice(),
                  (FontChoice{c.sansDisplay, QFont::Bold, FontDesign::rounded}));
        // Monospaced whatever the mode.
        for (const Typography &t : {mono, sans}) {
            EXPECT_EQ(t.monoFontChoice(9, QFont::Normal),
                      (FontChoice{c.mono9, QFont::Normal, FontDesign::monospaced}));
            EXPECT_EQ(t.monoFontChoice(32, QFont::ExtraBold),
                      (FontChoice{c.mono32, QFont::ExtraBold, FontDesign::monospaced}));
        }
    }
}

TEST(M8ThemeFontTest, FontsUseTheProjectFamiliesAtPixelSizesEqualToTheirPoints)
{
    // The project's fonts may be absent on the machine that runs the test, so each name is
    // demanded just where the database lists it.
    const QStringList families = QFontDatabase::families();
    if (families.contains(QStringLiteral("JetBrains Mono"))) {
        EXPECT_EQ(fontFamily(FontDesign::monospaced), QStringLiteral("JetBrains Mono"));
    }
    if (families.contains(QStringLiteral("Inter"))) {
        EXPECT_EQ(fontFamily(FontDesign::standard), QStringLiteral("Inter"));
        EXPECT_EQ(fontFamily(FontDesign::rounded), QStringLiteral("Inter"));
    }
    // Holds with or without the project's font: whatever name is returned must be a family that
    // the database knows.
    EXPECT_TRUE(families.contains(fontFamily(FontDesign::monospaced)));

    // Whole sizes, because QFontInfo::pixelSize() returns an int.
    for (double size : {9.0, 12.0, 18.0, 48.0}) {
        SCOPED_TRACE(size);
        const QFont made = font({size, QFont::Bold, FontDesign::monospaced});
        EXPECT_EQ(QFontInfo(made).pixelSize(), int(size));
        EXPECT_EQ(made.weight(), QFont::Bold);
    }
    // Half points survive: 16.5 px is not rounded to a whole pixel size.
    EXPECT_DOUBLE_EQ(font({16.5, QFont::Normal, FontDesign::standard}).pointSizeF() * 96.0 / 72.0,
                     16.5);
}

TEST(M8ThemeAccentTest, DarkSchemeKeepsTheTableColourLightSchemeMixesTowardTheInk)
{
    struct Case {
        Accent accent;
        Rgb dark;
        Rgb light;
    };
    // A light colour is the dark one moved toward the light ink (0.078, 0.071, 0.055) by a share
    // that differs between accents. Pink moves by 0.45, so its red is 1.0 − 0.45 × (1.0 − 0.078) =
    // 0.5851; amber moves by 0.6, so its red is 1.0 − 0.6 × 0.922 = 0.4468. A change to that ink
    // therefore changes this column too.
    const Case cases[] = {
        {Accent::pink, {1.0, 0.227, 0.51}, {0.5851, 0.1568, 0.3053}},
        {Accent::lime, {0.722, 1.0, 0.227}, {0.3034, 0.3962, 0.1152}},
        {Accent::amber, {1.0, 0.698, 0.227}, {0.4468, 0.3218, 0.1238}},
        {Accent::cyan, {0.227, 0.902, 1.0}, {0.1301, 0.3619, 0.3857}},
        {Accent::violet, {0.659, 0.333, 0.969}, {0.3976, 0.2151, 0.5577}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(rawValue(c.accent).toStdString());
        // Exact, since the dark scheme returns the table's colour unmixed. The light values below
        // are results rounded to four decimals and need the tolerance.
        EXPECT_EQ(color(c.accent, ColorScheme::dark), c.dark);
        EXPECT_EQ(components(c.accent), c.dark);
        const Rgb light = color(c.accent, ColorScheme::light);
        EXPECT_NEAR(light.red, c.light.red, 1e-4);
        EXPECT_NEAR(light.green, c.light.green, 1e-4);
        EXPECT_NEAR(light.blue, c.light.blue, 1e-4);
    }
}

TEST(M8ThemePaletteTest, PalettesHoldTheirColoursAndRelations)
{
    const Palette &dark = Palette::dark();
    const Palette &light = Palette::light();
    expectColour(dark.bg0, 0.055, 0.059, 0.078);
    expectColour(dark.bg2, 0.106, 0.118, 0.157);
    expectColour(dark.ink1, 0.659, 0.69, 0.749);
    expectColour(dark.err, 0.973, 0.443, 0.443);
    expectColour(light.bg3, 0.878, 0.863, 0.812);
    expectColour(light.border0, 0.784, 0.765, 0.702);
    expectColour(light.warn, 0.706, 0.325, 0.035);

    // The light accents are mixed toward the light ink; light grid and border1 are one colour.
    const Rgb ink{0.078, 0.071, 0.055};
    expectColour(light.ink0, ink.red, ink.green, ink.blue);
    EXPECT_EQ(light.inkGrid, light.border1);
    EXPECT_FALSE(dark.waveformBars.has_value());
    // ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(light.waveformBars.has_value());
    EXPECT_EQ(*light.waveformBars, light.ink1);

    EXPECT_EQ(&Palette::dark(), &dark); // built once
    // Compares addresses, not values: forScheme() must hand out the shared object itself, not an
    // equal copy.
    EXPECT_EQ(&Palette::forScheme(ColorScheme::light), &light);
    EXPECT_NE(dark, light);
}

TEST(M8ThemePaletteTest, MonitorStylesAndShadesCarryTheirOpacities)
{
    const Monitor &crt = Monitor::crt();
    const Monitor &lcd = Monitor::lcd();
    EXPECT_EQ(crt.kind, Monitor::Kind::crt);
    EXPECT_EQ(crt.bow, 9);
    EXPECT_EQ(crt.scan, 0.22);
    EXPECT_EQ(lcd.bow, 0);
    EXPECT_EQ(lcd.scan, 0);
    EXPECT_EQ(lcd.corner, 8);
    expectColour(crt.dot, 0, 0, 0, 0.60);
    expectColour(lcd.dot, 0.345, 0.275, 0.149, 0.38);
    expectColour(crt.emboss, 1, 1, 1, 0.34);
    expectColour(lcd.keyInk, 0.227, 0.2, 0.149);
    EXPECT_EQ(&Monitor::forScheme(ColorScheme::dark), &crt);
    EXPECT_EQ(&Monitor::forScheme(ColorScheme::light), &lcd);

    // Each shade is a pure white or black with some opacity, so a single number serves for red,
    // green and blue.
    struct Shade {
        const QColor &colour;
        double white;
        double opacity;
    };
    const Shade shades[] = {
        {caseShade1(), 1, 0.30},    {caseShade4(), 0, 0.45},  {caseShade7(), 0, 0.50},
        {glareShade(), 1, 0.32},    {glassShade3(), 1, 0.01}, {glassShade8(), 0, 0.90},
        {partShade(), 0, 0.35},     {keyShade(), 0, 0.45},    {coverShade(), 1, 1.0},
        {coverShadeDim(), 1, 0.60},
    };
    for (const Shade &s : shades)
        expectColour(s.colour, s.white, s.white, s.white, s.opacity);
}

TEST(M8ThemeInstallTest, AppearanceChoosesSchemePaletteAccentsAndGlow)
{
    struct Case {
        const char *appearance;
        ColorScheme scheme;
        double glowOpacity;
    };
    // Only the exact spelling "light" leads to the light scheme. "system" and an unknown spelling
    // such as "Light" both end up dark.
    const Case cases[] = {
        {"system", ColorScheme::dark, 0.4}, {"dark", ColorScheme::dark, 0.4},
        {"light", ColorScheme::light, 0.2}, {"Light", ColorScheme::dark, 0.4},
        {"", ColorScheme::dark, 0.4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.appearance);
        const Environment environment =
            install(colorSchemeForAppearance(QString::fromLatin1(c.appearance)), Accent::amber,
                    TypeMode::sans, TypeScale::lg);
        EXPECT_EQ(environment.m8ColorScheme, c.scheme);
        EXPECT_EQ(environment.m8Palette, Palette::forScheme(c.scheme));
        // The accent keeps its table colour in both schemes. The text accent alone takes the
        // colour mixed for the scheme, and the glow is the table colour at 0.4 opacity in dark and
        // 0.2 in light.
        expectColour(environment.m8Accent, 1.0, 0.698, 0.227);
        const Rgb text = color(Accent::amber, c.scheme);
        expectColour(environment.m8AccentText, text.red, text.green, text.blue);
        expectColour(environment.m8AccentGlow, 1.0, 0.698, 0.227, c.glowOpacity);
        EXPECT_EQ(environment.m8Typography, (Typography{TypeMode::sans, TypeScale::lg}));
    }
    // What a view sees when nothing was installed.
    EXPECT_EQ(Environment{}, install(std::nullopt, Accent::amber, TypeMode::mono, TypeScale::md));
}

} // namespace
} // namespace quillo::M8Theme
