#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace quillo::test {

// Runs an X tool (xdotool, setxkbmap, trayer) to its end; true when it exited with status 0.
inline bool runX11Program(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

#ifdef QUILLO_XDOTOOL
// Types a key combination ("ctrl+q") into the focused window.
inline bool xdotool(const QString &keys)
{
    return runX11Program(QStringLiteral(QUILLO_XDOTOOL), {QStringLiteral("key"), keys});
}

// Types key combinations one after the other.
inline bool xdotool(const QStringList &keys)
{
    return runX11Program(QStringLiteral(QUILLO_XDOTOOL), QStringList{QStringLiteral("key")} + keys);
}
#endif

} // namespace quillo::test
