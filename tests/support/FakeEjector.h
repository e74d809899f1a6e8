#pragma once

#include "platform/VolumeEjector.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <mutex>

namespace quillo::test {

// An ejector for machines without a card reader: records each mount path it is asked to eject
// and fails the first `failures` calls with "The volume is busy.", every call for
// `failingMountPath` with the same text, or every call while `failure` holds a text. Called from
// the model's workers; set the failures before the call.
class FakeEjector : public VolumeEjector
{
public:
    void unmountAndEject(const QString &mountPath, std::stop_token) override
    {
        const int call = ++calls;
        const std::lock_guard lock(mutex);
        ejected.append(mountPath);
        if (!failure.isEmpty())
            throw EjectError(failure.toStdString());
        if (call <= failures || (!failingMountPath.isEmpty() && mountPath == failingMountPath))
            throw EjectError("The volume is busy.");
    }

    std::atomic<int> calls = 0;
    std::atomic<int> failures = 0;
    std::mutex mutex;
    QStringList ejected;
    QString failure;
    QString failingMountPath;
};

} // namespace quillo::test
