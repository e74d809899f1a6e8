/*
 * Gives scroll areas an accessibility element of their own, plus two helpers for scrolling pages.
 * The factory that the first ScrollArea installs creates the element when Qt asks for one. Count,
 * child, index and hit test all go through one list built anew at each call, so they agree on
 * order and content. scrolledColumn sets up a page, and reveal settles the layouts before it
 * scrolls.
 */
#include "design/components/ScrollArea.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include <mutex>

namespace quillo {

namespace {

class ScrollAreaAccessible : public QAccessibleWidget
{
public:
    explicit ScrollAreaAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::Client)
    {}

    // The base check comes first: once the widget is gone, area() is null.
    bool isValid() const override { return QAccessibleWidget::isValid() && area()->viewport(); }

    // Tab passes a plain scroll area by (KeyboardFocus): the controls in it are the stops, and it
    // reads focusable only while a click has given it the focus.
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.focusable = state.focused;
        return state;
    }

    int childCount() const override { return int(shown().size()); }

    QAccessibleInterface *child(int index) const override
    {
        const QWidgetList children = shown();
        if (index < 0 || index >= children.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(children.at(index));
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // The way back from element to widget; null, an object that is no widget and a widget not
        // in the list all give -1.
        QObject *object = child ? child->object() : nullptr;
        if (!object || !object->isWidgetType())
            return -1;
        return int(shown().indexOf(static_cast<QWidget *>(object)));
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        if (!widget() || !widget()->isVisible())
            return nullptr;
        for (QWidget *child : shown()) {
            // x and y are screen coordinates, so the child's rectangle is put in them too.
            if (QRect(child->mapToGlobal(QPoint(0, 0)), child->size()).contains(x, y))
                return QAccessible::queryAccessibleInterface(child);
        }
        return nullptr;
    }

private:
    QAbstractScrollArea *area() const { return static_cast<QAbstractScrollArea *>(widget()); }

    // The viewport, the containers of the scroll bars shown and the corner widget shown.
    QWidgetList shown() const
    {
        QWidgetList children;
        QAbstractScrollArea *scroll = area();
        if (!scroll)
            return children;
        if (QWidget *viewport = scroll->viewport())
            children << viewport;
        for (QScrollBar *bar : {scroll->horizontalScrollBar(), scroll->verticalScrollBar()}) {
            // Qt wraps each scroll bar in a container, and that container, not the bar, is the
            // area's child.
            if (bar && bar->isVisible() && bar->parentWidget())
                children << bar->parentWidget();
        }
        if (QWidget *corner = scroll->cornerWidget(); corner && corner->isVisible())
            children << corner;
        return children;
    }
};

QAccessibleInterface *scrollAreaFactory(const QString &className, QObject *object)
{
    // This must match the class name in the meta-object, namespace included: after a rename the
    // factory would answer null and Qt's own element would be used.
    if (className == QLatin1String("quillo::ScrollArea") && object && object->isWidgetType())
        return new ScrollAreaAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

ScrollArea::ScrollArea(QWidget *parent) : QScrollArea(parent)
{
    static std::once_flag installed;
    // The factory serves the whole process, so the first area built installs it for all.
    std::call_once(installed, [] { QAccessible::installFactory(scrollAreaFactory); });
}

QVBoxLayout *ScrollArea::scrolledColumn(QWidget &owner, QWidget *page, int padding, int spacing)
{
    auto *scroll = new ScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // The page gets its layout before setWidget, as QScrollArea requires; a layout added
    // afterwards can leave the page invisible.
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(spacing);
    scroll->setWidget(page);
    // `owner` must not have a layout yet, since Qt does not replace an existing one.
    auto *outer = new QVBoxLayout(&owner);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    return column;
}

void ScrollArea::reveal(QWidget &widget, int margin)
{
    // Goes from the innermost scroll area outwards, so an outer one scrolls to where the inner one
    // has already moved the widget.
    for (QWidget *above = widget.parentWidget(); above; above = above->parentWidget()) {
        auto *scroll = qobject_cast<QScrollArea *>(above);
        QWidget *page = scroll ? scroll->widget() : nullptr;
        // A widget can be inside a scroll area but outside its page, as a corner widget is;
        // scrolling would not move it.
        if (!page || !page->isAncestorOf(&widget))
            continue;
        // The page takes its new size and places its children now, not a turn later.
        for (QWidget *laid = widget.parentWidget(); laid; laid = laid->parentWidget()) {
            if (QLayout *layout = laid->layout())
                layout->activate();
            if (laid == page)
                break;
        }
        // A QScrollArea fits its resizable page and scroll bar ranges on this event. It is sent,
        // not posted, so that ensureWidgetVisible already works with the new geometry.
        QEvent request(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(scroll, &request);
        scroll->ensureWidgetVisible(&widget, margin, margin);
    }
}

} // namespace quillo
