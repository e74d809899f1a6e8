#pragma once

#include "design/ControlClock.h"
#include "design/components/M8MenuOption.h"
#include "design/components/M8Popover.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace quillo {

class M8DropdownButton;
class M8DropdownList;

// Chooses one value out of labelled options. At rest a dropdown button showing the label of the
// selection; a click opens the list in a popup below it, at least as wide as the button. Picking
// a row sets the selection, emits selectionPicked() and closes the list. A click on the button
// within 0.3 s of the popup being dismissed from outside (the very click that dismissed it, say)
// does not reopen it. Assistive technologies see a combo box named by the accessibility label;
// its button, which takes the focus, reads "<label>, <selected label>", and the open list is
// named by the label.
// GUI thread.
class M8Dropdown : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kReopenGuard{300};

    explicit M8Dropdown(const M8MenuOptions &options = {}, const QVariant &selection = {},
                        const QString &accessibilityLabel = {}, QWidget *parent = nullptr);
    ~M8Dropdown() override;

    const M8MenuOptions &options() const { return m_options; }
    void setOptions(const M8MenuOptions &options);
    QVariant selection() const { return m_selection; }
    // Shows `selection`; emits nothing.
    void setSelection(const QVariant &selection);
    QString accessibilityLabel() const { return m_accessibilityLabel; }
    void setAccessibilityLabel(const QString &label);

    // The label of the first option whose value is the selection; empty when none is.
    QString selectedLabel() const;
    static QString selectedLabel(const M8MenuOptions &options, const QVariant &selection);

    bool isOpen() const { return m_open; }
    // The button's action: opens the list when it is closed and was not dismissed within the
    // last 0.3 s; closes it otherwise.
    void toggleOpen();

    M8DropdownButton *field() const { return m_field; }
    // The open list; nullptr while closed.
    M8DropdownList *list() const;
    M8Popover *popover() const { return m_popover; }

    ControlClock &clock() const { return m_clock ? *m_clock : ControlClock::steady(); }
    // `clock` must outlive the dropdown; nullptr goes back to the steady clock.
    void setClock(ControlClock *clock);

Q_SIGNALS:
    // The user chose a row (even the selected one).
    void selectionPicked(const QVariant &value);
    void openChanged(bool open);

private:
    void setOpen(bool open);
    void present();
    void pick(const QVariant &value);
    void dismissedBySystem();

    M8MenuOptions m_options;
    QVariant m_selection;
    QString m_accessibilityLabel;
    M8DropdownButton *m_field;
    QPointer<M8Popover> m_popover;
    bool m_open = false;
    std::optional<ControlClock::TimePoint> m_closedAt;
    ControlClock *m_clock = nullptr;
};

} // namespace quillo
