#pragma once

#include <QScrollArea>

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
};

} // namespace quillo
