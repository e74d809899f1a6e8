#pragma once

#include <cstdint>

namespace quillo::test {

// While alive, the calling thread loses the power to read or search past file permissions
// (CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH leave its effective set), so a test that runs as
// root sees EACCES on a mode-000 folder like any other user. Restores the set on destruction.
// Does nothing for a thread that never had those powers.
class NoAccessOverride
{
public:
    NoAccessOverride();
    ~NoAccessOverride();
    NoAccessOverride(const NoAccessOverride &) = delete;
    NoAccessOverride &operator=(const NoAccessOverride &) = delete;

private:
    std::uint32_t m_savedEffective = 0;
    bool m_changed = false;
};

} // namespace quillo::test
