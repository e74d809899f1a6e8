/*
 * Fades a widget through one opacity effect, created on the first partial opacity, then disabled
 * or enabled again as needed.
 */
#include "design/components/OpacityFade.h"

#include <QGraphicsOpacityEffect>
#include <QWidget>

namespace quillo {

void setFadeOpacity(QWidget &widget, double opacity)
{
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget.graphicsEffect());
    if (opacity >= 1) {
        if (effect)
            effect->setEnabled(false);
        return;
    }
    if (!effect) {
        effect = new QGraphicsOpacityEffect(&widget);
        // The widget takes ownership of the effect.
        widget.setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
    effect->setEnabled(true);
}

} // namespace quillo
