#pragma once

#include <QList>
#include <QString>

namespace quillo {

// One key of the M8 as the computer keyboard plays it in REMOTE mode: the key codes (macOS
// virtual key codes, the app's key identity) that press it, in order, and the M8 key's name.
// A plain value, any thread.
struct M8KeyMappingRow {
    QList<quint16> keyCodes;
    QString function;

    bool operator==(const M8KeyMappingRow &) const = default;

    // The REMOTE key set, from UP to RESET DISPLAY (15 rows): the key machine's mapping rows.
    static const QList<M8KeyMappingRow> &all();
};

} // namespace quillo
