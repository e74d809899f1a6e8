#pragma once

#include "design/AnimatedValue.h"

#include <QAbstractAnimation>
#include <QWidget>

namespace quillo::test {

// Whether the eased looks under `widget` have come to rest: no one-way animation (a fade, a fill
// on its way, a scroll) runs there any more. Swings and spinners, which run until they are
// stopped, do not count. Pictures wait for this so that none catches a look half-way.
inline bool looksAtRest(QWidget &widget)
{
    const auto moving = [](QAbstractAnimation &animation) {
        return animation.state() == QAbstractAnimation::Running && animation.loopCount() == 1;
    };
    for (AnimatedValue *value : widget.findChildren<AnimatedValue *>())
        if (moving(value->animation()))
            return false;
    for (QAbstractAnimation *animation : widget.findChildren<QAbstractAnimation *>())
        if (moving(*animation))
            return false;
    return true;
}

} // namespace quillo::test
