#pragma once

#include <QString>

#include <stdexcept>
#include <stop_token>

namespace quillo {

// The volume could not be unmounted or ejected; what() is the description for the user.
class EjectError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Unmounting and ejecting removable volumes. Blocking: call it from a worker thread.
class VolumeEjector
{
public:
    virtual ~VolumeEjector() = default;

    // Unmounts every mounted file system of the drive that holds the volume mounted at
    // `mountPath`, then ejects or powers off that drive where it allows. Throws EjectError
    // when any step fails, quillo::Cancelled when stopped, also while a step is waiting.
    virtual void unmountAndEject(const QString &mountPath, std::stop_token stop) = 0;

    // The ejector of this system (UDisks2 on the system bus).
    static VolumeEjector &system();
};

} // namespace quillo
