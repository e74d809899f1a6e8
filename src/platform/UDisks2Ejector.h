#pragma once

#include "platform/VolumeEjector.h"

#include <QDBusConnection>

namespace quillo {

// Ejects through the UDisks2 disk service: finds the block device whose file system is
// mounted at the path, unmounts every mounted file system of that device's drive, then ejects
// the drive when it is ejectable, else powers it off when it can be (neither: the unmount is
// all). Blocking D-Bus calls, each ended early by the stop token; any thread but the one that
// runs the connection's service objects (the wait runs a local event loop on the caller's thread).
class UDisks2Ejector final : public VolumeEjector
{
public:
    explicit UDisks2Ejector(QDBusConnection bus);

    void unmountAndEject(const QString &mountPath, std::stop_token stop) override;

private:
    QDBusConnection m_bus;
};

} // namespace quillo
