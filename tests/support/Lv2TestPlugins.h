#pragma once

#include <QCoreApplication>
#include <QDir>

namespace quillo::test {

// Puts the test bundle (tests/lv2 of the build folder) and the system's plug-ins on LV2_PATH,
// before the process's plug-in world is made.
inline void useTestPlugins()
{
    static const bool once = [] {
        const QString bundle =
            QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../lv2"));
        qputenv("LV2_PATH", (bundle + QStringLiteral(":/usr/lib/lv2")).toUtf8());
        return true;
    }();
    (void)once;
}

} // namespace quillo::test
