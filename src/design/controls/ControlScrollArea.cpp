/*
 * Keeps the scroll area itself from taking the focus by Tab or click.
 */
#include "design/controls/ControlScrollArea.h"

#include <QScrollArea>

namespace quillo {

void holdControlsOnly(QScrollArea &area)
{
    area.setFocusPolicy(Qt::NoFocus);
}

} // namespace quillo
