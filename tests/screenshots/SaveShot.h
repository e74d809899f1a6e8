#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace quillo::test {

// Saves a picture of `widget` as <name>.png in $QUILLO_SHOTS_DIR, else in shots/ beside the
// program, once pending events have run.
inline void saveShot(QWidget *widget, const QString &name)
{
    ASSERT_NE(widget, nullptr) << name.toStdString();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    const QString folder = qEnvironmentVariableIsSet("QUILLO_SHOTS_DIR")
                               ? qEnvironmentVariable("QUILLO_SHOTS_DIR")
                               : QCoreApplication::applicationDirPath() + "/shots";
    QDir().mkpath(folder);
    EXPECT_TRUE(widget->grab().save(folder + "/" + name + ".png")) << name.toStdString();
}

} // namespace quillo::test
