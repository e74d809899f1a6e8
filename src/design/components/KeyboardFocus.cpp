#include "design/components/KeyboardFocus.h"

#include "design/components/ScrollArea.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDialog>
#include <QHash>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QPersistentModelIndex>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace quillo::KeyboardFocus {

namespace {

// Every widget of `root`'s window under `root`, parents before children.
void collect(QWidget *root, QList<QWidget *> &out)
{
    for (QObject *child : root->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (!widget || widget->isWindow())
            continue;
        out.append(widget);
        collect(widget, out);
    }
}

using Key = QKeySequence::StandardKey;

// The keys that move a field's caret or selection, or copy from it: a read-only field's too.
constexpr Key kReadingKeys[] = {
    QKeySequence::MoveToNextChar,
    QKeySequence::MoveToPreviousChar,
    QKeySequence::MoveToNextWord,
    QKeySequence::MoveToPreviousWord,
    QKeySequence::MoveToStartOfLine,
    QKeySequence::MoveToEndOfLine,
    QKeySequence::MoveToStartOfBlock,
    QKeySequence::MoveToEndOfBlock,
    QKeySequence::MoveToStartOfDocument,
    QKeySequence::MoveToEndOfDocument,
    QKeySequence::SelectNextChar,
    QKeySequence::SelectPreviousChar,
    QKeySequence::SelectNextWord,
    QKeySequence::SelectPreviousWord,
    QKeySequence::SelectStartOfLine,
    QKeySequence::SelectEndOfLine,
    QKeySequence::SelectStartOfBlock,
    QKeySequence::SelectEndOfBlock,
    QKeySequence::SelectStartOfDocument,
    QKeySequence::SelectEndOfDocument,
    QKeySequence::SelectAll,
    QKeySequence::Copy,
};
// The keys that change a field's text.
constexpr Key kWritingKeys[] = {
    QKeySequence::Cut,
    QKeySequence::Paste,
    QKeySequence::Undo,
    QKeySequence::Redo,
    QKeySequence::Delete,
    QKeySequence::Backspace,
    QKeySequence::DeleteStartOfWord,
    QKeySequence::DeleteEndOfWord,
    QKeySequence::DeleteEndOfLine,
};
// A field of more lines than one moves between them too, and starts a new one.
constexpr Key kLinesKeys[] = {
    QKeySequence::MoveToNextLine, QKeySequence::MoveToPreviousLine,
    QKeySequence::MoveToNextPage, QKeySequence::MoveToPreviousPage,
    QKeySequence::SelectNextLine, QKeySequence::SelectPreviousLine,
    QKeySequence::SelectNextPage, QKeySequence::SelectPreviousPage,
};
constexpr Key kNewLineKeys[] = {QKeySequence::InsertParagraphSeparator,
                                QKeySequence::InsertLineSeparator};

template <std::size_t N> bool matchesAny(const QKeyEvent &key, const Key (&keys)[N])
{
    return std::any_of(std::begin(keys), std::end(keys),
                       [&key](Key each) { return key.matches(each); });
}

// A key that types a character: no modifier but Shift (or the keypad's), below Escape.
bool types(const QKeyEvent &key)
{
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    return (modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier) &&
           key.key() < Qt::Key_Escape && !key.text().isEmpty();
}

bool isTabStop(const QWidget *widget)
{
    // A plain scroll area only holds controls; the ones in it are the stops.
    return widget->isVisible() && widget->isEnabled() && !widget->focusProxy() &&
           (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus &&
           !qobject_cast<const QScrollArea *>(widget);
}

// Gives the keys that `window` had back to the window it came from: its parent's, else that of
// `opener`, the control that had them as it showed, which takes them again.
void giveBack(QWidget &window, QWidget *opener)
{
    const QWidget *focused = QApplication::focusWidget();
    if (focused && focused->window() != &window)
        return;
    if (QWidget *parent = window.parentWidget()) {
        parent->window()->activateWindow();
        return;
    }
    if (!opener || !opener->window()->isVisible())
        return;
    opener->window()->activateWindow();
    if (opener->isVisible() && opener->isEnabled())
        opener->setFocus(Qt::ActiveWindowFocusReason);
}

// Set on a window while hideAsTheProgramLeaves hides it.
constexpr char kLeaving[] = "quilloHiddenAsTheProgramLeaves";

// Hands its window's keys back as the window hides (handBackOnHide).
class HandBackOnHide : public QObject
{
public:
    explicit HandBackOnHide(QWidget &window) : QObject(&window), m_window(window)
    {
        window.installEventFilter(this);
    }

    static HandBackOnHide *of(QWidget &window)
    {
        for (QObject *child : window.children())
            if (auto *handing = dynamic_cast<HandBackOnHide *>(child))
                return handing;
        return nullptr;
    }

    // The control with the keys now, unless it is in the window.
    void recordOpener()
    {
        if (QWidget *focused = QApplication::focusWidget(); focused && !opened(focused))
            m_opener = focused;
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != &m_window)
            return false;
        if (event->type() == QEvent::Show) {
            recordOpener();
        } else if (event->type() == QEvent::Hide && !m_window.property(kLeaving).toBool()) {
            giveBack(m_window, m_opener);
        }
        return false;
    }

private:
    // In the window, or in a window it opened.
    bool opened(const QWidget *widget) const
    {
        for (; widget; widget = widget->parentWidget())
            if (widget == &m_window)
                return true;
        return false;
    }

    QWidget &m_window;
    QPointer<QWidget> m_opener;
};

// Takes the focus back into its window while the window shows (holdWhileShown).
class FocusHold : public QObject
{
public:
    explicit FocusHold(QWidget &window) : QObject(&window), m_window(window)
    {
        connect(qApp, &QApplication::focusChanged, this, &FocusHold::moved);
    }

private:
    // In the window, or in a window it opened.
    bool holds(const QWidget *widget) const
    {
        for (; widget; widget = widget->parentWidget())
            if (widget == &m_window)
                return true;
        return false;
    }

    void moved(QWidget *old, QWidget *now)
    {
        if (!m_window.isVisible())
            return;
        if (holds(old))
            m_left = old;
        if (!now || holds(now))
            return;
        // Once the window that took it has finished taking it.
        QMetaObject::invokeMethod(this, &FocusHold::takeBack, Qt::QueuedConnection);
    }

    void takeBack()
    {
        const QWidget *focused = QApplication::focusWidget();
        if (!m_window.isVisible() || !focused || holds(focused))
            return;
        QWidget *back = m_left && m_left->isVisible() ? m_left.data() : m_window.focusWidget();
        m_window.activateWindow();
        if (back)
            back->setFocus(Qt::ActiveWindowFocusReason);
    }

    QWidget &m_window;
    QPointer<QWidget> m_left;
};

} // namespace

bool showsRing(const QWidget &widget)
{
    return widget.hasFocus() && widget.window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

bool opensMenu(const QKeyEvent &event)
{
    return (event.key() == Qt::Key_Menu && event.modifiers() == Qt::NoModifier) ||
           (event.key() == Qt::Key_F10 && event.modifiers() == Qt::ShiftModifier);
}

void popUpByKey(QMenu &menu, const QPoint &at)
{
    menu.popup(at);
    for (QAction *action : menu.actions()) {
        if (action->isEnabled() && !action->isSeparator()) {
            menu.setActiveAction(action);
            return;
        }
    }
}

bool isReturn(const QKeyEvent &event)
{
    return (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) &&
           (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool isPress(const QKeyEvent &event)
{
    return (event.key() == Qt::Key_Space && event.modifiers() == Qt::NoModifier) || isReturn(event);
}

bool closesWindow(const QKeyEvent &event)
{
    return (event.key() == Qt::Key_Escape && event.modifiers() == Qt::NoModifier) ||
           event.matches(QKeySequence::Close);
}

void hideAsTheProgramLeaves(QWidget &window)
{
    window.setProperty(kLeaving, true);
    window.hide();
    window.setProperty(kLeaving, QVariant());
}

void handBack(QWidget &window)
{
    giveBack(window, nullptr);
}

int runModal(QDialog &dialog)
{
    const int result = dialog.exec();
    handBack(dialog);
    return result;
}

void handBackOnHide(QWidget &window)
{
    new HandBackOnHide(window);
}

void openedAgain(QWidget &window)
{
    if (HandBackOnHide *handing = HandBackOnHide::of(window))
        handing->recordOpener();
}

void holdWhileShown(QWidget &window)
{
    new FocusHold(window);
}

bool fieldEditsWith(const QWidget *widget, const QKeyEvent &key)
{
    if (!widget)
        return false;
    bool lines = false;
    bool readOnly = false;
    if (const auto *line = qobject_cast<const QLineEdit *>(widget)) {
        readOnly = line->isReadOnly();
    } else if (const auto *text = qobject_cast<const QTextEdit *>(widget)) {
        lines = true;
        readOnly = text->isReadOnly();
        if (readOnly && !(text->textInteractionFlags() & Qt::TextSelectableByKeyboard))
            return false;
    } else if (const auto *plain = qobject_cast<const QPlainTextEdit *>(widget)) {
        lines = true;
        readOnly = plain->isReadOnly();
        if (readOnly && !(plain->textInteractionFlags() & Qt::TextSelectableByKeyboard))
            return false;
    } else {
        return false;
    }
    if (matchesAny(key, kReadingKeys) || (lines && matchesAny(key, kLinesKeys)))
        return true;
    if (readOnly)
        return false;
    // A line edit also empties its line (Ctrl+U on Linux), which a text edit does not do.
    return types(key) || matchesAny(key, kWritingKeys) ||
           (lines ? matchesAny(key, kNewLineKeys) : key.matches(QKeySequence::DeleteCompleteLine));
}

bool clickOnReturn(QAbstractButton &button, const QKeyEvent &event)
{
    if (!isReturn(event))
        return false;
    if (!event.isAutoRepeat())
        button.click();
    return true;
}

QList<QWidget *> tabStops(const QWidget &root)
{
    QList<QWidget *> all;
    collect(const_cast<QWidget *>(&root), all);
    QList<QWidget *> stops;
    for (QWidget *widget : std::as_const(all))
        if (isTabStop(widget))
            stops.append(widget);
    return stops;
}

bool focusNext(QWidget &window, bool forward)
{
    QList<QWidget *> all;
    collect(&window, all);
    const qsizetype count = all.size();
    // While a window over it has the keys (a question), from the widget that gets them back.
    QWidget *focused = QApplication::focusWidget();
    if (!focused || focused->window() != window.window())
        focused = window.focusWidget();
    const qsizetype at = all.indexOf(focused);
    for (qsizetype step = 1; step <= count; ++step) {
        // From the focused widget on; from the edge when the focus is elsewhere.
        const qsizetype start = at < 0 ? (forward ? -1 : count) : at;
        const qsizetype index = ((start + (forward ? step : -step)) % count + count) % count;
        QWidget *candidate = all.at(index);
        if (isTabStop(candidate)) {
            focus(*candidate, forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return false;
}

void focus(QWidget &widget, Qt::FocusReason reason)
{
    widget.setFocus(reason);
    ScrollArea::reveal(widget);
}

bool isInside(const QWidget &area)
{
    const QWidget *focused = QApplication::focusWidget();
    return focused && (focused == &area || area.isAncestorOf(focused));
}

bool holdsKeys(const QWidget &widget)
{
    return widget.hasFocus() && widget.isActiveWindow();
}

namespace {

// The current rows of the item views that have not the keys, kept for their return.
class CurrentRows : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::FocusIn && event->type() != QEvent::FocusOut)
            return false;
        auto *view = qobject_cast<QAbstractItemView *>(watched);
        QItemSelectionModel *selection = view ? view->selectionModel() : nullptr;
        if (selection == nullptr || view->window()->windowType() == Qt::Popup ||
            !rowsReadByQt(*view))
            return false;
        if (event->type() == QEvent::FocusOut) {
            const QModelIndex current = selection->currentIndex();
            if (static_cast<QFocusEvent *>(event)->reason() == Qt::PopupFocusReason ||
                !current.isValid())
                return false;
            if (!m_kept.contains(view))
                connect(view, &QObject::destroyed, this,
                        [this, view = static_cast<QObject *>(view)] { m_kept.remove(view); });
            m_kept.insert(view, current);
            selection->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
            return false;
        }
        // Before the view makes its first row current for want of one.
        const QPersistentModelIndex kept = m_kept.take(view);
        if (kept.isValid() && !selection->currentIndex().isValid())
            selection->setCurrentIndex(kept, QItemSelectionModel::NoUpdate);
        return false;
    }

private:
    // Qt's own interface of a list, tree or table, not one of the program's, which reads its rows
    // itself.
    static bool rowsReadByQt(QAbstractItemView &view)
    {
        QAccessibleInterface *element = QAccessible::queryAccessibleInterface(&view);
        return element != nullptr && element->tableInterface() != nullptr &&
               dynamic_cast<QAccessibleWidget *>(element) == nullptr;
    }

    QHash<QObject *, QPersistentModelIndex> m_kept;
};

} // namespace

void keepCurrentRowsWithTheKeys()
{
    static CurrentRows *rows = [] {
        auto *made = new CurrentRows;
        made->setParent(qApp);
        qApp->installEventFilter(made);
        return made;
    }();
    Q_UNUSED(rows);
}

bool moveInto(QWidget &area, QWidget *preferred)
{
    if (preferred && isTabStop(preferred) && area.isAncestorOf(preferred)) {
        focus(*preferred, Qt::OtherFocusReason);
        return true;
    }
    const QList<QWidget *> stops = tabStops(area);
    if (stops.isEmpty())
        return false;
    focus(*stops.first(), Qt::OtherFocusReason);
    return true;
}

Place placeIn(QWidget &area)
{
    const qsizetype index = tabStops(area).indexOf(QApplication::focusWidget());
    return {&area, index, index < 0 ? QString() : QApplication::focusWidget()->objectName()};
}

void restore(const Place &place)
{
    if (!place.area || place.index < 0)
        return;
    const QList<QWidget *> stops = tabStops(*place.area);
    if (stops.isEmpty())
        return;
    // Controls before it may have come or gone: its name finds it again.
    if (!place.name.isEmpty()) {
        for (QWidget *stop : stops) {
            if (stop->objectName() == place.name) {
                focus(*stop, Qt::OtherFocusReason);
                return;
            }
        }
    }
    focus(*stops.at(std::min(place.index, stops.size() - 1)), Qt::OtherFocusReason);
}

void retire(QPointer<QWidget> &kept, QWidget *old)
{
    if (kept && kept != old)
        kept->deleteLater();
    if (old)
        old->hide();
    kept = old;
}

} // namespace quillo::KeyboardFocus
