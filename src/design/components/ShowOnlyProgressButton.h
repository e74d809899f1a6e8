#pragma once

#include "design/components/M8IconButton.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QShortcut;

namespace quillo {

// The action "show only the progress" that a window's content offers to the buttons inside it
// (the key M8ShowOnlyProgressKey of its environment): present only while an operation runs.
// A child object of the widget that offers it. GUI thread.
class ShowOnlyProgressEnvironment : public QObject
{
    Q_OBJECT

public:
    using Action = std::function<void()>;

    // Offers `action` to the widgets below `scope`; nothing withdraws it.
    static void set(QWidget &scope, std::optional<Action> action);
    // The environment of the nearest of `widget` and its ancestors that has one; nullptr if none.
    static ShowOnlyProgressEnvironment *nearest(const QWidget *widget);

    const std::optional<Action> &action() const { return m_action; }

Q_SIGNALS:
    void changed();

private:
    explicit ShowOnlyProgressEnvironment(QWidget *scope);

    std::optional<Action> m_action;
};

// The button that shrinks the window to the progress strip: an icon button that calls the
// environment's action, with the shortcut Ctrl+Shift+M while it is on screen. Hidden while no
// action is offered. GUI thread.
class ShowOnlyProgressButton : public M8IconButton
{
    Q_OBJECT

public:
    explicit ShowOnlyProgressButton(QWidget *parent = nullptr);

    bool isOffered() const;
    QShortcut *shortcut() const { return m_shortcut; }

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void bind();
    void refresh();
    void trigger();

    QPointer<ShowOnlyProgressEnvironment> m_environment;
    QMetaObject::Connection m_connection;
    QPointer<QWidget> m_watchedParent;
    QShortcut *m_shortcut;
};

} // namespace quillo
