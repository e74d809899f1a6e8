#pragma once

#include "app/Gallery.h"

namespace quillo::test {

// A picture of a step at the size the tab gives it, in gallery/ beside the test program.
inline void snapshot(QWidget &step, const QString &name)
{
    step.resize(760, 560);
    EXPECT_TRUE(saveToGallery(step, QStringLiteral("restore-") + name));
}

} // namespace quillo::test
