#pragma once

#include <umockdev.h>

namespace quillo::test {

// A umockdev testbed: a fake sysfs whose uevents reach udev monitors. umockdev's preload only
// answers under umockdev-wrapper (a test entry of its own) and once a testbed exists, so make
// the testbed first, then ask `active()`. Converts to the testbed for umockdev's calls.
class UdevTestbed
{
public:
    UdevTestbed() : m_testbed(umockdev_testbed_new()) {}
    ~UdevTestbed() { g_object_unref(m_testbed); }
    UdevTestbed(const UdevTestbed &) = delete;
    UdevTestbed &operator=(const UdevTestbed &) = delete;

    static bool active() { return umockdev_in_mock_environment(); }
    // A fresh, empty sysfs.
    void renew()
    {
        g_object_unref(m_testbed);
        m_testbed = umockdev_testbed_new();
    }
    operator UMockdevTestbed *() const { return m_testbed; }

private:
    UMockdevTestbed *m_testbed;
};

} // namespace quillo::test
