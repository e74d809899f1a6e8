// Screenshots of the drawn M8 in a window: dark (tube) and light (LCD), lit with a drawn stand-in
// for the M8's screen, and frozen power frames. Run under a display (xvfb-run); the pixel ratio
// comes from QT_SCALE_FACTOR.
//
//     quillo_monitor_screenshots <output prefix>

#include "design/Theme.h"
#include "remote/ui/M8Monitor.h"
#include "remote/ui/M8MonitorPowerKey.h"

#include <QApplication>
#include <QPainter>
#include <QWidget>

#include <cstdio>

namespace {

// A stand-in for the M8's screen: its background and a few rows of text.
class Screen : public QWidget
{
protected:
    // All measures follow the widget's size, so the picture keeps its proportions at whatever size
    // it is given. At a height of 240 the text is 15 pixels high and the seven baselines run from
    // 40 to 160 in steps of 20.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0));
        painter.setPen(QColor(0, 222, 255));
        QFont font("JetBrains Mono");
        // A pixel size and not a point size, so that the text follows the picture and not the
        // display's DPI.
        font.setPixelSize(height() / 16);
        painter.setFont(font);
        const QStringList rows{
            "SONG",        "", "  00 00 -- -- --", "  01 03 02 -- --", "  02 -- -- 05 --", "",
            "TEMPO 120.00"};
        for (int row = 0; row < rows.size(); ++row)
            painter.drawText(QPointF(width() / 20.0, (row + 2) * height() / 12.0), rows.at(row));
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // QApplication has already taken the options it knows out of argc, so "-platform offscreen
    // out" still counts as one argument here. Wrong usage returns 2, an image that cannot be
    // written returns 1.
    if (argc != 2) {
        std::fprintf(stderr, "usage: quillo_monitor_screenshots <output prefix>\n");
        return 2;
    }
    const QString prefix = QString::fromLocal8Bit(argv[1]);
    using namespace quillo;
    const struct {
        const char *name;
        M8Theme::ColorScheme scheme;
        // The state that the monitor is set to. For a frozen frame it is the state that the
        // transition leaves: off for up, on for down.
        bool on;
        std::optional<M8MonitorPower::Still> still;
    } shots[] = {
        {"dark", M8Theme::ColorScheme::dark, true, std::nullopt},
        {"light", M8Theme::ColorScheme::light, true, std::nullopt},
        {"dark-off", M8Theme::ColorScheme::dark, false, std::nullopt},
        {"light-off", M8Theme::ColorScheme::light, false, std::nullopt},
        {"dark-up-0.35", M8Theme::ColorScheme::dark, false,
         M8MonitorPower::Still{M8MonitorPower::Transition::up, 0.35}},
        {"light-down-0.5", M8Theme::ColorScheme::light, true,
         M8MonitorPower::Still{M8MonitorPower::Transition::down, 0.5}},
    };
    for (const auto &shot : shots) {
        // Installed before the widgets are built, because the theme is shared and the window's
        // background below is read from it.
        Theme::current().install(shot.scheme, M8Theme::Accent::amber, M8Theme::TypeMode::mono,
                                 M8Theme::TypeScale::md);
        QWidget window;
        window.resize(800, 500);
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, Theme::current().m8Palette().bg0);
        window.setPalette(palette);
        // The window owns the monitor and lives for one pass of the loop, so each shot starts with
        // a new monitor.
        auto *monitor = new M8Monitor(&window);
        monitor->resize(window.size());
        monitor->setPicture(new Screen);
        auto *key = new M8MonitorPowerKey;
        key->setLegend(shot.on ? "DISCONNECT" : "CONNECT");
        key->setLED(shot.on ? M8MonitorLED::on : M8MonitorLED::off);
        // The hint is asked for once the legend and the LED are set, so that it belongs to the key
        // as it will be drawn.
        key->resize(key->sizeHint());
        monitor->setChin(key);
        monitor->setPixels(QSizeF(320, 240));
        monitor->setOn(shot.on);
        monitor->setGlassFill(QColor(0, 0, 0));
        monitor->setFocused(shot.on && shot.scheme == M8Theme::ColorScheme::dark);
        monitor->setStill(shot.still);
        window.show();
        // Lets the events that show() queued run before the grab. Several rounds, because handling
        // one event can post another.
        for (int i = 0; i < 5; ++i)
            app.processEvents();
        const QString ratio = QString::number(window.devicePixelRatioF());
        const QString path = prefix + shot.name + "@" + ratio + ".png";
        // The grab is in device pixels, so the 800 × 500 window gives a 1600 × 1000 image at a
        // ratio of 2. The first failure ends the program and leaves the earlier images in place.
        if (!window.grab().save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
