#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QList>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace quillo {

// Accessibility of a control that draws a row of options itself (segments, tabs, the rows of a
// list): each option is a child element with its name, description, selected and disabled
// states and a press action that does what a click does (none without `press`). The enabled
// options of a row that takes the focus are focusable, and while the row has the focus its
// current option (by default its first selected one) is focused, as the focus events tell. A
// panel of options (the grouping role) with a name of its own reads its choice in force after it
// ("Restore mode, Full Backup"), and tells the new name as the choice changes. GUI thread.
class OptionRowAccessible : public QAccessibleWidget
{
public:
    struct Options {
        QAccessible::Role role; // of each option
        std::function<int()> count;
        std::function<QString(int)> name;
        std::function<QString(int)> description;
        std::function<bool(int)> selected;
        std::function<bool(int)> enabled;
        std::function<QRect(int)> rect;         // widget coordinates
        std::function<void(int)> press;         // empty: no action
        std::function<QString(int)> value = {}; // none: no value
        std::function<int()> current = {};      // none: the first selected option
    };

    OptionRowAccessible(QWidget *widget, QAccessible::Role role, Options options);
    ~OptionRowAccessible() override;

    QString text(QAccessible::Text t) const override;
    // The row's states; while its current option reads focused, the row does not.
    QAccessible::State state() const override;
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    // The current option while the row has the focus, as Qt's item views give their current
    // item; else the row itself when focused.
    QAccessibleInterface *focusChild() const override;

    const Options &options() const { return m_options; }
    QWidget *rowWidget() const { return widget(); }
    // The option focused while the row has the focus; -1 for none.
    int currentOption() const;

    // Gives every M8OptionRow this interface (installed once per application).
    static void install();

    // Tell assistive technology of a new choice in `row` as Qt's own radio groups do: the
    // checked state of each option at `changed` (when its options are radio buttons), and the
    // focus on the chosen option while the row has the keyboard focus.
    static void tellSelectionChanged(QWidget &row, QAccessible::Role optionRole,
                                     const QList<int> &changed);
    static void tellChosen(QWidget &row, int option);
    // Tells assistive technology of `row` taking the focus as its current option taking it, so
    // that a reader lands on the option in one move; the row's own focus when it has no current
    // option. Once, as the row is made.
    static void tellFocusOnCurrent(QWidget &row);
    // The row a list of `count` rows drawn by itself moves to from `current` by `event`'s key
    // (Up, Down, Home, End, no modifier but the keypad's); nothing when the key is not the
    // list's. The row may lie outside the list: the list keeps its ends.
    static std::optional<int> rowForKey(const QKeyEvent &event, int current, int count);

private:
    Options m_options;
    mutable std::vector<QAccessible::Id> m_children;
};

} // namespace quillo
