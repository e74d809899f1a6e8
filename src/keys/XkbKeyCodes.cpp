#include "keys/XkbKeyCodes.h"

#include <array>

namespace quillo {

namespace {

struct KeyCodePair {
    quint16 mac;
    quint32 xkb;
};

constexpr std::array<KeyCodePair, 69> kKeyCodes{{
    // Letters and digits of the ANSI layout.
    {0, 38},  // a
    {1, 39},  // s
    {2, 40},  // d
    {3, 41},  // f
    {4, 43},  // h
    {5, 42},  // g
    {6, 52},  // z
    {7, 53},  // x
    {8, 54},  // c
    {9, 55},  // v
    {11, 56}, // b
    {12, 24}, // q
    {13, 25}, // w
    {14, 26}, // e
    {15, 27}, // r
    {16, 29}, // y
    {17, 28}, // t
    {18, 10}, // 1
    {19, 11}, // 2
    {20, 12}, // 3
    {21, 13}, // 4
    {22, 15}, // 6
    {23, 14}, // 5
    {25, 18}, // 9
    {26, 16}, // 7
    {28, 17}, // 8
    {29, 19}, // 0
    {31, 32}, // o
    {32, 30}, // u
    {34, 31}, // i
    {35, 33}, // p
    {37, 46}, // l
    {38, 44}, // j
    {40, 45}, // k
    {45, 57}, // n
    {46, 58}, // m
    // Punctuation: = - ] [
    {24, 21},
    {27, 20},
    {30, 35},
    {33, 34},
    // Named keys: Return, Tab, Space, Backspace, Esc, Home, End, arrows.
    {36, 36},
    {48, 23},
    {49, 65},
    {51, 22},
    {53, 9},
    {115, 110},
    {119, 115},
    {123, 113},
    {124, 114},
    {125, 116},
    {126, 111},
    // Forward delete, keypad Enter, keypad × + ÷ −.
    {117, 119},
    {76, 104},
    {67, 63},
    {69, 86},
    {75, 106},
    {78, 82},
    // Keypad digits 0-9.
    {82, 90},
    {83, 87},
    {84, 88},
    {85, 89},
    {86, 83},
    {87, 84},
    {88, 85},
    {89, 79},
    {91, 80},
    {92, 81},
    // Left Shift, left Alt.
    {56, 50},
    {58, 64},
}};

} // namespace

std::optional<quint16> macKeyCode(quint32 xkbKeyCode)
{
    for (const KeyCodePair &pair : kKeyCodes) {
        if (pair.xkb == xkbKeyCode)
            return pair.mac;
    }
    return std::nullopt;
}

std::optional<quint32> xkbKeyCode(quint16 macKeyCode)
{
    for (const KeyCodePair &pair : kKeyCodes) {
        if (pair.mac == macKeyCode)
            return pair.xkb;
    }
    return std::nullopt;
}

} // namespace quillo
