/*
 * Builds the theme's fixed colours, each table as a function-local static that the first caller
 * constructs and later callers share by const reference. The two forScheme functions choose
 * between a dark and a light table, while the shading colours ignore the scheme. Every colour goes
 * through rgb(), directly or by way of white() and black(). The functions may be called in any
 * order, since nothing here changes once it is built.
 */
#include "design/M8ThemePalette.h"

namespace quillo::M8Theme {

namespace {

// The opacity goes into alpha and the components stay at full strength: white(0.30) is pure white
// with alpha 0.30, which lightens what it is painted over.
QColor white(double opacity)
{
    return rgb(1, 1, 1, opacity);
}

QColor black(double opacity)
{
    return rgb(0, 0, 0, opacity);
}

} // namespace

QColor rgb(double red, double green, double blue, double opacity)
{
    // The casts make the narrowing from double explicit, as fromRgbF takes floats in Qt 6. QColor
    // then stores integers, so a component read back may differ slightly from the number written
    // in a table.
    return QColor::fromRgbF(float(red), float(green), float(blue), float(opacity));
}

const Palette &Palette::dark()
{
    // Designated initialisers must follow the order in which Palette declares its fields. A colour
    // left out would still compile and be an invalid QColor. In this table bg0 to bg3 grow lighter
    // (red 0.055 to 0.145) and ink0 to ink3 grow dimmer (0.91 to 0.243), so a higher ink number
    // means less contrast with the ground.
    static const Palette palette{
        .bgVoid = rgb(0.031, 0.031, 0.043),
        .bg0 = rgb(0.055, 0.059, 0.078),
        .bg1 = rgb(0.078, 0.086, 0.114),
        .bg2 = rgb(0.106, 0.118, 0.157),
        .bg3 = rgb(0.145, 0.161, 0.208),
        .bgLCD = rgb(0.043, 0.051, 0.067),
        .ink0 = rgb(0.91, 0.925, 0.949),
        .ink1 = rgb(0.659, 0.69, 0.749),
        .ink2 = rgb(0.42, 0.451, 0.522),
        .ink3 = rgb(0.243, 0.263, 0.314),
        .inkGrid = rgb(0.118, 0.125, 0.161),
        .border0 = rgb(0.137, 0.153, 0.2),
        .border1 = rgb(0.102, 0.114, 0.149),
        .ok = rgb(0.29, 0.871, 0.502),
        .warn = rgb(0.984, 0.749, 0.141),
        .err = rgb(0.973, 0.443, 0.443),
        .lcdDim = rgb(0.165, 0.188, 0.251),
        .waveformBars = std::nullopt,
    };
    return palette;
}

const Palette &Palette::light()
{
    // The steps run the other way here: bg0 is the lightest ground (red 0.98) and bg3 the darkest
    // of the four (0.878), while ink0 is nearly black and ink3 a mid tone. Some values appear
    // twice as separate literals, waveformBars with ink1 and border1 with inkGrid, so changing one
    // leaves its twin as it was.
    static const Palette palette{
        .bgVoid = rgb(0.91, 0.894, 0.863),
        .bg0 = rgb(0.98, 0.973, 0.957),
        .bg1 = rgb(0.949, 0.937, 0.91),
        .bg2 = rgb(0.922, 0.906, 0.871),
        .bg3 = rgb(0.878, 0.863, 0.812),
        .bgLCD = rgb(0.929, 0.914, 0.871),
        .ink0 = rgb(0.078, 0.071, 0.055),
        .ink1 = rgb(0.29, 0.278, 0.224),
        .ink2 = rgb(0.463, 0.447, 0.373),
        .ink3 = rgb(0.659, 0.643, 0.576),
        .inkGrid = rgb(0.863, 0.843, 0.788),
        .border0 = rgb(0.784, 0.765, 0.702),
        .border1 = rgb(0.863, 0.843, 0.788),
        .ok = rgb(0.082, 0.502, 0.239),
        .warn = rgb(0.706, 0.325, 0.035),
        .err = rgb(0.725, 0.114, 0.114),
        .lcdDim = rgb(0.722, 0.702, 0.627),
        .waveformBars = rgb(0.29, 0.278, 0.224),
    };
    return palette;
}

const Palette &Palette::forScheme(ColorScheme scheme)
{
    return scheme == ColorScheme::dark ? dark() : light();
}

const Monitor &Monitor::crt()
{
    // Monitor's fields have no default values: a length or scan left out of this list would become
    // zero, and a colour invalid. bevelTop and bevelLeft are opaque, while bevelRight and
    // bevelBottom carry opacities of 0.55 and 0.72, so their result depends on what is painted
    // beneath them.
    static const Monitor monitor{
        .kind = Kind::crt,
        .bevel = 18,
        .gasket = 7,
        .corner = 44,
        .bow = 9,
        .ink = rgb(0.02, 0.02, 0.02),
        .caseHi = rgb(0.29, 0.286, 0.267),
        .caseMid = rgb(0.212, 0.208, 0.184),
        .caseLo = rgb(0.161, 0.157, 0.141),
        .dot = black(0.60),
        .bevelTop = rgb(0.31, 0.306, 0.282),
        .bevelRight = rgb(0.031, 0.031, 0.027, 0.55),
        .bevelBottom = rgb(0.02, 0.02, 0.02, 0.72),
        .bevelLeft = rgb(0.247, 0.243, 0.224),
        .gasketFill = rgb(0.039, 0.039, 0.039),
        .emboss = white(0.34),
        .wearFill = rgb(0.545, 0.525, 0.478),
        .wearScratch = white(1),
        .glass = rgb(0.027, 0.035, 0.031),
        .scan = 0.22,
        .offCover = rgb(0.012, 0.016, 0.016),
        .offInk = rgb(0.604, 0.639, 0.627),
        .keyHi = rgb(0.369, 0.365, 0.337),
        .keyLo = rgb(0.263, 0.259, 0.235),
        .keyIn = rgb(0.078, 0.078, 0.071),
        .keyInk = rgb(0.827, 0.808, 0.749),
    };
    return monitor;
}

const Monitor &Monitor::lcd()
{
    // bow and scan are zero in this style, so drawing code must cope with both. emboss is a dark
    // tint here but translucent white in crt(), so it can't be assumed to be a highlight.
    static const Monitor monitor{
        .kind = Kind::lcd,
        .bevel = 12,
        .gasket = 4,
        .corner = 8,
        .bow = 0,
        .ink = rgb(0.114, 0.102, 0.078),
        .caseHi = rgb(0.945, 0.922, 0.859),
        .caseMid = rgb(0.867, 0.831, 0.741),
        .caseLo = rgb(0.784, 0.745, 0.639),
        .dot = rgb(0.345, 0.275, 0.149, 0.38),
        .bevelTop = rgb(0.965, 0.945, 0.894),
        .bevelRight = rgb(0.275, 0.22, 0.118, 0.30),
        .bevelBottom = rgb(0.235, 0.188, 0.102, 0.55),
        .bevelLeft = rgb(0.914, 0.886, 0.816),
        .gasketFill = rgb(0.231, 0.22, 0.192),
        .emboss = rgb(0.235, 0.188, 0.102, 0.55),
        .wearFill = rgb(0.561, 0.529, 0.471),
        .wearScratch = rgb(0.227, 0.192, 0.125),
        .glass = rgb(0.863, 0.847, 0.784),
        .scan = 0,
        .offCover = rgb(0.137, 0.133, 0.11),
        .offInk = rgb(0.863, 0.847, 0.784),
        .keyHi = rgb(0.984, 0.969, 0.925),
        .keyLo = rgb(0.886, 0.851, 0.761),
        .keyIn = rgb(0.243, 0.224, 0.176),
        .keyInk = rgb(0.227, 0.2, 0.149),
    };
    return monitor;
}

const Monitor &Monitor::forScheme(ColorScheme scheme)
{
    // Tests the same condition as Palette::forScheme, so the device style and the palette switch
    // together.
    return scheme == ColorScheme::dark ? crt() : lcd();
}

// Each use defines one accessor with a static of its own, whose colour expression runs only on the
// first call. Being local to the function, the value is also ready for a caller that runs during
// another file's static initialisation.
#define QUILLO_SHADE(name, colour)                                                                 \
    const QColor &name()                                                                           \
    {                                                                                              \
        static const QColor value = colour;                                                        \
        return value;                                                                              \
    }

// Equal shades keep separate accessors, such as caseShade4 and keyShade, both black at 0.45, so
// one can be changed without touching the other.
QUILLO_SHADE(caseShade1, white(0.30))
QUILLO_SHADE(caseShade2, white(0.05))
QUILLO_SHADE(caseShade3, white(0.10))
QUILLO_SHADE(caseShade4, black(0.45))
QUILLO_SHADE(caseShade5, white(0.13))
QUILLO_SHADE(caseShade6, black(0.30))
QUILLO_SHADE(caseShade7, black(0.50))
QUILLO_SHADE(glareShade, white(0.32))
QUILLO_SHADE(glassShade1, white(0.05))
QUILLO_SHADE(glassShade2, white(0.06))
QUILLO_SHADE(glassShade3, white(0.01))
QUILLO_SHADE(glassShade4, white(0.16))
QUILLO_SHADE(glassShade5, black(0.62))
QUILLO_SHADE(glassShade6, black(0.50))
QUILLO_SHADE(glassShade7, black(0.22))
QUILLO_SHADE(glassShade8, black(0.90))
QUILLO_SHADE(partShade, black(0.35))
QUILLO_SHADE(keyShade, black(0.45))
QUILLO_SHADE(coverShade, white(1.0))
QUILLO_SHADE(coverShadeDim, white(0.60))

#undef QUILLO_SHADE

} // namespace quillo::M8Theme
