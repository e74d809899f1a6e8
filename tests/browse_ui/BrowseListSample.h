#pragma once

#include "browse/ui/BrowseListLayout.h"

namespace quillo::BrowseListSample {

// Round list metrics for tests that must not depend on the machine's fonts: all columns shown
// take 524 points, and a badge character is 6.5.
inline BrowseListMetrics metrics()
{
    BrowseListMetrics m;
    m.nameMinimum = 200;
    m.kind = 40;
    m.size = 70;
    m.modified = 90;
    m.badgeCharacter = 6.5;
    return m;
}

} // namespace quillo::BrowseListSample
