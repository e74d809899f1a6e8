/*
 * Renders a monitor key and an indicator offscreen and checks them by the pixels they paint, the
 * texts they expose and the callbacks they run. A shared fixture puts both on a black host, so
 * translucent ink has a known backdrop, and grabs a single pixel or the key's overhang. The tests
 * drive the widgets through their setters or synthetic mouse events and compare with colours read
 * from the current theme, so a change of theme values needs no new numbers here. Animations are
 * jumped to a chosen time instead of waited for. The last test covers legend fonts and how the
 * key's size follows its text.
 */
#include "remote/ui/M8MonitorKey.h"

#include "design/M8Theme.h"
#include "design/ReduceMotion.h"
#include "design/Theme.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace quillo::test {
namespace {

// A key and an indicator on a host of a known colour.
class M8MonitorKeyTest : public testing::Test
{
protected:
    // Both children are made before host.show(), because showing a parent shows the children it
    // already has; one added later would stay hidden until shown itself.
    M8MonitorKeyTest()
    {
        host.setAutoFillBackground(true);
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, Qt::black);
        host.setPalette(palette);
        host.resize(300, 120);
        key = new M8MonitorKey("AUDIO", &host);
        key->move(20, 20);
        key->resize(key->sizeHint());
        key->setAction([this] { ++clicks; });
        indicator = new M8MonitorIndicator("KEYJAZZ", &host);
        indicator->move(20, 80);
        host.show();
        QApplication::processEvents();
    }
    // The reduced motion override outlives the fixture, so it is cleared here; otherwise a test
    // that set it would change how the next one animates.
    ~M8MonitorKeyTest() override { overrideReduceMotion(std::nullopt); }

    QColor at(QWidget &widget, QPoint point)
    {
        // grab() renders the widget on the spot, so no paint event has to be awaited after a state
        // change.
        return QColor(widget.grab().toImage().pixel(point));
    }
    // What the key paints around itself, in key coordinates.
    QImage overhang()
    {
        // The image is 10 pixels larger than the key both ways but shares its origin, so paint
        // past the right and bottom edges shows while paint above or left of the key is clipped.
        // It starts transparent, so alpha above 0 means the overhang was painted there.
        QImage image(key->size() + QSize(10, 10), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        key->paintOverhang(painter);
        return image;
    }
    // The key's lamp centre, in the key.
    QPoint lampCentre() const
    {
        return QPoint(int(M8MonitorKey::kPadding + M8MonitorKey::kLamp / 2), key->height() / 2);
    }

    // The host owns the key and the indicator, which is why the raw pointers below are never
    // deleted here.
    QWidget host;
    M8MonitorKey *key;
    M8MonitorIndicator *indicator;
    int clicks = 0;
};

TEST_F(M8MonitorKeyTest, LatchedKeyIsFlushWithADarkBandAndReadsOn)
{
    const M8Theme::Monitor &monitor = Theme::current().monitor();
    // Not latched: the upper face is keyHi, the lower keyLo; the shadow falls below right.
    EXPECT_EQ(at(*key, QPoint(key->width() - 6, 6)).rgb(), monitor.keyHi.rgb());
    EXPECT_EQ(at(*key, QPoint(key->width() - 6, key->height() - 6)).rgb(), monitor.keyLo.rgb());
    // Rows inside the key run from 0 to height() - 1, so this point lies in the second row below
    // it, where only the overhang can paint.
    const QPoint belowRight(key->width() / 2, key->height() + 1);
    EXPECT_GT(overhang().pixelColor(belowRight).alpha(), 0);
    EXPECT_EQ(key->accessibleValueText(), "Off");
    EXPECT_EQ(key->accessibleName(), "Audio");

    // Only the latch changes here. The value text follows it from Off to On, while the lamp keeps
    // its unlit colour because setLED() is not called.
    key->setDown(true);
    EXPECT_EQ(at(*key, QPoint(key->width() - 6, key->height() - 6)).rgb(), monitor.keyIn.rgb());
    QColor band = monitor.keyIn;
    const QColor shade = M8Theme::keyShade();
    const QColor mid = at(*key, QPoint(key->width() / 2, 2));
    // keyIn under black at 45 %.
    EXPECT_NEAR(mid.red(), band.red() * (1 - shade.alphaF()), 2);
    EXPECT_EQ(overhang().pixelColor(belowRight).alpha(), 0);
    EXPECT_EQ(key->accessibleValueText(), "On");
    // The lamp is the owner's: latched with its lamp off.
    EXPECT_EQ(at(*key, lampCentre()).rgb(), Theme::current().m8Palette().ink3.rgb());
}

TEST_F(M8MonitorKeyTest, LampsShowOffOnAndPulsing)
{
    const Theme &theme = Theme::current();
    const QColor ink3 = theme.m8Palette().ink3;
    const QColor accent = theme.m8Accent();
    EXPECT_EQ(at(*key, lampCentre()).rgb(), ink3.rgb());
    // A change cross-fades over 0.15 s: the fill moves from ink3 to the accent.
    key->setLED(M8MonitorLED::on);
    ASSERT_TRUE(key->lamp().fade().isRunning());
    EXPECT_EQ(key->lamp().fade().animation().duration(), 150);
    // Jumps to the halfway point, 75 of 150 ms, so the result doesn't depend on how fast the test
    // runs. A linear fade would give exactly 0.5 here.
    key->lamp().fade().animation().setCurrentTime(75);
    const double lit = key->lamp().lit();
    EXPECT_GT(lit, 0.5) << "eased out";
    EXPECT_LT(lit, 1.0);
    const QColor between = at(*key, lampCentre());
    // Each channel has to be a linear mix by lit: going from 40 to 200 with lit at 0.75 would give
    // 160. The margin of 2 absorbs rounding.
    for (auto channel : {&QColor::red, &QColor::green, &QColor::blue})
        EXPECT_NEAR((between.*channel)(),
                    (ink3.*channel)() + lit * ((accent.*channel)() - (ink3.*channel)()), 2);
    EXPECT_NE(between.rgb(), accent.rgb());
    // Ends the fade at once, so the next grab sees the final colour.
    key->lamp().finish();
    EXPECT_EQ(at(*key, lampCentre()).rgb(), accent.rgb());
    EXPECT_FALSE(key->lamp().pulse().isSwinging());
    // On to pulsing keeps the look lit: no fade.
    key->setLED(M8MonitorLED::pulsing);
    EXPECT_FALSE(key->lamp().fade().isRunning());
    key->setLED(M8MonitorLED::on);

    // Fixes the motion setting first, as whether the lamp swings would otherwise hang on what
    // applies without an override.
    overrideReduceMotion(false);
    key->setLED(M8MonitorLED::pulsing);
    EXPECT_TRUE(key->lamp().pulse().isSwinging());
    key->setLED(M8MonitorLED::on);
    EXPECT_FALSE(key->lamp().pulse().isSwinging());

    // Reduced motion: pulsing stays at full opacity.
    overrideReduceMotion(true);
    key->setLED(M8MonitorLED::pulsing);
    key->lamp().finish();
    EXPECT_FALSE(key->lamp().pulse().isSwinging());
    EXPECT_DOUBLE_EQ(key->lamp().pulse().opacity(), 1.0);
    EXPECT_EQ(at(*key, lampCentre()).rgb(), theme.m8Accent().rgb());
}

TEST_F(M8MonitorKeyTest, AClickRunsTheActionButNotAPressDraggedOff)
{
    const QPoint middle = key->rect().center();
    QTest::mouseClick(key, Qt::LeftButton, {}, middle);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(key->isDown()); // the owner latches it, not the key
    QTest::mousePress(key, Qt::LeftButton, {}, middle);
    // The release lands 20 pixels past the right edge, so the press ends outside the key and the
    // count stays at 1.
    QTest::mouseMove(key, QPoint(key->width() + 20, middle.y()));
    QTest::mouseRelease(key, Qt::LeftButton, {}, QPoint(key->width() + 20, middle.y()));
    EXPECT_EQ(clicks, 1);
}

TEST_F(M8MonitorKeyTest, IndicatorTitleLightsWithItsLampAndTheDetailIsOptional)
{
    EXPECT_EQ(indicator->texts(), QStringList{"KEYJAZZ"});
    indicator->setDetail(QStringLiteral("O4 V7F"));
    EXPECT_EQ(indicator->texts(), (QStringList{"KEYJAZZ", "O4 V7F"}));
    EXPECT_EQ(indicator->accessibleName(), "KEYJAZZ O4 V7F");
    const int wide = indicator->sizeHint().width();
    indicator->setDetail(QStringLiteral("O0 V08"));
    EXPECT_EQ(indicator->sizeHint().width(), wide); // digits keep their width
    // The grab below is cut to the indicator's geometry, so it must first be large enough for the
    // title and the detail.
    indicator->resize(indicator->sizeHint());

    // The title's ink over black: the faint emboss while off, the bright keyInk when lit.
    const M8Theme::Monitor &monitor = Theme::current().monitor();
    // Takes the highest green value in columns 14 to 59, since the antialiased edges of the glyphs
    // are dimmer than their cores. The host is grabbed, not the indicator, so that the ink is
    // blended over black.
    auto brightest = [&] {
        const QImage image = host.grab(indicator->geometry()).toImage();
        int most = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 14; x < 60; ++x)
                most = std::max(most, qGreen(image.pixel(x, y)));
        return most;
    };
    // Over black, ink with full green shows its alpha directly: an alpha of 0.2 would read 51.
    EXPECT_NEAR(brightest(), monitor.emboss.alphaF() * 255, 6);
    // There is no finish() before the next check, so the title must reach its lit ink without
    // waiting for a lamp fade.
    indicator->setLED(M8MonitorLED::on);
    EXPECT_NEAR(brightest(), monitor.keyInk.green(), 6);
}

TEST_F(M8MonitorKeyTest, LegendSizeFollowsTheTypeScaleAndStaysMonospaced)
{
    using M8Theme::TypeMode;
    using M8Theme::TypeScale;
    const struct {
        TypeScale scale;
        double size;
    } cases[] = {{TypeScale::xs, 7.5},
                 {TypeScale::sm, 8.5},
                 {TypeScale::md, 9},
                 {TypeScale::lg, 10},
                 {TypeScale::xl, 11.5}};
    // The mode must make no difference: mono and sans both have to give the same bold monospaced
    // font at each scale.
    for (const auto &c : cases)
        for (TypeMode mode : {TypeMode::mono, TypeMode::sans})
            EXPECT_EQ(m8MonitorLegendFontChoice({mode, c.scale}),
                      (M8Theme::FontChoice{c.size, QFont::Bold, M8Theme::FontDesign::monospaced}))
                << int(c.scale);
    // QFont holds letter spacing in steps of 1/64, so 1.1 can't come back exactly.
    EXPECT_NEAR(m8MonitorLegendFont().letterSpacing(), 1.1, 1.0 / 64);
    EXPECT_EQ(m8MonitorLegendFont(false).letterSpacing(), 0.0);
    // A long legend grows the key instead of cutting it.
    M8MonitorKey wide("A VERY LONG LEGEND INDEED");
    // 25 characters against the 5 of AUDIO; the factor is only 2 because padding and lamp don't
    // grow with the text.
    EXPECT_GT(wide.sizeHint().width(), key->sizeHint().width() * 2);
}

} // namespace
} // namespace quillo::test
