/*
 * Checks the text, icon and key buttons by numbers and by pixels: size hints and the static layout
 * functions are compared with literal values, colours are read from renderings. test::rendered
 * enlarges its image by a control's overhang, so a position goes through test::pictured before a
 * pixel is read there. Hover states are reached by sending a hover event and then finishing the
 * animation it started, so no test waits for one to run. Clicks are counted with signal spies,
 * sent to a button directly and, for the key button, also through a shown window.
 */
#include "design/ThemeFixture.h"
#include "design/components/M8AccentButton.h"
#include "design/components/M8ButtonLabel.h"
#include "design/components/M8DangerButton.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8IconButton.h"
#include "design/components/M8KeyButton.h"
#include "design/components/M8PrimaryButton.h"
#include "support/QtWarnings.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include "ControlTesting.h"
#include <gtest/gtest.h>

namespace quillo {
namespace {

using M8Theme::FontChoice;
using M8Theme::FontDesign;
using M8Theme::TypeMode;
using M8Theme::TypeScale;
using test::hoverLeave;
using test::hoverMove;

class ButtonsTest : public test::ThemeFixture
{
};

// The bounds' size, without the overhang.
QSize boundsSize(const M8Control &control)
{
    return control.sizeHint();
}

TEST_F(ButtonsTest, SizesFontsAndEmptyLabels)
{
    struct Case {
        M8ButtonSize size;
        double fontMono; // md scale
        // Taken at scale xl while the mono column is taken at md, so the two columns do not
        // compare with each other.
        double fontSansXl;
        int emptyWidth;
        int height;
        double radius;
    };
    const Case cases[] = {
        {M8ButtonSize::sm, 10, 12.5, 26, 32, 4},
        {M8ButtonSize::md, 11, 14, 36, 40, 6},
        {M8ButtonSize::lg, 12, 15, 44, 50, 6},
    };
    for (const Case &c : cases) {
        // The cast makes the size printable, and a failure in the loop then tells which row it
        // came from.
        SCOPED_TRACE(int(c.size));
        EXPECT_EQ(M8ButtonLabel::fontChoice(c.size, {TypeMode::mono, TypeScale::md}),
                  (FontChoice{c.fontMono, QFont::Bold, FontDesign::monospaced}));
        EXPECT_EQ(M8ButtonLabel::fontChoice(c.size, {TypeMode::sans, TypeScale::xl}),
                  (FontChoice{c.fontSansXl, QFont::Bold, FontDesign::standard}));
        EXPECT_EQ(M8ButtonMetrics::of(c.size).radius, c.radius);
        // An empty title without a symbol: twice the padding wide, the size's height.
        M8GhostButton ghost(QString(), QString(), c.size);
        EXPECT_EQ(boundsSize(ghost), QSize(c.emptyWidth, c.height));
        // The primary button paints a glow around itself, yet its size hint equals the ghost's:
        // the overhang takes no part in layout.
        M8PrimaryButton primary(QString(), QString(), c.size);
        EXPECT_EQ(boundsSize(primary), QSize(c.emptyWidth, c.height));
    }
}

TEST(M8ButtonLabelTest, LayoutWithSymbolAndShortenedCaption)
{
    // md: padding 18, symbol 11 then 6 of spacing.
    M8ButtonLabel::Layout parts = M8ButtonLabel::layout(M8ButtonSize::md, 50, 11);
    // Padding, symbol, gap, caption, padding: 103 wide in all, and 40 high for md.
    EXPECT_EQ(parts.size, QSizeF(18 + 11 + 6 + 50 + 18, 40));
    // The symbol is centred in the height: (40 - 11) / 2 = 14.5.
    EXPECT_EQ(parts.icon, QRectF(18, 14.5, 11, 11));
    // The caption starts behind padding, symbol and gap, 18 + 11 + 6 = 35, and takes the full
    // height.
    EXPECT_EQ(parts.caption, QRectF(35, 0, 50, 40));
    // Offered less room, the caption shrinks, never below nothing.
    parts = M8ButtonLabel::layout(M8ButtonSize::sm, 100, 0, 60);
    // The last argument is the width on offer. Of 60, the sm padding takes 2 * 13, which leaves 34
    // for a caption that wanted 100. With a symbol width of 0 the gap of 6 drops out as well.
    EXPECT_EQ(parts.caption.width(), 60 - 26);
    EXPECT_EQ(parts.size.width(), 60);
    // The padding alone exceeds the offer, 10 - 26 = -16, so the caption's width is held at 0.
    EXPECT_EQ(M8ButtonLabel::layout(M8ButtonSize::sm, 100, 0, 10).caption.width(), 0);
}

TEST_F(ButtonsTest, CaptionIsUpperCasedTrackedAndElidedInTheMiddle)
{
    const QFont font = M8ButtonLabel::font(M8ButtonSize::md);
    // QFont keeps letter spacing in steps of 1/64. 1.2 would be 76.8 steps, so it reads back
    // slightly off.
    EXPECT_NEAR(font.letterSpacing(), 1.2, 1.0 / 64);
    EXPECT_EQ(M8ButtonLabel::shownCaption(QStringLiteral("cancel"), font, 1000),
              QStringLiteral("CANCEL"));
    const QString title = QStringLiteral("beginning-middle-end");
    // The room is measured with the same font from a sample of eight characters, so the test does
    // not depend on the fonts installed. The exact split may still vary, which is why only the two
    // ends and the ellipsis are checked.
    const double width = QFontMetricsF(font).horizontalAdvance(QStringLiteral("BEGI…END"));
    const QString shown = M8ButtonLabel::shownCaption(title, font, width);
    EXPECT_TRUE(shown.startsWith(u'B')) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(u'D')) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026)));

    M8GhostButton button(title);
    // Upper-casing and eliding affect only what is drawn; assistive technology gets the title as
    // it was given.
    EXPECT_EQ(button.accessibleName(), title);
    // The caption can be elided, so the button may shrink below its hint. The Maximum policy makes
    // that hint the upper limit, so a layout does not stretch it.
    EXPECT_LT(button.minimumSizeHint().width(), button.sizeHint().width());
    EXPECT_EQ(button.sizePolicy().horizontalPolicy(), QSizePolicy::Maximum);
}

TEST_F(ButtonsTest, ColoursOfTheTextButtons)
{
    const M8Theme::Palette &p = Theme::current().m8Palette();
    M8PrimaryButton primary(QStringLiteral("ok"));
    M8GhostButton ghost(QStringLiteral("ok"));
    M8DangerButton danger(QStringLiteral("ok"));
    EXPECT_EQ(primary.foreground(), QColor(Qt::black));
    EXPECT_EQ(ghost.foreground(), p.ink0);
    EXPECT_EQ(danger.foreground(), p.err);

    // Just inside the left edge, clear of the caption.
    const auto fillAt = [](M8Control &button) {
        // Sizing comes first, because both the image and the pictured frame are made from the
        // button's current size.
        button.resize(button.sizeHint());
        const QRectF frame = test::pictured(button);
        return test::rendered(button).pixelColor(
            QPointF(frame.left() + 4, frame.center().y()).toPoint());
    };
    EXPECT_TRUE(test::isColour(fillAt(primary), Theme::current().m8Accent()));
    EXPECT_TRUE(test::isColour(fillAt(ghost), p.bg2));
    // Danger has no fill at rest, so the image's transparent ground shows through.
    EXPECT_EQ(fillAt(danger).alpha(), 0);

    // Hovered: bg3 behind ghost and danger.
    for (M8TextButton *button :
         {static_cast<M8TextButton *>(&ghost), static_cast<M8TextButton *>(&danger)}) {
        hoverMove(*button, button->bounds().center());
        // Puts the fade at its end value; a rendering taken midway would show a blend instead of
        // bg3.
        button->hoverAnimation().finish();
        EXPECT_TRUE(test::isColour(fillAt(*button), p.bg3));
    }

    // The primary glow reaches outside the button and fades toward the overhang's edge.
    const QImage image = test::rendered(primary);
    // Four pixels left of the frame lies in the overhang, where the glow is the only thing
    // painted. The button already has its size from fillAt.
    const QColor glow = image.pixelColor(
        QPointF(test::pictured(primary).left() - 4, test::pictured(primary).center().y())
            .toPoint());
    EXPECT_GT(glow.alpha(), 0);
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
    EXPECT_DOUBLE_EQ(M8PrimaryButton::glowRadius(0), 12);
    EXPECT_DOUBLE_EQ(M8PrimaryButton::glowRadius(1), 18);
}

TEST_F(ButtonsTest, DisabledTextButtonNeverHoversAndDropsItsHoverAtOnce)
{
    M8GhostButton button(QStringLiteral("Go"));
    button.resize(button.sizeHint());
    const QPointF centre = button.bounds().center();
    QSignalSpy clicked(&button, &M8PressableButton::clicked);

    hoverMove(button, centre);
    // Hover fill and scale run on separate animations, and both have to be finished before their
    // end values can be compared exactly.
    button.hoverAnimation().finish();
    button.scaleAnimation().finish();
    EXPECT_EQ(button.hoverAmount(), 1.0);
    EXPECT_EQ(button.scale(), 1.02);

    button.setEnabled(false);
    // No finish() this time: both values must be back at rest as soon as setEnabled() returns.
    EXPECT_EQ(button.hoverAmount(), 0.0);
    EXPECT_EQ(button.scale(), 1.0);
    // Leaving first makes the next move a new entry, not the rest of the earlier hover.
    hoverLeave(button);
    hoverMove(button, centre);
    EXPECT_FALSE(button.isHovered());
    {
        // Qt Test warns when a widget does not accept a mouse event, as a disabled one does not,
        // so this click gets a scope in which that warning is expected.
        const test::ExpectedQtWarnings ignored(test::ExpectedQtWarnings::ignoredClick());
        QTest::mouseClick(&button, Qt::LeftButton, {}, centre.toPoint());
    }
    EXPECT_EQ(clicked.count(), 0);

    button.setEnabled(true);
    QTest::mouseClick(&button, Qt::LeftButton, {}, centre.toPoint());
    // Exactly one: the click made while disabled was dropped, not kept for later.
    EXPECT_EQ(clicked.count(), 1);
}

// The most opaque pixel of a rendering on a transparent ground.
int maxAlpha(const QImage &image)
{
    // Also the result for an empty or fully transparent image.
    int most = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            most = std::max(most, qAlpha(image.pixel(x, y)));
    return most;
}

TEST_F(ButtonsTest, DisabledButtonsAreDrawnDimmedAndTellWhyInTheirTooltip)
{
    M8PrimaryButton primary(QStringLiteral("Save"));
    M8GhostButton ghost(QStringLiteral("Send"));
    M8DangerButton danger(QStringLiteral("Delete"));
    M8AccentButton accent(QStringLiteral("Imprint"), QStringLiteral("arrow.up.right"));
    for (M8PressableButton *button :
         std::initializer_list<M8PressableButton *>{&primary, &ghost, &danger, &accent}) {
        // The loop runs over four classes through their base, so the class name tells which one
        // failed.
        SCOPED_TRACE(button->metaObject()->className());
        button->resize(button->sizeHint());
        button->setToolTip(QStringLiteral("Does it"));
        button->setDisabledToolTip(QStringLiteral("Nothing to do yet"));
        const QImage enabled = test::rendered(*button);
        button->setEnabled(false);
        const QImage disabled = test::rendered(*button);
        EXPECT_NE(enabled, disabled);
        // The most opaque pixel turns the dimming into one number: an enabled maximum of 255 has
        // to fall to about 255 * kDisabledOpacity, give or take 3 levels for rounding.
        EXPECT_NEAR(maxAlpha(disabled), maxAlpha(enabled) * M8PressableButton::kDisabledOpacity, 3);

        const QPoint centre = button->rect().center();
        // Sending the help event directly spares the wait for the pointer to rest on the button.
        QHelpEvent help(QEvent::ToolTip, centre, button->mapToGlobal(centre));
        QApplication::sendEvent(button, &help);
        EXPECT_EQ(QToolTip::text(), QStringLiteral("Nothing to do yet"));
        QToolTip::hideText();
        button->setEnabled(true);
        // The same event again, now enabled: the text is chosen by the state at the moment the
        // event arrives.
        QApplication::sendEvent(button, &help);
        EXPECT_EQ(QToolTip::text(), QStringLiteral("Does it"));
        QToolTip::hideText();
    }
}

TEST_F(ButtonsTest, ALabelInAWiderButtonSitsInItsMiddle)
{
    M8PrimaryButton button(QStringLiteral("Retry"), QStringLiteral("arrow.clockwise"));
    button.setFixedWidth(140);
    // Makes the check at the end meaningful. A label left at its padding would have margins that
    // differ by all the spare width, over 20, far beyond the tolerance of 3.
    ASSERT_GT(140, button.sizeHint().width() + 20);
    const QImage image = test::rendered(button);
    const QRect frame = test::pictured(button).toRect();
    // The caption and symbol are drawn in black on the accent.
    int left = frame.right(), right = frame.left();
    // The two bounds start crossed, left at the right edge and right at the left edge, and each
    // dark opaque pixel pulls them outward. Four pixels along the frame are left out to keep its
    // edge from counting.
    for (int y = frame.top() + 4; y < frame.bottom() - 4; ++y)
        for (int x = frame.left() + 4; x < frame.right() - 4; ++x)
            if (qGray(image.pixel(x, y)) < 60 && qAlpha(image.pixel(x, y)) > 200) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    // Bounds that are still crossed mean no label pixel was found, and the margins would say
    // nothing.
    ASSERT_LT(left, right);
    EXPECT_NEAR(left - frame.left(), frame.right() - right, 3);
}

TEST_F(ButtonsTest, IconButtonGlyphColourHoverAndLabel)
{
    const M8Theme::Palette &p = Theme::current().m8Palette();
    const QColor tint(10, 200, 30);
    EXPECT_EQ(M8IconButton::glyphColor(true, std::nullopt, p), p.ink1);
    EXPECT_EQ(M8IconButton::glyphColor(true, tint, p), tint);
    // The first argument outranks the tint: with false the glyph is ink2 even though a tint is
    // set.
    EXPECT_EQ(M8IconButton::glyphColor(false, tint, p), p.ink2);

    M8IconButton button(QStringLiteral("xmark"), QStringLiteral("Clear search"), tint);
    EXPECT_EQ(boundsSize(button), QSize(32, 32));
    EXPECT_EQ(button.toolTip(), QStringLiteral("Clear search"));
    EXPECT_EQ(button.accessibleName(), QStringLiteral("Clear search"));
    EXPECT_EQ(button.pressableStyle(), M8PressableStyle::plain());
    button.resize(button.sizeHint());
    const QPoint corner = (button.bounds().topLeft() + QPointF(2, 2)).toPoint();

    // The whole square is the hit area, the transparent corner included.
    QSignalSpy clicked(&button, &M8PressableButton::clicked);
    QTest::mouseClick(&button, Qt::LeftButton, {}, corner);
    EXPECT_EQ(clicked.count(), 1);

    hoverMove(button, button.bounds().center());
    // A value of its own beside the hoverAmount() of the text buttons, which falls to 0 on
    // disabling; this one stays.
    button.pointerHoverAnimation().finish();
    // The same corner as the one clicked, but in the image's coordinates, which are shifted by the
    // overhang.
    const QPoint pictured = (test::pictured(button).topLeft() + QPointF(2, 2)).toPoint();
    EXPECT_TRUE(test::isColour(test::rendered(button).pixelColor(pictured), p.bg3));
    // Disabled: still tracked, but no fill.
    button.setEnabled(false);
    EXPECT_EQ(button.pointerHover(), 1.0);
    // The hover value is still 1.0 here, so painting has to heed the enabled state as well.
    EXPECT_EQ(test::rendered(button).pixelColor(pictured).alpha(), 0);
}

TEST_F(ButtonsTest, KeyButtonTakesItsHeightButClicksOver32)
{
    // The extension applies to each side: (32 - 20) / 2 = 6 makes a cap 20 high clickable over 6 +
    // 20 + 6 = 32. From 32 upward it is 0 and does not turn negative; 40 gives 0, not -4.
    EXPECT_EQ(M8KeyButton::hitExtension(20), 6);
    EXPECT_EQ(M8KeyButton::hitExtension(32), 0);
    EXPECT_EQ(M8KeyButton::hitExtension(40), 0);
    // A key's face stays monospaced even when the sans type mode is asked for.
    EXPECT_EQ(M8KeyButton::fontChoice({TypeMode::sans, TypeScale::xl}),
              (FontChoice{11.5, QFont::ExtraBold, FontDesign::monospaced}));

    M8KeyButton key(QStringLiteral("i"), QStringLiteral("Set start (I)"), 20);
    EXPECT_EQ(key.displayedTitle(), QStringLiteral("I"));
    EXPECT_EQ(key.toolTip(), QStringLiteral("Set start (I)"));
    // The hint covers the cap alone; the extra click bands are not part of the layout.
    EXPECT_EQ(boundsSize(key), QSize(32, 20));
    key.resize(key.sizeHint());
    QSignalSpy clicked(&key, &M8PressableButton::clicked);
    const QRectF cap = key.bounds();
    // With an extension of 6, five above the cap is inside and seven above is outside, so the two
    // clicks enclose the edge of the hit area.
    const QPoint above(int(cap.center().x()), int(cap.top() - 5));
    const QPoint beyond(int(cap.center().x()), int(cap.top() - 7));
    QTest::mouseClick(&key, Qt::LeftButton, {}, above);
    EXPECT_EQ(clicked.count(), 1);
    QTest::mouseClick(&key, Qt::LeftButton, {}, beyond);
    EXPECT_EQ(clicked.count(), 1);

    // Hover follows the pointer even while disabled, and fills the cap with bg3.
    key.setEnabled(false);
    hoverMove(key, above);
    key.pointerHoverAnimation().finish();
    EXPECT_EQ(key.pointerHover(), 1.0);
    const QPoint inside = (test::pictured(key).topLeft() + QPointF(3, 3)).toPoint();
    EXPECT_TRUE(
        test::isColour(test::rendered(key).pixelColor(inside), Theme::current().m8Palette().bg3));

    // Through the window: the bands above and below a low cap, outside its widget, click it.
    QWidget window;
    auto *row = new QHBoxLayout(&window);
    // The 20 above and below the row keep the click bands inside the window.
    row->setContentsMargins(10, 20, 10, 20);
    // The layout gives the key to the window, which deletes it at the end of the test.
    auto *low = new M8KeyButton(QStringLiteral("I"), QStringLiteral("Set start (I)"), 20);
    row->addWidget(low);
    // windowHandle() is null until the native window exists, so showing comes before the clicks.
    window.show();
    QCoreApplication::processEvents();
    QSignalSpy lowClicked(low, &M8PressableButton::clicked);
    const QPoint overCap = low->mapTo(&window, QPoint(low->width() / 2, -5));
    // Sent to the window and not to the key, so the receiver is found by position, as with a real
    // pointer.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, overCap);
    EXPECT_EQ(lowClicked.count(), 1);
    // Three further up makes eight above the widget, past the band of 6, so the count stays at
    // one.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, overCap - QPoint(0, 3));
    EXPECT_EQ(lowClicked.count(), 1);
}

} // namespace
} // namespace quillo
