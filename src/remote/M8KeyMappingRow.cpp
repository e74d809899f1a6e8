#include "remote/M8KeyMappingRow.h"

namespace quillo {

const QList<M8KeyMappingRow> &M8KeyMappingRow::all()
{
    static const QList<M8KeyMappingRow> rows = {
        {{126}, QStringLiteral("UP")},
        {{125}, QStringLiteral("DOWN")},
        {{123}, QStringLiteral("LEFT")},
        {{124}, QStringLiteral("RIGHT")},
        {{56, 6}, QStringLiteral("SHIFT")},
        {{49, 7}, QStringLiteral("PLAY")},
        {{0, 58}, QStringLiteral("OPTION")},
        {{1, 36}, QStringLiteral("EDIT")},
        {{51, 117}, QStringLiteral("OPTION+EDIT")},
        {{53}, QStringLiteral("KEYJAZZ")},
        {{27, 75}, QStringLiteral("OCTAVE DOWN")},
        {{24, 67}, QStringLiteral("OCTAVE UP")},
        {{33, 78}, QStringLiteral("VELOCITY DOWN")},
        {{30, 69}, QStringLiteral("VELOCITY UP")},
        {{15}, QStringLiteral("RESET DISPLAY")},
    };
    return rows;
}

} // namespace quillo
