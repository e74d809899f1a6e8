#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QList>
#include <QVariantList>

namespace quillo::test {

// A stand-in for the desktop's notification server on a test bus: records the arguments of
// every Notify call and answers with a new id. Answers on the thread it lives on.
class FakeNotificationServer : public QDBusVirtualObject
{
    Q_OBJECT

public:
    explicit FakeNotificationServer(QDBusConnection bus);
    ~FakeNotificationServer() override;

    QList<QVariantList> notifications() const { return m_notifications; }

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

private:
    QDBusConnection m_bus;
    QList<QVariantList> m_notifications;
};

} // namespace quillo::test
