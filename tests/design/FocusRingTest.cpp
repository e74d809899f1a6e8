#include "design/ThemeFixture.h"
#include "design/components/M8Knob.h"
#include "design/controls/M8Fader.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QTest>

#include "ControlTesting.h"
#include <gtest/gtest.h>

#include <functional>

namespace quillo {
namespace {

class FocusRingTest : public test::ThemeFixture
{
};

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
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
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

} // namespace
} // namespace quillo
