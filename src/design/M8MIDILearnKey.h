#pragma once

#include "design/M8MIDILearnContext.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace quillo {

// The learn context a host widget (the sample editor) installs on itself for every control
// below it. Controls find the nearest one up their parent chain through M8MIDILearnFollower and
// see defaultValue() without one. A new context reaches every following control at once. GUI
// thread.
class M8MIDILearnKey : public QObject
{
    Q_OBJECT

public:
    // Learning off, nothing selected or bound, select() does nothing, no key. Made once.
    static const M8MIDILearnContext &defaultValue();
    // The one installed on `widget` itself; null when none.
    static M8MIDILearnKey *on(const QWidget *widget);
    // The nearest one from `widget` up its parent chain; null when none.
    static M8MIDILearnKey *nearest(const QWidget *widget);

    // Installs itself on `host` (a child of it); the controls below follow from now on.
    explicit M8MIDILearnKey(QWidget *host);

    const M8MIDILearnContext &context() const { return m_context; }
    void setContext(M8MIDILearnContext context);

Q_SIGNALS:
    void contextChanged();

private:
    M8MIDILearnContext m_context = defaultValue();
};

// Keeps one control on the context of its nearest M8MIDILearnKey: looks it up when made, when
// the control moves to another parent or is shown, and when a key is installed above it or goes
// away; hands each context to `apply`. While no key was ever found it hands nothing, so a
// context set on the control directly stays. Owned by the control. GUI thread.
class M8MIDILearnFollower : public QObject
{
    Q_OBJECT

public:
    M8MIDILearnFollower(QWidget *control, std::function<void(const M8MIDILearnContext &)> apply);

    M8MIDILearnKey *key() const { return m_key; }
    // Looks the key up again and applies its context when it changed.
    void refresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow(M8MIDILearnKey *key);

    QWidget *m_control;
    std::function<void(const M8MIDILearnContext &)> m_apply;
    QPointer<M8MIDILearnKey> m_key;
    QMetaObject::Connection m_changed;
    QMetaObject::Connection m_gone;
    bool m_followed = false;
};

} // namespace quillo
