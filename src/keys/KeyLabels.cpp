/*
 * Supplies fixed key names for use without a keyboard layout, as two tables that are each built on
 * first use and then shared by reference.
 */
#include "keys/KeyLabels.h"

#include "keys/KeyBinding.h"

namespace quillo {

const KeyLabels &KeyLabels::fallback()
{
    static const KeyLabels labels = [] {
        KeyLabels fallbackLabels;
        // Letters become capitals, digits stay as they are.
        for (const KeyBinding::PhysicalKey &key : KeyBinding::physicalKeyCodes())
            fallbackLabels.keys.insert(key.code, QString(QLatin1Char(key.character)).toUpper());
        // The label for 27 is the typographic minus sign, not the ASCII hyphen, so comparing it
        // with "-" fails.
        fallbackLabels.punctuation = {{24, QStringLiteral("=")},
                                      {27, QStringLiteral("−")},
                                      {30, QStringLiteral("]")},
                                      {33, QStringLiteral("[")}};
        return fallbackLabels;
    }();
    return labels;
}

const QHash<quint16, QString> &KeyLabels::extraNames()
{
    static const QHash<quint16, QString> names{
        {56, QStringLiteral("Left Shift")}, {58, QStringLiteral("Left Alt")},
        {117, QStringLiteral("⌦")},         {67, QStringLiteral("Keypad ×")},
        {69, QStringLiteral("Keypad +")},   {75, QStringLiteral("Keypad ÷")},
        {78, QStringLiteral("Keypad −")},
    };
    return names;
}

} // namespace quillo
