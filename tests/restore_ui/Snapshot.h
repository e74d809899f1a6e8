#pragma once

#include "app/Gallery.h"
#include "design/Theme.h"

namespace quillo::test {

// A picture of a step at the size the tab gives it, in gallery/ beside the test program.
inline void snapshot(QWidget &step, const QString &name)
{
    // The tab's ground behind the step.
    QPalette palette = step.palette();
    palette.setColor(QPalette::Window, Theme::current().m8Palette().bg0);
    step.setPalette(palette);
    step.setAutoFillBackground(true);
    step.resize(760, 560);
    EXPECT_TRUE(saveToGallery(step, QStringLiteral("restore-") + name));
}

} // namespace quillo::test
