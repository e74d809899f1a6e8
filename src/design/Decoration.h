#pragma once

class QObject;
class QWidget;

namespace quillo {

// Decoration is a picture that says nothing the words beside it do not (the emblem, a border,
// a check mark beside a selected card): its element is never shown, so assistive technology
// passes it by. Mark it before it is first shown. GUI thread.
void markAsDecoration(QWidget &widget);
bool isDecoration(const QObject *object);

} // namespace quillo
