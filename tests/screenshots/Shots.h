#pragma once

#include "core/RsyncLocations.h"
#include "design/ReduceMotion.h"
#include "design/ScrollBarTheme.h"
#include "design/windows/MainWindowPresenter.h"
#include "support/LooksAtRest.h"
#include "support/Wait.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include "ShellServices.h"
#include <gtest/gtest.h>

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

// Runs pending events and waits until the eased looks under `widget` have come to rest and
// been painted.
inline void settleForShot(QWidget &widget)
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(waitUntil([&] { return looksAtRest(widget); }));
    QCoreApplication::processEvents();
}

// Saves a picture of `widget` as <name>.png in the shots folder, once pending events have run
// and its looks have come to rest.
inline void saveShot(QWidget *widget, const QString &name)
{
    ASSERT_NE(widget, nullptr) << name.toStdString();
    settleForShot(*widget);
    EXPECT_TRUE(widget->grab().save(shotsFolder() + "/" + name + ".png")) << name.toStdString();
}

// Saves a picture of `window`, dimmed with `sheet` (if any) drawn over its middle `top` below its
// top as the sheet shows over it, as <name>.png in the shots folder, once pending events have run
// and the looks of both have come to rest.
inline void saveSheetOverWindow(QWidget &window, QWidget *sheet, const QString &name, int top = 60)
{
    settleForShot(window);
    if (sheet)
        settleForShot(*sheet);
    QPixmap picture = window.grab();
    if (sheet) {
        const QPixmap over = sheet->grab();
        QPainter painter(&picture);
        painter.fillRect(picture.rect(), QColor(0, 0, 0, 90));
        painter.drawPixmap((picture.width() - over.width()) / 2, top, over);
    }
    EXPECT_TRUE(picture.save(shotsFolder() + "/" + name + ".png")) << name.toStdString();
}

inline void saveSheetOverWindow(QWidget &window, QWidget &sheet, const QString &name, int top = 60)
{
    saveSheetOverWindow(window, &sheet, name, top);
}

// The shell's services as pictures want them: no motion, the app's scroll bars, the system
// rsync, a backup folder always reachable and no main window yet. Puts motion back at its end.
class ShotShell : public ShellServices
{
public:
    explicit ShotShell(FirmwareSideOptions firmwareOptions = {})
        : ShellServices(nullptr, std::move(firmwareOptions))
    {
        overrideReduceMotion(true);
        installScrollBarTheme(*qApp);
        settings.setRsyncPath(QString::fromLatin1(kSystemRsyncPath));
        backup->backupLocationAvailable = [](const QString &) { return true; };
        MainWindowPresenter::setMainWindow(nullptr);
    }
    ~ShotShell()
    {
        MainWindowPresenter::setMainWindow(nullptr);
        overrideReduceMotion(std::nullopt);
    }
};

} // namespace quillo::test
