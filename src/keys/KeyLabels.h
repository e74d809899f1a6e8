#pragma once

#include <QHash>
#include <QString>

namespace quillo {

// What a keyboard layout prints on the key positions the bindings use: `keys` for the 36
// letter and digit positions, `punctuation` for the = - ] [ positions. A plain value.
struct KeyLabels {
    QHash<quint16, QString> keys;
    QHash<quint16, QString> punctuation;

    bool operator==(const KeyLabels &) const = default;

    // The ANSI labels, used where no layout can be read.
    static const KeyLabels &fallback();
    // Names of keys without a layout label or special-key name: left Shift, left Alt, forward
    // delete and the keypad operators.
    static const QHash<quint16, QString> &extraNames();
};

} // namespace quillo
