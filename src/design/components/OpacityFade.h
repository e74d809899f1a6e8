#pragma once

class QWidget;

namespace quillo {

// Paints `widget` and what it holds at `opacity` (0…1) through an opacity effect while it fades;
// at full opacity the effect is switched off, so the widget paints exactly as without one.
void setFadeOpacity(QWidget &widget, double opacity);

} // namespace quillo
