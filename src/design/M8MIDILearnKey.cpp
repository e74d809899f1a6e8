/*
 * Carries a learn context from a host widget to the controls below it. The key is a child of the
 * host and each follower a child of its control. A follower walks up the parents to the nearest
 * key, applies its context and subscribes to changes. Installing or destroying a key, reparenting
 * the control and showing it start a new lookup.
 */
#include "design/M8MIDILearnKey.h"

#include <QEvent>
#include <QWidget>

namespace quillo {

const M8MIDILearnContext &M8MIDILearnKey::defaultValue()
{
    static const M8MIDILearnContext context{false, std::nullopt,           {},
                                            {},    [](const QString &) {}, std::nullopt};
    return context;
}

M8MIDILearnKey *M8MIDILearnKey::on(const QWidget *widget)
{
    return widget ? widget->findChild<M8MIDILearnKey *>(QString(), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

M8MIDILearnKey *M8MIDILearnKey::nearest(const QWidget *widget)
{
    for (; widget; widget = widget->parentWidget()) {
        if (auto *key = on(widget))
            return key;
    }
    return nullptr;
}

// `host` must not be null. The base constructor has already made this a child of it, so the
// followers' lookup finds the new key, while those with a nearer key keep theirs.
M8MIDILearnKey::M8MIDILearnKey(QWidget *host) : QObject(host)
{
    // Controls already below the host move over to this key.
    for (auto *follower : host->findChildren<M8MIDILearnFollower *>())
        follower->refresh();
}

void M8MIDILearnKey::setContext(M8MIDILearnContext context)
{
    m_context = std::move(context);
    Q_EMIT contextChanged();
}

M8MIDILearnFollower::M8MIDILearnFollower(QWidget *control,
                                         std::function<void(const M8MIDILearnContext &)> apply)
    : QObject(control), m_control(control), m_apply(std::move(apply))
{
    control->installEventFilter(this);
    refresh();
}

void M8MIDILearnFollower::refresh()
{
    auto *key = M8MIDILearnKey::nearest(m_control);
    if (key != m_key)
        follow(key);
}

void M8MIDILearnFollower::follow(M8MIDILearnKey *key)
{
    // Without this, a control that moved would still receive contexts from its former key.
    disconnect(m_changed);
    disconnect(m_gone);
    m_key = key;
    if (key) {
        m_changed = connect(key, &M8MIDILearnKey::contextChanged, this,
                            [this] { m_apply(m_key->context()); });
        // The next key up takes over, or the default.
        m_gone = connect(key, &QObject::destroyed, this, [this] {
            m_key = nullptr;
            // During destroyed() the key is no more than a QObject, so the lookup by type passes
            // over it.
            follow(M8MIDILearnKey::nearest(m_control));
        });
        m_followed = true;
        m_apply(key->context());
    } else if (m_followed) {
        m_apply(M8MIDILearnKey::defaultValue());
    }
}

bool M8MIDILearnFollower::eventFilter(QObject *watched, QEvent *event)
{
    // Moving an ancestor sends the control no ParentChange, so Show catches that case.
    if (watched == m_control &&
        (event->type() == QEvent::ParentChange || event->type() == QEvent::Show))
        refresh();
    return QObject::eventFilter(watched, event);
}

} // namespace quillo
