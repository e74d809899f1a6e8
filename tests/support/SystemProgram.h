#pragma once

#include "core/ProcessRunner.h"

#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace quillo::test {

// A system tool by name, looked up in the system folders too (sbin is not always on PATH).
inline QString findProgram(const QString &name)
{
    return QStandardPaths::findExecutable(
        name, {"/usr/sbin", "/usr/bin", "/sbin", "/bin", "/usr/local/sbin", "/usr/local/bin"});
}

inline ProcessRunner::Result runProgram(const QString &program, const QStringList &arguments)
{
    return ProcessRunner::shared().run(findProgram(program), arguments);
}

} // namespace quillo::test
