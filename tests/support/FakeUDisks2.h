#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>

namespace quillo::test {

// A stand-in for the UDisks2 disk service on a test bus: an object manager listing block
// devices with file systems and their drives, answering Unmount, Eject and PowerOff. It answers
// on the thread it lives on, so the code under test must call it from another thread.
class FakeUDisks2 : public QDBusVirtualObject
{
    Q_OBJECT

public:
    static inline const QString kRoot = QStringLiteral("/org/freedesktop/UDisks2");

    // Takes the service name and the object tree on `bus`; both are given back on destruction.
    explicit FakeUDisks2(QDBusConnection bus);
    ~FakeUDisks2() override;

    // Object names are the last path component ("sdb", "sdb1").
    void addDrive(const QString &name, bool ejectable, bool canPowerOff);
    // A file system on a block device of `drive` ("" for a device without a drive).
    void addFileSystem(const QString &name, const QString &drive, const QStringList &mountPoints);
    // The next call of `method` on the object `name` fails with this D-Bus error.
    void failNext(const QString &name, const QString &method, const QString &errorName,
                  const QString &message);

    // The next call of `method` on the object `name` gets no answer until answerHeld(): a
    // service that takes long.
    void holdNext(const QString &name, const QString &method);
    int heldCount() const { return int(m_held.size()); }
    // Answers the held calls with success, changing nothing.
    void answerHeld();

    // The calls that changed something, as "Method name" ("Unmount sdb1", "Eject sdb").
    QStringList calls() const { return m_calls; }

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

private:
    struct Drive {
        bool ejectable = false;
        bool canPowerOff = false;
    };
    struct FileSystem {
        QString drive;
        QStringList mountPoints;
    };

    QDBusConnection m_bus;
    QHash<QString, Drive> m_drives;
    QHash<QString, FileSystem> m_fileSystems;
    QHash<QString, QPair<QString, QString>> m_failures; // "Method name" → error, message
    QStringList m_calls;
    QSet<QString> m_holds; // "Method name"
    QList<QDBusMessage> m_held;
};

} // namespace quillo::test
