/*
 * Answers settings lookups over D-Bus at a moment the test chooses, so a client can be observed
 * while it is still waiting. Incoming reads are recorded and queued, and one later call answers
 * the whole queue with values or errors. Announced changes go out as signals and also update the
 * stored settings, so later answers carry the new value.
 */
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QVariantMap>

#include <utility>

namespace quillo::test {

// The desktop portal's settings on a test bus. Keeps each Read until answerAll(); a setting
// missing from `settings` ("namespace/key") gets the portal's not-found error.
class FakeSettingsPortal : public QDBusVirtualObject
{
public:
    FakeSettingsPortal(QDBusConnection bus, QVariantMap settings)
        : m_bus(std::move(bus)), m_settings(std::move(settings))
    {
        // The object goes up before the name, so a client that sees the name finds the object in
        // place. The destructor goes in reverse.
        m_bus.registerVirtualObject(kPath, this);
        m_bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
    ~FakeSettingsPortal() override
    {
        m_bus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        m_bus.unregisterObject(kPath);
    }

    // Every setting asked for so far, in order.
    const QStringList &asked() const { return m_asked; }
    qsizetype waiting() const { return m_waiting.size(); }

    void answerAll()
    {
        // The queue is emptied before the first reply goes out, so a Read arriving meanwhile waits
        // for the next call.
        for (const QDBusMessage &question : std::exchange(m_waiting, {})) {
            const QString setting = question.arguments().value(0).toString() + u'/' +
                                    question.arguments().value(1).toString();
            if (!m_settings.contains(setting)) {
                m_bus.send(question.createErrorReply(
                    QStringLiteral("org.freedesktop.portal.Error.NotFound"), setting));
                continue;
            }
            // A Read answer is a variant inside a variant, hence the double wrapping; the change
            // signal wraps its value once.
            const QVariant inner = QVariant::fromValue(QDBusVariant(m_settings.value(setting)));
            m_bus.send(question.createReply(QVariant::fromValue(QDBusVariant(inner))));
        }
    }

    // Announces a new value of a setting ("namespace/key"), as the portal does when it changes.
    void announce(const QString &setting, const QVariant &value)
    {
        m_settings.insert(setting, value);
        QDBusMessage signal =
            QDBusMessage::createSignal(kPath, QStringLiteral("org.freedesktop.portal.Settings"),
                                       QStringLiteral("SettingChanged"));
        // Splits at the first slash: "a.b/c" becomes "a.b" and "c".
        signal << setting.section(u'/', 0, 0) << setting.section(u'/', 1)
               << QVariant::fromValue(QDBusVariant(value));
        m_bus.send(signal);
    }

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        // False leaves the call to Qt as unhandled. True without a reply keeps the caller waiting.
        if (message.member() != QLatin1String("Read") || message.arguments().size() != 2)
            return false;
        m_asked.append(message.arguments().value(0).toString() + u'/' +
                       message.arguments().value(1).toString());
        m_waiting.append(message);
        return true;
    }

private:
    static inline const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");

    QDBusConnection m_bus;
    QVariantMap m_settings;
    QStringList m_asked;
    QList<QDBusMessage> m_waiting;
};

} // namespace quillo::test
