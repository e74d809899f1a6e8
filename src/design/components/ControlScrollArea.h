#pragma once

class QScrollArea;

namespace quillo {

// A scroll area that holds controls takes no focus of its own: Tab reaches the controls in it
// (and scrolls them into view), and assistive technology meets no nameless stop around them.
void holdControlsOnly(QScrollArea &area);

} // namespace quillo
