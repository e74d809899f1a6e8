#include "editor/ui/GenericPluginView.h"

#include "design/components/M8Dropdown.h"
#include "design/components/M8Knob.h"
#include "design/components/M8LEDToggle.h"
#include "platform/Lv2Host.h"
#include "support/Lv2TestPlugins.h"

#include <QAccessible>

#include <gtest/gtest.h>

namespace quillo::test {

namespace {

// The test plug-in whose controls declare units, scale points, integers and a toggle.
TEST(GenericPluginViewTest, EachValueReadsAsItsPortDescribesIt)
{
    useTestPlugins();
    const auto plugin = Lv2Plugin::load("urn:quillo:test:units", 48000, 256);
    ASSERT_TRUE(plugin);
    GenericPluginView view(*plugin);

    struct Knob {
        std::uint32_t port;
        double value;
        QString text;
    };
    for (const Knob &c : {
             Knob{4, 1.0, "1.00"},       // no unit: the range's decimals
             Knob{5, 250.0, "250 ms"},   // the units extension's symbol
             Knob{6, -6.0, "-6.0 dB"},   // a tenth of a decibel over 48 dB
             Knob{6, -0.01, "0.0 dB"},   // no minus on a rounded zero
             Knob{7, 0.0, "Dry"},        // a scale point's label
             Knob{7, 1.0, "Wet"},        //
             Knob{7, 0.5, "0.50"},       // between the points: the number
             Knob{9, 1200.0, "1200 ms"}, // an integer too wide for a menu: whole steps
         }) {
        SCOPED_TRACE(testing::Message() << c.port << " at " << c.value);
        auto *knob = qobject_cast<M8Knob *>(view.control(c.port));
        ASSERT_NE(knob, nullptr);
        EXPECT_EQ(knob->formatted(c.value), c.text);
    }
    // The defaults as the knobs show them.
    EXPECT_EQ(qobject_cast<M8Knob *>(view.control(5))
                  ->formatted(qobject_cast<M8Knob *>(view.control(5))->value()),
              QStringLiteral("250 ms"));
    auto *length = qobject_cast<M8Knob *>(view.control(9));
    EXPECT_EQ(length->formatted(length->value()), QStringLiteral("1200 ms"));
    Q_EMIT length->valueProposed(1733.4);
    EXPECT_FLOAT_EQ(plugin->control(9), 1733.0f);

    // A few whole numbers: a menu of integers, the default chosen.
    auto *taps = qobject_cast<M8Dropdown *>(view.control(8));
    ASSERT_NE(taps, nullptr);
    QStringList labels;
    for (const M8MenuOption &option : taps->options())
        labels << option.label;
    EXPECT_EQ(labels, (QStringList{"1", "2", "3", "4", "5", "6", "7", "8"}));
    EXPECT_EQ(taps->selectedLabel(), QStringLiteral("3"));

    // A toggled port is a check box named by its port.
    auto *bypass = qobject_cast<M8LEDToggle *>(view.control(10));
    ASSERT_NE(bypass, nullptr);
    QAccessibleInterface *element = QAccessible::queryAccessibleInterface(bypass);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::CheckBox);
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Bypass"));
    EXPECT_FALSE(element->state().checked);
}

} // namespace

} // namespace quillo::test
