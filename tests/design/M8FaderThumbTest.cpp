#include "design/components/M8FaderThumb.h"

#include "design/ThemeFixture.h"

#include <QAccessible>
#include <QEnterEvent>
#include <QSignalSpy>

#include "ControlTesting.h"
#include <gtest/gtest.h>

namespace quillo {
namespace {

using test::mouse;
using test::position;
using test::reading;

class M8FaderThumbTest : public test::ThemeFixture
{
protected:
    // A 40 × 200 thumb at value 50 (cap at y 100) that logs what it reports.
    void SetUp() override
    {
        ThemeFixture::SetUp();
        thumb.setPosition(position);
        thumb.setReading(reading);
        thumb.setRange(0, 100);
        thumb.setStep(1);
        thumb.setValue(50);
        thumb.resize(QSize(40, 200));
        thumb.show();
        QObject::connect(&thumb, &M8FaderThumb::editBegan, [this] { log << "begin"; });
        QObject::connect(&thumb, &M8FaderThumb::valueProposed,
                         [this](double v) { log << QString::number(v); });
        QObject::connect(&thumb, &M8FaderThumb::editEnded, [this] { log << "end"; });
        QObject::connect(&thumb, &M8FaderThumb::resetRequested, [this] { log << "reset"; });
    }

    // Sends a mouse event to the grab zone at height `y` of the track.
    void zone(QEvent::Type type, double y, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget &grab = *thumb.grabZone();
        const QPointF at = grab.mapFrom(&thumb, thumb.bounds().topLeft() + QPointF(20, y));
        mouse(grab, type, at, button, buttons, modifiers);
    }

    M8FaderThumb thumb;
    QStringList log;
};

TEST_F(M8FaderThumbTest, GeometryKeepsZoneAndCapInside)
{
    struct Case {
        const char *name;
        QSizeF size;
        double y;
        double zoneTop, zoneHeight, capY;
    };
    const Case cases[] = {
        {"centred on the value", {40, 200}, 100, 84, 32, 100},
        {"at the very top", {40, 200}, 0, 0, 32, 4},
        {"at the very bottom", {40, 200}, 200, 168, 32, 196},
        {"beyond the bottom", {40, 200}, 260, 168, 32, 196},
        {"shorter than a zone: the whole height", {40, 20}, 10, 0, 20, 10},
        {"too short for the cap's margin", {40, 6}, 5, 0, 6, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const M8FaderThumb::Layout layout = M8FaderThumb::layout(c.size, c.y);
        EXPECT_EQ(layout.zone, QRectF(0, c.zoneTop, c.size.width(), c.zoneHeight));
        EXPECT_EQ(layout.capY, c.capY);
        EXPECT_EQ(layout.cap, QRectF(11, c.capY - 4, 18, 8));
    }

    // Drags: relative to the press, a tenth as fast with Ctrl for the whole movement.
    EXPECT_EQ(M8FaderThumb::dragY(110, 110, 10, false), 100);
    EXPECT_EQ(M8FaderThumb::dragY(100, 200, 0, false), 200);
    EXPECT_DOUBLE_EQ(M8FaderThumb::dragY(100, 200, 0, true), 110);

    // Accessibility adjustments: on the grid, halves away from zero, clamped.
    EXPECT_DOUBLE_EQ(M8FaderThumb::adjusted(0.23, 0.1, 1, -1, 1), 0.3);
    EXPECT_DOUBLE_EQ(M8FaderThumb::adjusted(0.75, 0.5, 1, -2, 2), 1.5);
    EXPECT_DOUBLE_EQ(M8FaderThumb::adjusted(-0.75, 0.5, -1, -2, 2), -1.5);
    EXPECT_DOUBLE_EQ(M8FaderThumb::adjusted(1.0, 0.1, 1, -1, 1), 1.0);
    EXPECT_DOUBLE_EQ(M8FaderThumb::adjusted(0.33, 0, 1, -1, 1), 0.33);
}

TEST_F(M8FaderThumbTest, GrabbingAnywhereKeepsTheValueAndCtrlSlowsTheWholeDrag)
{
    // Grabbed 10 below the cap and let go: the current value, not the one under the pointer.
    zone(QEvent::MouseButtonPress, 110, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(thumb.isDragging());
    zone(QEvent::MouseButtonRelease, 110, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(log, QStringList({"begin", "50", "end"}));
    EXPECT_FALSE(thumb.isDragging());

    log.clear();
    zone(QEvent::MouseButtonPress, 100, Qt::LeftButton, Qt::LeftButton);
    zone(QEvent::MouseMove, 200, Qt::NoButton, Qt::LeftButton, Qt::ControlModifier); // 100 down
    zone(QEvent::MouseMove, 200, Qt::NoButton, Qt::LeftButton); // Ctrl let go: full speed
    zone(QEvent::MouseMove, 300, Qt::NoButton, Qt::LeftButton); // below the track: no clamping
    zone(QEvent::MouseButtonRelease, 300, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(log, QStringList({"begin", "50", "45", "0", "-50", "end"}));
}

TEST_F(M8FaderThumbTest, AltClickOrMiddleClickOnlyResets)
{
    zone(QEvent::MouseButtonPress, 100, Qt::LeftButton, Qt::LeftButton, Qt::AltModifier);
    zone(QEvent::MouseMove, 150, Qt::NoButton, Qt::LeftButton, Qt::AltModifier);
    zone(QEvent::MouseButtonRelease, 150, Qt::LeftButton, Qt::NoButton, Qt::AltModifier);
    zone(QEvent::MouseButtonPress, 100, Qt::MiddleButton, Qt::MiddleButton);
    zone(QEvent::MouseMove, 150, Qt::NoButton, Qt::MiddleButton);
    zone(QEvent::MouseButtonRelease, 150, Qt::MiddleButton, Qt::NoButton);
    EXPECT_EQ(log, QStringList({"reset", "reset"}));

    // The grab zone is the accessible element; an adjustment proposes only.
    log.clear();
    thumb.setValue(100);
    thumb.setAccessibilityLabel(QStringLiteral("Input gain"));
    thumb.setAccessibilityValue(QStringLiteral("+0.0 dB"));
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(thumb.grabZone());
    ASSERT_TRUE(accessible && accessible->actionInterface());
    // The unit the value shows is in the name: a reader speaks the number alone.
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Input gain, dB"));
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("+0.0 dB"));
    accessible->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(log, QStringList({"100"}));
}

TEST_F(M8FaderThumbTest, HoverPlateAndResizePointerFollowTheZoneNotTheDrag)
{
    QWidget &grab = *thumb.grabZone();
    EXPECT_EQ(grab.cursor().shape(), Qt::SizeVerCursor);
    EXPECT_FALSE(thumb.testAttribute(Qt::WA_SetCursor)); // only the zone
    EXPECT_EQ(grab.geometry(), QRect(0, 84, 40, 32));

    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&grab, &enter);
    EXPECT_TRUE(thumb.isZoneHovered());
    EXPECT_EQ(thumb.plateAnimation().target(), 1.0);

    zone(QEvent::MouseButtonPress, 100, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(thumb.plateAnimation().target(), 0.0); // no plate while dragging
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&grab, &leave);
    EXPECT_TRUE(thumb.isZoneHovered());
    zone(QEvent::MouseButtonRelease, 180, Qt::LeftButton, Qt::NoButton); // let go outside
    EXPECT_FALSE(thumb.isZoneHovered());
    EXPECT_EQ(thumb.plateAnimation().target(), 0.0);

    // The zone moves with the value its owner passes back.
    thumb.setValue(100);
    EXPECT_EQ(grab.geometry(), QRect(0, 0, 40, 32));
}

TEST_F(M8FaderThumbTest, PaintsTrackCapPlateAndAGlowWhileDragging)
{
    const M8Theme::Palette &palette = Theme::current().m8Palette();
    thumb.setShowsTrack(true);
    const QPoint capCentre(6 + 20, 6 + 100);
    const QPoint aboveCap(6 + 19, 6 + 100 - 4 - 2); // on the track line

    QImage image = test::rendered(thumb);
    EXPECT_TRUE(test::isColour(image.pixelColor(capCentre), Theme::current().m8Accent()));
    EXPECT_TRUE(test::isColour(image.pixelColor(6 + 19, 6 + 20), palette.border1));
    EXPECT_TRUE(test::isColour(image.pixelColor(aboveCap), palette.border1)); // no glow, no plate
    EXPECT_EQ(image.pixelColor(6 + 5, 6 + 100).alpha(), 0);

    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(thumb.grabZone(), &enter);
    thumb.plateAnimation().finish();
    image = test::rendered(thumb);
    EXPECT_TRUE(test::isColour(image.pixelColor(6 + 5, 6 + 100), palette.bg3));

    thumb.setTint(palette.ink0);
    zone(QEvent::MouseButtonPress, 100, Qt::LeftButton, Qt::LeftButton);
    thumb.plateAnimation().finish();
    image = test::rendered(thumb);
    EXPECT_TRUE(test::isColour(image.pixelColor(capCentre), palette.ink0));
    EXPECT_EQ(image.pixelColor(6 + 5, 6 + 100).alpha(), 0);
    // The accent glow shows around the cap, over the track line.
    EXPECT_FALSE(test::isColour(image.pixelColor(aboveCap), palette.border1, 4));
    zone(QEvent::MouseButtonRelease, 100, Qt::LeftButton, Qt::NoButton);
}

} // namespace
} // namespace quillo
