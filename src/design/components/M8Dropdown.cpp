/*
 * Joins a button and a popup list into one value chooser. A click on the button runs through
 * toggleOpen() and setOpen() to present(), which builds a new list and popover for each opening.
 * The list reports back through pick() or a close request, while a dismissal from outside arrives
 * in dismissedBySystem(). These paths share m_open and m_popover, and each updates them before it
 * announces the change, so listeners and assistive technologies read the new state. An
 * accessibility adapter presents the whole as one combo box.
 */
#include "design/components/M8Dropdown.h"

#include "design/components/M8DropdownButton.h"
#include "design/components/M8DropdownList.h"
#include "design/components/M8Popover.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>

namespace quillo {

namespace {

// Assistive technologies see the dropdown as one combo box: its name, the selected label as its
// value, a press that opens or closes the list and, while it is open, the list as its child.
class DropdownAccessible : public QAccessibleWidget
{
public:
    explicit DropdownAccessible(M8Dropdown *dropdown)
        : QAccessibleWidget(dropdown, QAccessible::ComboBox)
    {
        addControllingSignal(QStringLiteral("selectionPicked(QVariant)"));
    }

    M8Dropdown *dropdown() const { return static_cast<M8Dropdown *>(widget()); }

    QString text(QAccessible::Text type) const override
    {
        switch (type) {
        case QAccessible::Name:
            return dropdown()->accessibilityLabel();
        case QAccessible::Value:
            return dropdown()->selectedLabel();
        default:
            return QAccessibleWidget::text(type);
        }
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        state.expanded = dropdown()->isOpen();
        state.collapsed = !dropdown()->isOpen();
        // The button inside takes the focus for it: it is the element that is focused.
        state.focusable = false;
        state.focused = false;
        return state;
    }
    // The button inside, then the open list.
    int childCount() const override { return dropdown()->list() ? 2 : 1; }
    // Index 1 answers only while the list is open, in step with childCount(); other indexes give
    // nullptr.
    QAccessibleInterface *child(int index) const override
    {
        M8DropdownList *list = dropdown()->list();
        if (index == 0)
            return QAccessible::queryAccessibleInterface(dropdown()->field());
        return index == 1 && list ? QAccessible::queryAccessibleInterface(list) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        for (int i = 0; i < childCount(); ++i) {
            // Comparing pointers works because Qt caches one interface per object, so asking again
            // for the same child returns the same interface.
            if (child && this->child(i) == child)
                return i;
        }
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        // Runs from the last child to the first, so the open list wins over the button where the
        // two overlap.
        for (int i = childCount() - 1; i >= 0; --i) {
            QAccessibleInterface *shown = child(i);
            if (shown && shown->rect().contains(x, y))
                return shown;
        }
        return nullptr;
    }

    QStringList actionNames() const override { return {pressAction(), showMenuAction()}; }
    void doAction(const QString &action) override
    {
        if (action == pressAction() || action == showMenuAction())
            dropdown()->toggleOpen();
    }
};

// Qt calls this with the class names of an object from the most derived upwards. Returning nullptr
// for other names lets Qt go on to its other factories, and the exact name match is what makes the
// static_cast valid.
QAccessibleInterface *accessibleFactory(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    if (className == QLatin1String("quillo::M8Dropdown"))
        return new DropdownAccessible(static_cast<M8Dropdown *>(object));
    return nullptr;
}

// In a state change event the set flags mark which states changed, not their new values, so both
// are true for opening and closing alike. The new values are read from state(), which asks
// isOpen(); m_open must therefore be updated before this is called.
void announceOpen(M8Dropdown *dropdown)
{
    if (!QAccessible::isActive())
        return;
    QAccessible::State changed;
    changed.expanded = true;
    changed.collapsed = true;
    QAccessibleStateChangeEvent event(dropdown, changed);
    QAccessible::updateAccessibility(&event);
}

void installAccessibleFactory()
{
    // The static initialiser runs once per process, so the factory is registered a single time
    // however many dropdowns are built.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

// The button is created with selectedLabel(), which reads m_options and m_selection. That works
// because both are declared before m_field in the class and so are initialised first; keep that
// order. The button has no parent until the layout adopts it.
M8Dropdown::M8Dropdown(const M8MenuOptions &options, const QVariant &selection,
                       const QString &accessibilityLabel, QWidget *parent)
    : QWidget(parent), m_options(options), m_selection(selection),
      m_accessibilityLabel(accessibilityLabel), m_field(new M8DropdownButton(selectedLabel()))
{
    installAccessibleFactory();
    m_field->setCaption(m_accessibilityLabel);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_field);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(m_field, &M8DropdownButton::clicked, this, &M8Dropdown::toggleOpen);
}

M8Dropdown::~M8Dropdown()
{
    if (m_popover) {
        // Disconnected first, so that deleting the popover cannot call dismissedBySystem() on a
        // dropdown that is being destroyed.
        disconnect(m_popover, nullptr, this, nullptr);
        delete m_popover;
    }
}

// The selection is kept even when no new option has its value; the button then shows an empty
// label until an option matches again.
void M8Dropdown::setOptions(const M8MenuOptions &options)
{
    m_options = options;
    m_field->setLabel(selectedLabel());
    if (M8DropdownList *open = list())
        open->setOptions(options);
}

void M8Dropdown::setSelection(const QVariant &selection)
{
    m_selection = selection;
    m_field->setLabel(selectedLabel());
}

void M8Dropdown::setAccessibilityLabel(const QString &label)
{
    m_accessibilityLabel = label;
    m_field->setCaption(label);
    if (M8DropdownList *open = list())
        open->setAccessibleName(label);
}

QString M8Dropdown::selectedLabel() const
{
    return selectedLabel(m_options, m_selection);
}

QString M8Dropdown::selectedLabel(const M8MenuOptions &options, const QVariant &selection)
{
    // With duplicate values the first option in order gives the label.
    for (const M8MenuOption &option : options) {
        if (option.value == selection)
            return option.label;
    }
    return {};
}

M8DropdownList *M8Dropdown::list() const
{
    // The cast holds because present() is the one place that creates the popover, and it hands it
    // an M8DropdownList. As m_popover is a QPointer, this also gives nullptr once the popover has
    // been deleted.
    return m_popover ? static_cast<M8DropdownList *>(m_popover->content()) : nullptr;
}

void M8Dropdown::setClock(ControlClock *clock)
{
    m_clock = clock;
    if (M8DropdownList *open = list())
        open->setClock(clock);
}

// An open list closes whatever the guard says. With a dismissal at 1000 ms, a click at 1200 ms
// leaves the list closed and one at 1300 ms opens it. Only dismissedBySystem() sets m_closedAt, so
// closing by the button, by a pick or by Escape does not delay the next opening.
void M8Dropdown::toggleOpen()
{
    const bool wasOpen = m_open;
    const bool guardPassed = !m_closedAt || clock().now() - *m_closedAt >= kReopenGuard;
    setOpen(!wasOpen && guardPassed);
}

void M8Dropdown::setOpen(bool open)
{
    if (open == m_open)
        return;
    m_open = open;
    if (open) {
        present();
    } else if (m_popover) {
        // Cut off before closing, so that this close is not also handled as a dismissal, which
        // would start the reopen guard. Clearing m_popover then makes list() return nullptr for
        // the listeners called below.
        disconnect(m_popover, nullptr, this, nullptr);
        m_popover->closeQuietly();
        m_popover = nullptr;
    }
    announceOpen(this);
    Q_EMIT openChanged(open);
}

// The list starts with the current options and selection, and with the button's width as its
// minimum. All connections are made before the popover is shown, so no early signal is missed.
void M8Dropdown::present()
{
    auto *list = new M8DropdownList(m_options, m_selection, m_field->bounds().width());
    list->setClock(m_clock);
    list->setAccessibleName(m_accessibilityLabel);
    // The dropdown is passed as the parent; the list's accessible interface looks for its owner at
    // the parent of its window.
    m_popover = new M8Popover(list, this);
    connect(list, &M8DropdownList::picked, this, &M8Dropdown::pick);
    connect(list, &M8DropdownList::closeRequested, this, [this] { setOpen(false); });
    connect(m_popover, &M8Popover::dismissed, this, &M8Dropdown::dismissedBySystem);
    m_popover->showBelow(m_field, m_field->bounds().toAlignedRect());
}

// Selection and label change before the signal, so a slot that reads selection() gets the new
// value. The list closes last, which puts openChanged(false) after selectionPicked().
void M8Dropdown::pick(const QVariant &value)
{
    m_selection = value;
    m_field->setLabel(selectedLabel());
    Q_EMIT selectionPicked(value);
    setOpen(false);
}

void M8Dropdown::dismissedBySystem()
{
    m_popover = nullptr;
    // If the dropdown already counts as closed, neither the guard time nor the signals are
    // touched.
    if (!m_open)
        return;
    m_closedAt = clock().now();
    m_open = false;
    announceOpen(this);
    Q_EMIT openChanged(false);
}

} // namespace quillo
