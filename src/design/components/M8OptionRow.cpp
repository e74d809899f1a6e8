/*
 * Handles the selection, pointer and keys of a row of options whose geometry comes from a subclass
 * through optionAt() and optionRect(). A press is kept as an index, and a release on the same
 * option goes through clickOption() to choose(), which the arrow keys call directly; choose() sets
 * the selection, then emits activated(). The selection is a value compared with each option's, not
 * an index, so it outlives a change of options. m_hovers runs parallel to m_options and is rebuilt
 * with it.
 */
#include "design/components/M8OptionRow.h"

#include "design/components/OptionRowAccessible.h"

#include <QHoverEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include <utility>

namespace quillo {

M8OptionRow::M8OptionRow(QWidget *parent) : M8Control(parent)
{
    setFocusPolicy(Qt::TabFocus);
    OptionRowAccessible::install();
}

M8OptionRow::~M8OptionRow() = default;

void M8OptionRow::setOptions(const QList<M8SegmentedOption> &options)
{
    m_options = options;
    m_hovers.clear();
    for (qsizetype i = 0; i < m_options.size(); ++i) {
        auto hover = std::make_unique<M8HoverModifier>();
        connect(hover.get(), &M8HoverModifier::amountChanged, this, [this] { update(); });
        m_hovers.push_back(std::move(hover));
    }
    // Indexes into the old list may now name another option or none.
    m_pressed = -1;
    m_current = -1;
    updateHoverEnabled();
    // Last, so that the subclass lays out with the options, hover modifiers and indexes already in
    // step.
    optionsChanged();
}

void M8OptionRow::setSelection(const QVariant &selection)
{
    if (selection == m_selection)
        return;
    QList<int> changed;
    for (int i = 0; i < m_options.size(); ++i) {
        // Compares old and new state, so it has to run before m_selection is overwritten. Going
        // from A to C in A, B, C lists 0 and 2.
        if ((m_options[i].value == m_selection) != (m_options[i].value == selection))
            changed << i;
    }
    m_selection = selection;
    update();
    OptionRowAccessible::tellSelectionChanged(*this, optionRole(), changed);
    Q_EMIT selectionChanged(m_selection);
}

bool M8OptionRow::isSelected(int index) const
{
    return index >= 0 && index < m_options.size() && m_options[index].value == m_selection;
}

int M8OptionRow::currentOption() const
{
    // Lets the keys get past equal values: in A, A, B with option 1 chosen, Right goes on to 2,
    // whereas starting from the first selected option would lead back to 1.
    if (isSelected(m_current))
        return m_current;
    for (int i = 0; i < m_options.size(); ++i) {
        if (isSelected(i))
            return i;
    }
    return -1;
}

bool M8OptionRow::isOptionEnabled(int index) const
{
    return isEnabled() && index >= 0 && index < m_options.size() && !m_options[index].isDisabled;
}

void M8OptionRow::clickOption(int index)
{
    if (isOptionEnabled(index))
        choose(index);
}

QString M8OptionRow::optionHelp(int) const
{
    return {};
}

QString M8OptionRow::optionValue(int) const
{
    return {};
}

void M8OptionRow::choose(int index)
{
    m_current = index;
    // Copied before setSelection(), whose selectionChanged() may lead a listener to replace the
    // options.
    const QVariant value = m_options[index].value;
    const bool changed = value != m_selection;
    setSelection(value);
    if (changed)
        OptionRowAccessible::tellChosen(*this, index);
    Q_EMIT activated(value);
}

bool M8OptionRow::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        trackPointer(static_cast<QHoverEvent *>(event)->position());
        break;
    case QEvent::HoverLeave:
        // Stands for no option: the subclass's optionAt() has to return −1 here for all hovers to
        // end.
        trackPointer(QPointF(-1, -1));
        break;
    default:
        break;
    }
    return M8Control::event(event);
}

void M8OptionRow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange) {
        updateHoverEnabled();
        if (!isEnabled())
            m_pressed = -1;
    }
    M8Control::changeEvent(event);
}

void M8OptionRow::mousePressEvent(QMouseEvent *event)
{
    const int index = optionAt(event->position());
    if (event->button() != Qt::LeftButton || !isOptionEnabled(index)) {
        event->ignore();
        return;
    }
    m_pressed = index;
}

void M8OptionRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_pressed < 0) {
        event->ignore();
        return;
    }
    const int pressed = std::exchange(m_pressed, -1);
    if (optionAt(event->position()) == pressed)
        clickOption(pressed);
}

void M8OptionRow::keyPressEvent(QKeyEvent *event)
{
    const int step = event->key() == Qt::Key_Left ? -1 : event->key() == Qt::Key_Right ? 1 : 0;
    if (step == 0 || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        M8Control::keyPressEvent(event);
        return;
    }
    int current = currentOption();
    // Starts one step outside the row: of three options, Right tries −1 + 1 = 0 first and Left
    // tries 3 − 1 = 2.
    if (current < 0)
        current = step > 0 ? -1 : int(m_options.size());
    // Disabled options are skipped and the ends do not wrap; with none left in that direction the
    // selection stays.
    for (int index = current + step; index >= 0 && index < m_options.size(); index += step) {
        if (isOptionEnabled(index)) {
            choose(index);
            return;
        }
    }
}

void M8OptionRow::updateHoverEnabled()
{
    for (std::size_t i = 0; i < m_hovers.size(); ++i)
        m_hovers[i]->setEnabled(isOptionEnabled(int(i)));
}

void M8OptionRow::trackPointer(const QPointF &widgetPoint)
{
    const int index = optionAt(widgetPoint);
    for (std::size_t i = 0; i < m_hovers.size(); ++i)
        m_hovers[i]->setPointerInside(int(i) == index);
}

} // namespace quillo
