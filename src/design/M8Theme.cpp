/*
 * Turns theme choices into concrete fonts and colours. The Typography methods reduce a role or
 * base size to a FontChoice with a scaled size, and font() makes a QFont from such a choice and
 * caches it. Accents start as fixed components, are darkened for text in the light scheme, and are
 * gathered with palette and typography by install().
 */
#include "design/M8Theme.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>

#include <cmath>

namespace quillo::M8Theme {

namespace {

// QFont sizes are points at 96 dots per inch; our sizes are pixels.
constexpr double kPointsPerPixel = 72.0 / 96.0;

// The light palette's strongest ink, toward which light accents are mixed.
constexpr Rgb kLightInk{0.078, 0.071, 0.055};

// Returns the preferred family when it is installed, otherwise the system's fixed font or the
// application's own family.
QString resolveFamily(FontDesign design)
{
    const QStringList installed = QFontDatabase::families();
    if (design == FontDesign::monospaced) {
        const QString preferred = QStringLiteral("JetBrains Mono");
        if (installed.contains(preferred))
            return preferred;
        return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    }
    const QString preferred = QStringLiteral("Inter");
    if (installed.contains(preferred))
        return preferred;
    return QGuiApplication::font().family();
}

// Fonts must not outlive the application, so the cache is emptied when it goes.
QHash<quint32, QFont> &fontCache()
{
    // Made on first use, which also registers the clean-up just once. The hash is emptied but not
    // deleted, so no static destructor handles fonts after the application has gone.
    static auto *cache = [] {
        auto *made = new QHash<quint32, QFont>;
        qAddPostRoutine([] { fontCache().clear(); });
        return made;
    }();
    return *cache;
}

} // namespace

double factor(TypeScale scale)
{
    switch (scale) {
    case TypeScale::xs:
        return 0.85;
    case TypeScale::sm:
        return 0.925;
    case TypeScale::md:
        return 1.0;
    case TypeScale::lg:
        return 1.1;
    case TypeScale::xl:
        return 1.25;
    }
    // Reached by a value that none of the cases names; it then scales by nothing.
    return 1.0;
}

double baseSize(TextRole role)
{
    switch (role) {
    case TextRole::micro:
        return 9;
    case TextRole::caption:
        return 10;
    case TextRole::small:
        return 11;
    case TextRole::body:
        return 12;
    case TextRole::title:
        return 13;
    case TextRole::heading:
        return 15;
    case TextRole::display:
        return 18;
    case TextRole::banner:
        return 26;
    case TextRole::hero:
        return 48;
    }
    return 12;
}

double scaledSize(double base, TypeScale scale)
{
    // Rounds to half pixels: 9 at xs is 7.65 and becomes 7.5, 11 at lg is 12.1 and becomes 12.
    // font() relies on these steps for its cache key.
    const double size = base * factor(scale);
    return std::round(2.0 * size) / 2.0; // std::round takes halves away from zero
}

QString fontFamily(FontDesign design)
{
    // The families are looked up once; fonts installed while running are not picked up.
    static const QString monospaced = resolveFamily(FontDesign::monospaced);
    static const QString proportional = resolveFamily(FontDesign::standard);
    // Designs other than monospaced, rounded among them, share the proportional family.
    return design == FontDesign::monospaced ? monospaced : proportional;
}

QFont font(const FontChoice &choice)
{
    QHash<quint32, QFont> &cache = fontCache();
    // Packs doubled size, weight and design into separate bits: size 7.5 in weight 700 gives 15 <<
    // 16 plus 700 << 4 plus the design. The design must stay below 16 and the weight below 4096.
    // Sizes off the half steps would share an entry with a neighbour, and the first one made would
    // serve both.
    const quint32 key = (quint32(std::lround(choice.size * 2.0)) << 16) |
                        (quint32(choice.weight) << 4) | quint32(choice.design);
    const auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return *found;

    QFont made(fontFamily(choice.design));
    // A 12 pixel choice becomes 9 points.
    made.setPointSizeF(choice.size * kPointsPerPixel);
    made.setWeight(choice.weight);
    if (choice.design == FontDesign::monospaced) {
        made.setStyleHint(QFont::Monospace);
        made.setFixedPitch(true);
    } else {
        made.setStyleHint(QFont::SansSerif);
    }
    cache.insert(key, made);
    return made;
}

FontChoice Typography::fontChoice(TextRole role, QFont::Weight weight) const
{
    return {scaledSize(baseSize(role), scale), weight,
            mode == TypeMode::mono ? FontDesign::monospaced : FontDesign::standard};
}

FontChoice Typography::bodyFontChoice() const
{
    // The body size depends on the mode, 12 in mono and 13 otherwise, so it can differ from
    // fontChoice() with the body role, which uses 12 in both.
    if (mode == TypeMode::mono)
        return {scaledSize(12, scale), QFont::Normal, FontDesign::monospaced};
    return {scaledSize(13, scale), QFont::Normal, FontDesign::standard};
}

FontChoice Typography::displayFontChoice() const
{
    if (mode == TypeMode::mono)
        return {scaledSize(18, scale), QFont::ExtraBold, FontDesign::monospaced};
    return {scaledSize(20, scale), QFont::Bold, FontDesign::rounded};
}

FontChoice Typography::monoFontChoice(double base, QFont::Weight weight) const
{
    // Monospaced in either mode, where fontChoice() follows `mode`.
    return {scaledSize(base, scale), weight, FontDesign::monospaced};
}

Rgb components(Accent accent)
{
    switch (accent) {
    case Accent::pink:
        return {1.0, 0.227, 0.51};
    case Accent::lime:
        return {0.722, 1.0, 0.227};
    case Accent::amber:
        return {1.0, 0.698, 0.227};
    case Accent::cyan:
        return {0.227, 0.902, 1.0};
    case Accent::violet:
        return {0.659, 0.333, 0.969};
    }
    // The same values as amber. lightMixFactor() falls back to amber's 0.40 too, so an unnamed
    // accent behaves as amber in both.
    return {1.0, 0.698, 0.227};
}

// The share of the accent that is kept; the rest is ink, so a smaller factor gives a darker
// colour.
double lightMixFactor(Accent accent)
{
    switch (accent) {
    case Accent::pink:
    case Accent::violet:
        return 0.55;
    case Accent::lime:
    case Accent::cyan:
        return 0.35;
    case Accent::amber:
        return 0.40;
    }
    return 0.40;
}

Rgb color(Accent accent, ColorScheme scheme)
{
    const Rgb own = components(accent);
    if (scheme == ColorScheme::dark)
        return own;
    const double f = lightMixFactor(accent);
    // Linear per channel. Pink's red in the light scheme is 0.55 * 1.0 + 0.45 * 0.078 = 0.585.
    const auto mix = [f](double c, double ink) { return f * c + (1.0 - f) * ink; };
    return {mix(own.red, kLightInk.red), mix(own.green, kLightInk.green),
            mix(own.blue, kLightInk.blue)};
}

QColor toColor(const Rgb &rgb, double opacity)
{
    return M8Theme::rgb(rgb.red, rgb.green, rgb.blue, opacity);
}

std::optional<ColorScheme> colorSchemeForAppearance(const QString &appearance)
{
    if (appearance == QLatin1String("light"))
        return ColorScheme::light;
    if (appearance == QLatin1String("dark"))
        return ColorScheme::dark;
    // The match is case-sensitive, so "Dark" or an empty text ends here too. install() takes the
    // missing scheme as dark.
    return std::nullopt;
}

Environment install(std::optional<ColorScheme> colorScheme, Accent accent, TypeMode typeMode,
                    TypeScale typeScale)
{
    const ColorScheme scheme = colorScheme.value_or(ColorScheme::dark);
    Environment environment;
    environment.m8ColorScheme = scheme;
    environment.m8Palette = Palette::forScheme(scheme);
    // The plain accent and the glow use the unmixed components in both schemes. Just the accent
    // text is mixed towards ink, and the glow differs by opacity, 0.4 in dark and 0.2 in light.
    environment.m8Accent = toColor(components(accent));
    environment.m8AccentText = toColor(color(accent, scheme));
    environment.m8AccentGlow = toColor(components(accent), scheme == ColorScheme::dark ? 0.4 : 0.2);
    environment.m8Typography = {typeMode, typeScale};
    return environment;
}

} // namespace quillo::M8Theme
