/*
 * Checks the base class of the controls: its bounds are the widget's own size, while focus ring
 * and glow are painted in an overhang around it that layouts do not count. A small test control
 * paints all of this from the current theme, and the tests place it in real layouts, send it hover
 * events and read back pixels. The glow cache it draws through and the clock it can be given are
 * tested on their own as well, the clock by moving a manual one forward by hand.
 */
#include "design/M8Control.h"

#include "design/ControlClock.h"
#include "design/GlowCache.h"
#include "design/M8GlowModifier.h"
#include "design/ThemeFixture.h"
#include "design/components/OverhangContainer.h"
#include "support/Wait.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QFocusFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHoverEvent>
#include <QImage>
#include <QPainter>

#include "ControlTesting.h"
#include <gtest/gtest.h>

#include <algorithm>

namespace quillo {
namespace {

// A swatch of the accent with a focus ring and a glow while focused.
class Swatch : public M8Control
{
public:
    explicit Swatch(QWidget *parent = nullptr) : M8Control(parent)
    {
        // Room for what is painted outside the bounds: the ring takes 2 pixels and the glow fades
        // over the other 4.
        setOverhang(6);
        setFocusPolicy(Qt::StrongFocus);
    }
    int hoverChanges = 0;
    // A plain flag that asks for no repaint: the tests set it before they show or render the
    // swatch.
    bool ringed = false;

protected:
    QSize boundsSizeHint() const override { return {50, 20}; }
    void paintControl(QPainter &painter) override
    {
        QPainterPath shape;
        shape.addRoundedRect(bounds(), 4, 4);
        // The glow comes first so that the fill covers the part of it that lies inside the shape.
        M8GlowModifier{ringed, 3}.draw(painter, shape, glowCache());
        painter.fillPath(shape, isHovered() ? theme().m8Palette().bg3 : theme().m8Accent());
        if (ringed)
            drawFocusRing(painter, bounds(), 4);
    }
    void hoverChanged(bool) override { ++hoverChanges; }
};

class M8ControlTest : public test::ThemeFixture
{
};

// What the window shows, the controls' overhangs included.
QImage windowPicture(QWidget &window)
{
    return window.grab().toImage();
}

// Places a swatch as screens do and tells where it went: at the layout's edge in a plain row
// whose margin is smaller than the overhang, in an overhang container, in a grid, at a fixed
// width. In each the widget is the bounds at the size asked for, and the overhang shows
// outside it.
TEST_F(M8ControlTest, LayoutsPlaceTheVisibleSizeAtAnyEdgeWithTheOverhangOutside)
{
    enum class Placement { plainRow, container, grid, fixedWidth };
    struct Case {
        const char *name;
        Placement placement;
        QRect expected; // in the window
    };
    const Case cases[] = {
        {"first in a plain row", Placement::plainRow, {2, 2, 50, 20}},
        {"first in an overhang container", Placement::container, {0, 0, 50, 20}},
        {"in a grid cell", Placement::grid, {2, 2, 50, 20}},
        {"at a fixed width", Placement::fixedWidth, {2, 2, 80, 20}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        // On black, a pixel that no control painted can be told from ring, glow and accent.
        window.setAutoFillBackground(true);
        window.setPalette(QPalette(Qt::black));
        auto *swatch = new Swatch;
        swatch->ringed = true;
        // A second swatch follows directly, so a layout that counted the overhang would leave a
        // gap of up to 12 between them.
        auto *neighbour = new Swatch;
        switch (c.placement) {
        case Placement::plainRow:
        case Placement::fixedWidth: {
            auto *row = new QHBoxLayout(&window);
            row->setContentsMargins(2, 2, 2, 2);
            row->setSpacing(0);
            if (c.placement == Placement::fixedWidth)
                swatch->setFixedWidth(80);
            row->addWidget(swatch, 0, Qt::AlignTop);
            row->addWidget(neighbour, 0, Qt::AlignTop);
            row->addStretch();
            break;
        }
        case Placement::container: {
            auto *outer = new QHBoxLayout(&window);
            outer->setContentsMargins(0, 0, 0, 0);
            auto *container = new OverhangContainer;
            auto *row = new QHBoxLayout;
            row->setSpacing(0);
            row->addWidget(swatch, 0, Qt::AlignTop);
            row->addWidget(neighbour, 0, Qt::AlignTop);
            container->setBoundsLayout(row);
            outer->addWidget(container, 0, Qt::AlignTop);
            outer->addStretch();
            break;
        }
        case Placement::grid: {
            auto *grid = new QGridLayout(&window);
            grid->setContentsMargins(2, 2, 2, 2);
            grid->setSpacing(0);
            grid->addWidget(swatch, 0, 0, Qt::AlignTop);
            grid->addWidget(neighbour, 0, 1, Qt::AlignTop);
            grid->setColumnStretch(2, 1);
            break;
        }
        }
        window.resize(200, 60);
        window.show();
        QCoreApplication::processEvents();

        EXPECT_EQ(QRect(swatch->mapTo(&window, QPoint()), swatch->size()), c.expected);
        EXPECT_EQ(swatch->bounds(), QRectF(QPointF(), c.expected.size()));
        EXPECT_EQ(neighbour->x(), swatch->x() + swatch->width());

        // The ring just outside the bottom edge, over the window; nothing beyond the overhang.
        const QImage picture = windowPicture(window);
        // For {2, 2, 50, 20} bottom() is 21, so this is row 23, the outer of the ring's two rows
        // 22 and 23. Ten further down, row 33 is past the overhang, which ends at 27.
        const QPoint below(c.expected.center().x(), c.expected.bottom() + 2);
        EXPECT_EQ(picture.pixelColor(below).rgb(), Theme::current().m8Accent().rgb());
        EXPECT_EQ(picture.pixelColor(below + QPoint(0, 10)).rgb(), QColor(Qt::black).rgb());

        // What paints the overhang covers all of it, not a focus frame's own margin, and is no
        // element of the accessibility tree.
        const QList<QFocusFrame *> frames = window.findChildren<QFocusFrame *>();
        ASSERT_FALSE(frames.isEmpty());
        // For the first case this is {-4, -4, 62, 32}, which reaches out of the window at the top
        // left.
        const QRect overhang = c.expected.marginsAdded(swatch->overhang());
        EXPECT_TRUE(std::any_of(frames.begin(), frames.end(), [&](QFocusFrame *frame) {
            return frame->widget() == swatch && frame->geometry().contains(overhang);
        }));
        QAccessibleInterface *tree = QAccessible::queryAccessibleInterface(&window);
        for (int i = 0; i < tree->childCount(); ++i)
            EXPECT_FALSE(qobject_cast<QFocusFrame *>(tree->child(i)->object()));

        // Hidden, it leaves nothing behind.
        swatch->hide();
        QCoreApplication::processEvents();
        EXPECT_EQ(windowPicture(window).pixelColor(below).rgb(), QColor(Qt::black).rgb());
    }
}

TEST_F(M8ControlTest, HoverOnlyWithinBoundsAndWhileEnabled)
{
    Swatch swatch;
    swatch.resize(swatch.sizeHint());
    // Sends the event straight to the widget, so the real mouse pointer plays no part. Positions
    // are in the widget's coordinates, where the overhang to the left is negative.
    const auto hover = [&](QEvent::Type type, QPointF at) {
        QHoverEvent event(type, at, at, QPointF(-1, -1));
        QCoreApplication::sendEvent(&swatch, &event);
    };

    hover(QEvent::HoverEnter, {-2, 5}); // in the overhang
    EXPECT_FALSE(swatch.isHovered());
    hover(QEvent::HoverMove, {14, 9});
    EXPECT_TRUE(swatch.isHovered());
    EXPECT_EQ(swatch.hoverChanges, 1);
    // Jumps to the end of the animation, so hoverAmount() can be checked without waiting.
    swatch.hoverAnimation().finish();
    EXPECT_EQ(swatch.hoverAmount(), 1.0);

    swatch.setEnabled(false);
    EXPECT_FALSE(swatch.isHovered());
    hover(QEvent::HoverMove, {15, 9});
    EXPECT_FALSE(swatch.isHovered());

    swatch.setEnabled(true);
    hover(QEvent::HoverMove, {16, 9});
    EXPECT_TRUE(swatch.isHovered());
    hover(QEvent::HoverLeave, {-1, -1});
    EXPECT_FALSE(swatch.isHovered());
    // In at (14, 9), out on disabling, in again after enabling, out on leaving; the enter in the
    // overhang and the move while disabled add nothing.
    EXPECT_EQ(swatch.hoverChanges, 4);
}

TEST_F(M8ControlTest, PaintsFromTheCurrentThemeWithRingAndGlowInTheOverhang)
{
    Swatch swatch;
    swatch.resize(swatch.sizeHint());
    EXPECT_EQ(swatch.size(), QSize(50, 20));
    // The picture includes the overhang, so the bounds start at (6, 6) in it and the centre of 50
    // by 20 is at (31, 16).
    const QPoint centre(6 + 25, 6 + 10);

    QImage image = test::rendered(swatch);
    EXPECT_EQ(image.pixelColor(centre).rgb(), QColor::fromRgbF(1.0f, 0.698f, 0.227f).rgb());
    EXPECT_EQ(image.pixelColor(2, 16).alpha(), 0); // nothing in the overhang

    // The swatch exists already and the test does not tell it of the new theme; it has to look the
    // colours up when it paints.
    Theme::current().install(M8Theme::ColorScheme::light, M8Theme::Accent::cyan,
                             M8Theme::TypeMode::mono, M8Theme::TypeScale::md);
    swatch.ringed = true;
    image = test::rendered(swatch);
    const QColor cyan = M8Theme::toColor(M8Theme::components(M8Theme::Accent::cyan));
    EXPECT_EQ(image.pixelColor(centre).rgb(), cyan.rgb());
    // The 2-pixel ring just outside the bounds, then the glow fading beyond it.
    EXPECT_EQ(image.pixelColor(5, 16).rgb(), cyan.rgb());
    EXPECT_EQ(image.pixelColor(4, 16).rgb(), cyan.rgb());
    const int nearGlow = image.pixelColor(3, 16).alpha();
    const int farGlow = image.pixelColor(0, 16).alpha();
    EXPECT_GT(nearGlow, 0);
    EXPECT_LT(farGlow, nearGlow);
}

TEST(GlowCacheTest, BlursEachShapeOnceWhereverItIsDrawn)
{
    QImage target(100, 60, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    QPainter painter(&target);
    GlowCache cache;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(10, 10, 30, 20), 4, 4);
    const QColor glow(255, 0, 0, 100);

    cache.draw(painter, shape, 3, glow);
    // Only the position differs, so the first blur is used again.
    cache.draw(painter, shape.translated(40, 0), 3, glow);
    EXPECT_EQ(cache.blurCount(), 1);
    // Radius and colour are part of what identifies a blur, so each of these two draws makes a new
    // one: 1 + 2 = 3.
    cache.draw(painter, shape, 6, glow);
    cache.draw(painter, shape, 3, QColor(0, 0, 255, 100));
    EXPECT_EQ(cache.blurCount(), 3);
    cache.draw(painter, shape, 3, Qt::transparent); // clear: nothing to make
    cache.draw(painter, shape, 3, glow, 0.0);
    EXPECT_EQ(cache.blurCount(), 3);
    painter.end();

    // Strongest inside the shape, fading outward, gone beyond its reach.
    const int inside = target.pixelColor(25, 20).alpha();
    const int edge = target.pixelColor(9, 20).alpha();
    const int outside = target.pixelColor(10 - 5, 20).alpha();
    EXPECT_GT(inside, edge);
    EXPECT_GT(edge, outside);
    EXPECT_EQ(target.pixelColor(25, 59).alpha(), 0);
}

TEST(ControlClockTest, ManualClockRunsDueCallsInTimeOrderAndSkipsCancelledAndOrphaned)
{
    using namespace std::chrono_literals;
    ManualControlClock clock;
    const auto start = clock.now();
    QStringList ran;
    auto context = std::make_unique<QObject>();
    clock.callAfter(300ms, nullptr, [&] { ran << QStringLiteral("c"); });
    clock.callAfter(100ms, nullptr, [&] {
        ran << QStringLiteral("a");
        // Due at 100 + 50 = 150, because the clock stands at 100 while this runs. If it had jumped
        // to 299 first, this call would wait until 349 and miss the check below.
        clock.callAfter(50ms, nullptr, [&] { ran << QStringLiteral("b"); });
    });
    const auto cancelled = clock.callAfter(200ms, nullptr, [&] { ran << QStringLiteral("x"); });
    // Its context is destroyed before 250 ms are reached, which drops the call without a cancel().
    clock.callAfter(250ms, context.get(), [&] { ran << QStringLiteral("y"); });
    clock.cancel(cancelled);
    context.reset();

    clock.advance(299ms);
    EXPECT_EQ(ran, QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(clock.now() - start, 299ms);
    clock.advance(1ms);
    EXPECT_EQ(ran.size(), 3);
    // Cancelled and orphaned calls no longer count as pending either.
    EXPECT_EQ(clock.pendingCount(), 0u);

    // The steady clock runs its calls from timers, and cancelled ones never.
    ControlClock &steady = ControlClock::steady();
    bool cancelledRan = false;
    bool laterRan = false;
    // Due earlier than the 5 ms call, so waiting for that one gives this one time to run if
    // cancel() had no effect.
    steady.cancel(steady.callAfter(1ms, nullptr, [&] { cancelledRan = true; }));
    steady.callAfter(5ms, nullptr, [&] { laterRan = true; });
    EXPECT_TRUE(test::waitUntil([&] { return laterRan; }));
    EXPECT_FALSE(cancelledRan);

    Swatch swatch;
    EXPECT_EQ(&swatch.clock(), &steady);
    // The swatch is given a pointer; the clock is declared first and so destroyed last.
    swatch.setClock(&clock);
    EXPECT_EQ(&swatch.clock(), &clock);
}

} // namespace
} // namespace quillo
