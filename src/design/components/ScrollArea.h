#pragma once

#include <QScrollArea>

class QVBoxLayout;

namespace quillo {

// The scroll area every screen uses. Assistive technology reads it as Qt reads its own: the
// viewport, then the scroll bars and the corner shown at the moment of each question. A reader
// that counted those before a scroll bar went away and then asks for one past the end gets
// nothing (Qt's own element reads past the end of its list). GUI thread.
class ScrollArea : public QScrollArea
{
    Q_OBJECT

public:
    explicit ScrollArea(QWidget *parent = nullptr);

    // Fills `owner` with a frameless scroll area that scrolls `page` (taken) up and down only,
    // and returns the column laid out on `page`, `padding` from its edges, `spacing` apart.
    static QVBoxLayout *scrolledColumn(QWidget &owner, QWidget *page, int padding, int spacing);
    // Scrolls the scroll areas `widget` is in to show it, `margin` around it, placed as its
    // layouts place it now (also one just shown).
    static void reveal(QWidget &widget, int margin = 8);
};

} // namespace quillo
