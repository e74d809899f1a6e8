#pragma once

#include "design/M8Control.h"
#include "design/components/M8HoverModifier.h"
#include "design/components/M8SegmentedOption.h"

#include <QAccessible>
#include <QList>
#include <QRectF>
#include <QVariant>

#include <memory>
#include <vector>

namespace quillo {

// Base of the controls that show a row of options and select one value (the segmented control,
// the flow tabs). The option whose value equals the selection shows as selected (several when
// their values are equal; none when no value matches). A click (press and release on the same
// enabled option) chooses it: the selection takes its value and activated() is emitted, even when
// it was selected already. Each option tracks the pointer with its own M8HoverModifier, enabled
// while the control and the option are. With the keyboard focus (by Tab) Left and Right choose
// the neighbouring enabled option. A new selection is told to assistive technology as Qt's
// radio groups tell theirs (OptionRowAccessible). GUI thread.
class M8OptionRow : public M8Control
{
    Q_OBJECT

public:
    ~M8OptionRow() override;

    const QList<M8SegmentedOption> &options() const { return m_options; }
    void setOptions(const QList<M8SegmentedOption> &options);

    QVariant selection() const { return m_selection; }
    void setSelection(const QVariant &selection);

    bool isSelected(int index) const;
    // The option the keys step from, which has the focus while the row does: the one chosen last
    // while it is selected, else the first selected one; -1 for none.
    int currentOption() const;
    // The control and the option are enabled.
    bool isOptionEnabled(int index) const;
    // Does what a click on option `index` does; nothing for a disabled or missing option.
    void clickOption(int index);

    // The option whose hit area holds `widgetPoint`, or -1.
    virtual int optionAt(const QPointF &widgetPoint) const = 0;
    // Where option `index` is drawn, in widget coordinates.
    virtual QRectF optionRect(int index) const = 0;
    // Help text of option `index`; none by default.
    virtual QString optionHelp(int index) const;
    // The accessible value of option `index`; none by default.
    virtual QString optionValue(int index) const;
    // How assistive technologies see each option.
    virtual QAccessible::Role optionRole() const = 0;

    M8HoverModifier &optionHover(int index) { return *m_hovers.at(std::size_t(index)); }

Q_SIGNALS:
    // The user chose the option with `value` (also when it was selected already).
    void activated(const QVariant &value);
    void selectionChanged(const QVariant &value);

protected:
    explicit M8OptionRow(QWidget *parent = nullptr);

    // What choosing option `index` does: selects its value and emits activated().
    virtual void choose(int index);
    // The options changed: lay them out again.
    virtual void optionsChanged() = 0;
    double hoverAmount(int index) const { return m_hovers.at(std::size_t(index))->amount(); }

    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void updateHoverEnabled();
    void trackPointer(const QPointF &widgetPoint);

    QList<M8SegmentedOption> m_options;
    QVariant m_selection;
    std::vector<std::unique_ptr<M8HoverModifier>> m_hovers;
    int m_pressed = -1;
    int m_current = -1; // the option chosen last
};

} // namespace quillo
