/*
 * Drops two capabilities from the calling thread's effective set and puts the saved set back on
 * destruction. Capabilities belong to a thread, so the object must be destroyed on the thread that
 * made it.
 */
#include "support/NoAccessOverride.h"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>

#include <unistd.h>

namespace quillo::test {

namespace {

constexpr std::uint32_t kOverrideBits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

bool getCaps(__user_cap_data_struct (&data)[2])
{
    // Pid 0 means the calling thread. This version passes 64 bits in two structs, and the first
    // holds capabilities 0 to 31, both override bits among them.
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &header, data) == 0;
}

bool setCaps(__user_cap_data_struct (&data)[2])
{
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capset, &header, data) == 0;
}

} // namespace

NoAccessOverride::NoAccessOverride()
{
    __user_cap_data_struct data[2] = {};
    if (!getCaps(data)) {
        ADD_FAILURE() << "capget failed";
        return;
    }
    m_savedEffective = data[0].effective;
    if ((data[0].effective & kOverrideBits) == 0)
        return;
    // The permitted set is left as it is, which is what allows the destructor to raise the bits
    // again.
    data[0].effective &= ~kOverrideBits;
    m_changed = setCaps(data);
    if (!m_changed)
        ADD_FAILURE() << "capset failed";
}

NoAccessOverride::~NoAccessOverride()
{
    if (!m_changed)
        return;
    __user_cap_data_struct data[2] = {};
    if (!getCaps(data))
        return;
    data[0].effective = m_savedEffective;
    if (!setCaps(data))
        ADD_FAILURE() << "cannot restore capabilities";
}

} // namespace quillo::test
