#pragma once

#include <QColor>

#include <optional>

// The colours of the theme: the two palettes, the two styles of the drawn device and the fixed
// shading colours. Every value is built once on first use (thread-safe) and never changes.
namespace quillo::M8Theme {

enum class ColorScheme { dark, light };

// Eighteen named colours; screens paint with these only.
struct Palette {
    QColor bgVoid;
    QColor bg0;
    QColor bg1;
    QColor bg2;
    QColor bg3;
    QColor bgLCD;
    QColor ink0;
    QColor ink1;
    QColor ink2;
    QColor ink3;
    QColor inkGrid;
    QColor border0;
    QColor border1;
    QColor ok;
    QColor warn;
    QColor err;
    QColor lcdDim;
    // Absent in the dark palette; the views that draw waveform bars choose their own stand-in.
    std::optional<QColor> waveformBars;

    bool operator==(const Palette &) const = default;

    static const Palette &dark();
    static const Palette &light();
    // The dark palette for the dark scheme, the light one otherwise.
    static const Palette &forScheme(ColorScheme scheme);
};

// The look of the drawn device: lengths in logical pixels, colours with their opacity.
struct Monitor {
    enum class Kind { crt, lcd };

    Kind kind;
    double bevel;
    double gasket;
    double corner;
    double bow;
    QColor ink;
    QColor caseHi;
    QColor caseMid;
    QColor caseLo;
    QColor dot;
    QColor bevelTop;
    QColor bevelRight;
    QColor bevelBottom;
    QColor bevelLeft;
    QColor gasketFill;
    QColor emboss;
    QColor wearFill;
    QColor wearScratch;
    QColor glass;
    double scan;
    QColor offCover;
    QColor offInk;
    QColor keyHi;
    QColor keyLo;
    QColor keyIn;
    QColor keyInk;

    bool operator==(const Monitor &) const = default;

    static const Monitor &crt();
    static const Monitor &lcd();
    // The CRT style for the dark scheme, the LCD style otherwise.
    static const Monitor &forScheme(ColorScheme scheme);
};

// sRGB colour from components in 0...1.
QColor rgb(double red, double green, double blue, double opacity = 1.0);

// Fixed shading colours of the drawn device: plain white or black at a fixed opacity.
const QColor &caseShade1();
const QColor &caseShade2();
const QColor &caseShade3();
const QColor &caseShade4();
const QColor &caseShade5();
const QColor &caseShade6();
const QColor &caseShade7();
const QColor &glareShade();
const QColor &glassShade1();
const QColor &glassShade2();
const QColor &glassShade3();
const QColor &glassShade4();
const QColor &glassShade5();
const QColor &glassShade6();
const QColor &glassShade7();
const QColor &glassShade8();
const QColor &partShade();
const QColor &keyShade();
const QColor &coverShade();
const QColor &coverShadeDim();

} // namespace quillo::M8Theme
