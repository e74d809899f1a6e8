#pragma once

#include <QString>
#include <QStringView>

namespace quillo::UnicodeText {

// The text in canonical composition (NFC).
QString precomposed(const QString &text);

// The key under which a card's file system takes two names for one: precomposed, then
// case-folded.
QString comparisonKey(const QString &text);

// True when the text has a character outside ASCII (a UTF-8 byte of 0x80 or more).
bool hasNonASCII(QStringView text);

// The text as searches compare it, ignoring case and diacritics with no locale: pure ASCII is
// only lower-cased; other text is decomposed, stripped of its non-spacing marks, case-folded
// (which can change more than case: "ß" to "ss") and composed again.
QString folded(const QString &text);

// True for a scalar that changes how a name reads without showing itself: a C1 control
// (U+0080-U+009F) or an invisible formatting character (bidi overrides and isolates, zero-width
// spaces and joiners, tag characters). "rtl\u202Egnp.wav" reads as a .png. C0 controls and DEL
// are left to the callers' own rules.
bool hidesInName(char32_t scalar);

// Orders texts by their Unicode scalar values (not UTF-16 code units), no case folding.
// Callers that compare canonically pass precomposed texts.
bool scalarLess(QStringView a, QStringView b);

// scalarLess as an ordering for sorted containers.
struct ScalarOrder {
    bool operator()(const QString &a, const QString &b) const { return scalarLess(a, b); }
};

} // namespace quillo::UnicodeText
