#pragma once

#include <QByteArray>

#include <ctime>
#include <optional>

namespace quillo::test {

// Sets (or, with nothing, removes) one environment variable for the life of the guard and
// puts the old state back afterwards. Setting "TZ" also makes the C library read it again.
class ScopedEnv
{
public:
    ScopedEnv(const char *name, const std::optional<QByteArray> &value) : m_name(name)
    {
        if (qEnvironmentVariableIsSet(name))
            m_old = qgetenv(name);
        apply(value);
    }
    ~ScopedEnv() { apply(m_old); }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    void apply(const std::optional<QByteArray> &value)
    {
        if (value)
            qputenv(m_name, *value);
        else
            qunsetenv(m_name);
        if (qstrcmp(m_name, "TZ") == 0)
            ::tzset();
    }

    const char *m_name;
    std::optional<QByteArray> m_old;
};

} // namespace quillo::test
