#pragma once

#include <QObject>
#include <QString>

namespace quillo {

// Volumes mounted and unmounted on this system, one signal each, for every observer of the
// application. The mount watcher posts here; tests may emit the signals themselves.
class VolumeEvents : public QObject
{
    Q_OBJECT

public:
    // The one instance, made on first use and living on the application's main thread.
    static VolumeEvents &instance();

Q_SIGNALS:
    void didMount(const QString &mountPath);
    void didUnmount(const QString &mountPath);

private:
    VolumeEvents() = default;
};

} // namespace quillo
