#include "design/M8Control.h"

#include "design/ControlClock.h"
#include "design/GlowCache.h"
#include "design/M8GlowModifier.h"
#include "design/ThemeFixture.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHoverEvent>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace quillo {
namespace {

// A swatch of the accent with a focus ring and a glow while focused.
class Swatch : public M8Control
{
public:
    explicit Swatch(QWidget *parent = nullptr) : M8Control(parent)
    {
        setOverhang(6);
        setFocusPolicy(Qt::StrongFocus);
    }
    int hoverChanges = 0;
    bool ringed = false;

protected:
    QSize boundsSizeHint() const override { return {50, 20}; }
    void paintControl(QPainter &painter) override
    {
        QPainterPath shape;
        shape.addRoundedRect(bounds(), 4, 4);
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

// The control as painted, on a transparent ground (grab() would paint the window colour).
QImage rendered(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST_F(M8ControlTest, LayoutsPlaceTheBoundsAtTheDesignedSizeWithTheOverhangAround)
{
    QWidget window;
    auto *row = new QHBoxLayout(&window);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(0);
    auto *first = new Swatch;
    auto *second = new Swatch;
    row->addWidget(first);
    row->addWidget(second);
    row->addStretch();
    window.resize(300, 100);
    window.show();
    QCoreApplication::processEvents();

    EXPECT_EQ(first->sizeHint(), QSize(62, 32));
    EXPECT_EQ(row->sizeHint(), QSize(10 + 50 + 50 + 10, 10 + 20 + 10));
    const QRectF firstBounds = first->bounds().translated(first->pos());
    const QRectF secondBounds = second->bounds().translated(second->pos());
    EXPECT_EQ(firstBounds.size(), QSizeF(50, 20));
    EXPECT_EQ(firstBounds.left(), 10);
    EXPECT_EQ(secondBounds.left(), 60);
    EXPECT_EQ(first->geometry().size(), QSize(62, 32));

    // A changed overhang moves the widget, not the bounds.
    first->setOverhang(2);
    QCoreApplication::processEvents();
    EXPECT_EQ(first->bounds().translated(first->pos()), firstBounds);

    // Grids honour it too.
    QWidget gridWindow;
    auto *grid = new QGridLayout(&gridWindow);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    auto *cell = new Swatch;
    grid->addWidget(cell, 0, 0);
    EXPECT_EQ(grid->sizeHint(), QSize(50, 20));
}

TEST_F(M8ControlTest, HoverOnlyWithinBoundsAndWhileEnabled)
{
    Swatch swatch;
    swatch.resize(swatch.sizeHint());
    const auto hover = [&](QEvent::Type type, QPointF at) {
        QHoverEvent event(type, at, at, QPointF(-1, -1));
        QCoreApplication::sendEvent(&swatch, &event);
    };

    hover(QEvent::HoverEnter, {2, 2}); // in the overhang
    EXPECT_FALSE(swatch.isHovered());
    hover(QEvent::HoverMove, {20, 15});
    EXPECT_TRUE(swatch.isHovered());
    EXPECT_EQ(swatch.hoverChanges, 1);
    swatch.hoverAnimation().finish();
    EXPECT_EQ(swatch.hoverAmount(), 1.0);

    swatch.setEnabled(false);
    EXPECT_FALSE(swatch.isHovered());
    hover(QEvent::HoverMove, {21, 15});
    EXPECT_FALSE(swatch.isHovered());

    swatch.setEnabled(true);
    hover(QEvent::HoverMove, {22, 15});
    EXPECT_TRUE(swatch.isHovered());
    hover(QEvent::HoverLeave, {-1, -1});
    EXPECT_FALSE(swatch.isHovered());
    EXPECT_EQ(swatch.hoverChanges, 4);
}

TEST_F(M8ControlTest, PaintsFromTheCurrentThemeWithRingAndGlowInTheOverhang)
{
    Swatch swatch;
    swatch.resize(swatch.sizeHint());
    const QPoint centre(6 + 25, 6 + 10);

    QImage image = rendered(swatch);
    EXPECT_EQ(image.pixelColor(centre).rgb(), QColor::fromRgbF(1.0f, 0.698f, 0.227f).rgb());
    EXPECT_EQ(image.pixelColor(2, 16).alpha(), 0); // nothing in the overhang

    Theme::current().install(M8Theme::ColorScheme::light, M8Theme::Accent::cyan,
                             M8Theme::TypeMode::mono, M8Theme::TypeScale::md);
    swatch.ringed = true;
    image = rendered(swatch);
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
    cache.draw(painter, shape.translated(40, 0), 3, glow);
    EXPECT_EQ(cache.blurCount(), 1);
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
        clock.callAfter(50ms, nullptr, [&] { ran << QStringLiteral("b"); });
    });
    const auto cancelled = clock.callAfter(200ms, nullptr, [&] { ran << QStringLiteral("x"); });
    clock.callAfter(250ms, context.get(), [&] { ran << QStringLiteral("y"); });
    clock.cancel(cancelled);
    context.reset();

    clock.advance(299ms);
    EXPECT_EQ(ran, QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(clock.now() - start, 299ms);
    clock.advance(1ms);
    EXPECT_EQ(ran.size(), 3);
    EXPECT_EQ(clock.pendingCount(), 0u);

    // The steady clock runs its calls from timers, and cancelled ones never.
    ControlClock &steady = ControlClock::steady();
    bool cancelledRan = false;
    bool laterRan = false;
    steady.cancel(steady.callAfter(1ms, nullptr, [&] { cancelledRan = true; }));
    steady.callAfter(5ms, nullptr, [&] { laterRan = true; });
    EXPECT_TRUE(test::waitUntil([&] { return laterRan; }));
    EXPECT_FALSE(cancelledRan);

    Swatch swatch;
    EXPECT_EQ(&swatch.clock(), &steady);
    swatch.setClock(&clock);
    EXPECT_EQ(&swatch.clock(), &clock);
}

} // namespace
} // namespace quillo
