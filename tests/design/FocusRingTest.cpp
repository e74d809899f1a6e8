#include "design/Theme.h"
#include "design/ThemeFixture.h"
#include "design/components/M8Fader.h"
#include "design/components/M8Knob.h"
#include "design/components/M8PrimaryButton.h"
#include "support/Wait.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QTest>

#include "ControlTesting.h"
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace quillo {
namespace {

class FocusRingTest : public test::ThemeFixture
{
};

// The contrast ratio of two colours (1 alike ... 21 black on white).
double contrast(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double la = luminance(a) + 0.05;
    const double lb = luminance(b) + 0.05;
    return std::max(la, lb) / std::min(la, lb);
}

// The first control of a window takes the focus when the window opens: no ring for that, nor for
// any focus the keyboard did not bring; Tab brings the ring.
TEST_F(FocusRingTest, OnlyTheKeyboardBringsTheRing)
{
    struct Case {
        const char *name;
        std::function<QWidget *()> make;
    };
    const Case cases[] = {
        {"knob",
         [] {
             auto *knob = new M8Knob;
             knob->setLabel(QStringLiteral("gain"));
             knob->setValue(0.3);
             return knob;
         }},
        {"fader",
         [] {
             auto *fader = new M8Fader;
             fader->setRange(0, 100);
             fader->setValue(40);
             return fader;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto *row = new QHBoxLayout(&window);
        QWidget *control = c.make();
        auto *other = new QLineEdit;
        row->addWidget(control);
        row->addWidget(other);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, test::kEventWaitMs));
        QWidget *focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        ASSERT_TRUE(control->isAncestorOf(focused) || focused == control);
        const QImage opened = test::rendered(*control);

        other->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(other->hasFocus());
        const QImage unfocused = test::rendered(*control);
        EXPECT_EQ(opened, unfocused);

        focused->setFocus(Qt::OtherFocusReason); // given back by code
        EXPECT_EQ(test::rendered(*control), unfocused);

        other->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(other, Qt::Key_Tab);
        ASSERT_TRUE(focused->hasFocus());
        EXPECT_NE(test::rendered(*control), unfocused);
    }
}

// The primary button is filled with the accent: its ring stands apart from the fill, with the
// window's background between them.
TEST_F(FocusRingTest, ThePrimaryButtonsRingStandsApartFromItsAccentFill)
{
    M8PrimaryButton button(QStringLiteral("Confirm"));
    ASSERT_TRUE(test::showFocused(button));
    const QImage image = test::rendered(button);
    const QRectF box = test::pictured(button);
    const int x = int(box.center().x());
    const QColor accent = Theme::current().m8Accent();
    EXPECT_GE(contrast(image.pixelColor(x, int(box.top()) - 1), accent), 3.0);
    EXPECT_GE(contrast(image.pixelColor(x, int(box.bottom())), accent), 3.0);
    EXPECT_TRUE(test::near(image.pixelColor(x, int(box.top()) - 3), accent, 8));
}

} // namespace
} // namespace quillo
