#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace quillo::test {

// Sets (or, for a null value, removes) one environment variable for the fixture's lifetime
// and puts the old state back afterwards. For single-threaded test bodies.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char *name, const QByteArray &value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        set(value.isNull(), value);
    }
    ~ScopedEnvironment() { set(!m_had, m_old); }
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

private:
    void set(bool remove, const QByteArray &value)
    {
        if (remove)
            qunsetenv(m_name);
        else
            qputenv(m_name, value);
    }

    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

} // namespace quillo::test
