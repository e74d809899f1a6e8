/*
 * Hands out the key machine's rows by reference, without copying them.
 */
#include "remote/M8KeyMappingRow.h"

#include "remote/M8KeyMachine.h"

namespace quillo {

const QList<M8KeyMappingRow> &M8KeyMappingRow::all()
{
    return M8KeyMachine::mappingRows();
}

} // namespace quillo
