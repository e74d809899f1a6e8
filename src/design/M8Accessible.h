#pragma once

#include <QAccessible>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace quillo {

// A number that assistive technology reads and steps (a meter's level, a bar's percent, a
// stepper's count).
struct M8AccessibleRange {
    double value = 0;
    double lower = 0;
    double upper = 0;
    double step = 0; // 0: no smallest step
    // The step the value text shows (0.001 for "0.300s"); 0: the step.
    double shown = 0;
    // The number shown for one unit of value (100 for a fraction shown as "40%"): what
    // assistive technology reads and sets is value × scale.
    double scale = 1;
};

// `text` without the decorative glyphs that open or close it (rules, arrows, play and stop
// shapes, middle dots): "── VERIFY" reads "VERIFY", "Next →" reads "Next".
QString accessibleSpokenText(const QString &text);

// How the unit of a value text is spoken, where the text is a number with a unit: "dB" for
// "+0.1 dB", "seconds" for "2.363s", "percent" for "40%", "times" for "1.0×"; empty for a bare
// number; none for a value in words ("LIN", "EXP +0.1", "AUTO").
std::optional<QString> accessibleUnitOf(const QString &valueText);

// `name` with the unit `valueText` is shown in, where it is a number with one: "Output gain, dB"
// for "+1.2 dB", "Timeline" for "1:15.3".
QString accessibleNameWithUnit(const QString &name, const QString &valueText);

// A fraction (0...1, clamped; not a number counts as 0) in whole percent for a value text: "42%".
QString accessiblePercentText(double fraction);

// `text` ended as a sentence for a reader: a full stop after it, unless it ends with one, an
// ellipsis ("COPY…"), a question or an exclamation mark.
QString accessibleSentence(const QString &text);

// `text` with the dots that part its fields on screen (" · ", " • ") said as a pause: "/media/M8,
// BFF-9663".
QString accessibleSpokenSeparators(const QString &text);

// The description assistive technology reads beside `name`: none where it only says the name
// again, as a reader speaks the name and then the description.
QString accessibleDescriptionBeside(const QString &name, const QString &description);

// The words of the static text shown inside `content` (itself included), in widget order,
// joined with ", ": the name of a control whose label is other widgets.
QString accessibleWordsIn(const QWidget *content);
// The words of the static text beside `control` (its parent's other widgets, else its
// grandparent's): the name of a control whose caller placed its label beside it.
QString accessibleWordsBeside(const QWidget *control);

// Gives `widget` the accessible name `name` (a heading that says more than it shows). While the
// widget has the focus the change is told only once the focus has gone: Qt's bridge tells a
// reader of a changed name without the name, which a reader fails on for the element it speaks.
// A design control reads the new name at once when asked (a reader that had not asked yet hears
// it); any other widget keeps its old one until then.
void setAccessibleNameOutsideFocus(QWidget &widget, const QString &name);

// The accessibility of a design control: what assistive technology sees of it, given by the
// control itself so every control built on it has a role, a name, a value, its states and its
// actions by construction. A widget inherits this beside its QWidget base; one interface factory,
// installed by the first such widget, serves them all. GUI thread.
//
// Actions follow the role unless a control says otherwise: buttons, tabs, list items and radio
// buttons offer press (toggle while they have an on/off state), sliders, dials and spin boxes
// increase and decrease. The value text reaches assistive technology as the value and as the
// element's text; a range adds the numeric value.
class M8Accessible
{
public:
    M8Accessible();
    virtual ~M8Accessible() = default;

    // Installs the interface factory (once per application). Design controls that do not
    // inherit this are read as a group (with child widgets) or a picture.
    static void install();
    // Hears every change a design control tells assistive technology of, whether or not any
    // listens: how a test sees them. Empty: nothing hears them but assistive technology.
    using ChangeWatcher = std::function<void(QAccessible::Event type, QObject *object)>;
    static void setChangeWatcher(ChangeWatcher watcher);
    // Tells assistive technology of a change of an element that is not a design control of its
    // own (an option of a row): the watcher hears it, then Qt when assistive technology listens.
    // Every change a design control tells passes here. A value change of an element without a
    // numeric value is told as the change of its description, which leads with its value text;
    // an element that opened or closed (a state change of `expanded`) is told so on the bus too.
    static void tell(QAccessibleEvent &event);

    virtual QAccessible::Role accessibleRole() const = 0;
    // The name when the widget has no accessible name of its own (a label's text); after it the
    // tooltip. Empty by default.
    virtual QString accessibleFallbackName() const { return {}; }
    // The value as announced ("−18 dB", "4/4", "On"); empty for none. Without a range it also
    // leads the description.
    virtual QString accessibleValueText() const { return {}; }
    // The numeric value, if the element has one.
    virtual std::optional<M8AccessibleRange> accessibleRange() const { return std::nullopt; }
    // The on/off state of a check box or switch; none for elements without one.
    virtual std::optional<bool> accessibleChecked() const { return std::nullopt; }
    // Adds states beyond enabled, focus and checked: selected, expanded, pressed.
    virtual void addAccessibleStates(QAccessible::State &state) const { Q_UNUSED(state); }
    // The child widget a reader finds the focus on while this widget holds it (a list's current
    // row, which reads focused then); none for the widget itself.
    virtual QWidget *accessibleFocusChild() const { return nullptr; }
    // Whether the value text is what a state says (expanded or collapsed, on or off): it is
    // then told by the state alone, not in the description.
    bool accessibleStateIsValue() const;
    // Whether the press (or toggle) action is offered; by role by default.
    virtual bool accessiblePressable() const;
    // What a click does.
    virtual void accessiblePress() {}
    // Whether increase and decrease are offered; by role by default.
    virtual bool accessibleAdjustable() const;
    // One step up (+1) or down (−1).
    virtual void accessibleAdjust(int direction) { Q_UNUSED(direction); }
    // Asks for `value`, already clamped to the range and put on its step grid (counted from the
    // lower bound); only called for an element with a range. Does nothing by default.
    virtual void accessibleSetValue(double value) { Q_UNUSED(value); }
    // `value` as assistive technology may set it on `range`: clamped, and on the step grid
    // counted from the lower bound when there is a step. Not a number gives none.
    static std::optional<double> settableValue(double value, const M8AccessibleRange &range);
    // The value assistive technology reads of `range`: within the range (where a control shows
    // a value past it), in the unit shown (its scale), rounded to the decimals of the step it is
    // shown in, so that a value reached by steps reads as its text does (−0.3, not
    // −0.30000000000000004).
    static double toldValue(const M8AccessibleRange &range);
    // `value` (a bound of `range`, or its value within it) as assistive technology reads it: in
    // the unit shown, rounded alike, so that no value reads past the bound it is read against.
    static double toldBound(const M8AccessibleRange &range, double value);
    // The smallest step assistive technology reads of `range`, in the unit shown: the step the
    // value text shows, so that a reader speaks as many decimals as the screen.
    static double toldStep(const M8AccessibleRange &range);
    // Whether a child widget is announced as a child element; every one by default.
    virtual bool accessibleShowsChild(const QWidget *child) const
    {
        Q_UNUSED(child);
        return true;
    }
    // The interface for `self` (this object as a widget); the common one by default. A control
    // with elements of its own (a row of swatches) returns its own.
    virtual QAccessibleInterface *createAccessibleInterface(QWidget *self);

protected:
    // Tell assistive technology that the value text or the states changed (cheap when no
    // assistive technology listens). Only a state that differs from the one last read or told
    // is told: checked as Qt tells it, expanded and pressed (which Qt's bridge does not carry)
    // as the state changes a Linux reader hears.
    void accessibleValueChanged();
    void accessibleStateChanged();
    // Tell assistive technology that the name changed (static text that shows something new).
    void accessibleNameChanged();

private:
    friend class M8AccessibleStates;
    // The told states (checked, expanded, pressed, selected, focused) as bits; none before the
    // first read or telling.
    mutable std::optional<unsigned> m_toldStates;
};

} // namespace quillo
