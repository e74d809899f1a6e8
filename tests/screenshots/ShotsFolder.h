#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QString>

namespace quillo::test {

// Where the screenshot programs put their pictures: $QUILLO_SHOTS_DIR, else shots/ beside the
// program; made when missing.
inline QString shotsFolder()
{
    const QString folder = qEnvironmentVariableIsSet("QUILLO_SHOTS_DIR")
                               ? qEnvironmentVariable("QUILLO_SHOTS_DIR")
                               : QCoreApplication::applicationDirPath() + "/shots";
    QDir().mkpath(folder);
    return folder;
}

} // namespace quillo::test
