#pragma once

#include <QByteArray>

#include <stdexcept>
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

    // Adds the devices of `description` (umockdev-record's text: "P:", "E:", "A:" and "N:"
    // lines, devices parted by a blank line, parents first) and tells each one's "add" in that
    // order. A device whose "N:" line has no contents gets a /dev node that is a
    // pseudo-terminal; `terminal` gives its controlling end.
    void plug(const QByteArray &description)
    {
        GError *error = nullptr;
        if (!umockdev_testbed_add_from_string(m_testbed, description.constData(), &error)) {
            const std::runtime_error failure(error ? error->message : "bad description");
            g_clear_error(&error);
            throw failure;
        }
        for (const QByteArray &line : description.split('\n')) {
            if (!line.startsWith("P:"))
                continue;
            const QByteArray path = "/sys" + line.mid(2).trimmed();
            umockdev_testbed_uevent(m_testbed, path.constData(), "add");
        }
    }
    // The controlling end of the pseudo-terminal behind `devNode` ("/dev/ttyACM0"), owned by
    // the testbed; -1 when there is none.
    int terminal(const char *devNode) const
    {
        return umockdev_testbed_get_dev_fd(m_testbed, devNode);
    }

private:
    UMockdevTestbed *m_testbed;
};

} // namespace quillo::test
