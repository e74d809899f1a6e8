/*
 * Changes only the area's own focus policy; its child widgets keep theirs.
 */
#include "design/components/ControlScrollArea.h"

#include <QScrollArea>

namespace quillo {

void holdControlsOnly(QScrollArea &area)
{
    area.setFocusPolicy(Qt::NoFocus);
}

} // namespace quillo
