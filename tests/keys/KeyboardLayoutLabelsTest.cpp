/*
 * Checks the key labels read from xkb keymaps, from the raw translation of one key up to the
 * object that holds the current labels and signals changes. Most tests compile a keymap by layout
 * name, read the labels and compare a few key codes. Keys that a layout cannot label fall back to
 * a fixed set, so the number of labels stays the same on every layout tested. The last two tests
 * cover replacing the keyboard and starting without an X server.
 */
#include "keys/KeyboardLayoutLabels.h"

#include "support/ScopedEnv.h"

#include <QGuiApplication>
#include <QSignalSpy>

#include "KeyEvents.h"
#include <gtest/gtest.h>

namespace quillo {
namespace {

// One keymap and the labels expected for some of its key codes. The layout may be a comma list;
// active is the index of the layout in use, so "fr,us" with 1 reads the US keys.
struct LayoutCase {
    const char *name;
    const char *layout;
    const char *variant;
    int active;
    QList<std::pair<quint16, const char *>> labels;
};

TEST(KeyboardLayoutLabelsTest, LabelsFromRealKeymaps)
{
    const LayoutCase cases[] = {
        {"us",
         "us",
         "",
         0,
         {{0, "A"}, {12, "Q"}, {18, "1"}, {46, "M"}, {24, "="}, {27, "−"}, {30, "]"}, {33, "["}}},
        // AZERTY: digits from the shifted level, É unshifted, ","; the dead circumflex keeps
        // the fallback label.
        {"fr",
         "fr",
         "",
         0,
         {{0, "Q"},
          {12, "A"},
          {6, "W"},
          {18, "1"},
          {19, "É"},
          {46, ","},
          {24, "="},
          {27, ")"},
          {30, "$"},
          {33, "["}}},
        // QWERTZ: Y and Z swap, Ü sits on the left bracket.
        {"de", "de", "", 0, {{6, "Y"}, {16, "Z"}, {0, "A"}, {33, "Ü"}, {30, "+"}, {27, "ß"}}},
        {"us(intl)", "us", "intl", 0, {{0, "A"}, {22, "6"}, {18, "1"}, {27, "−"}}},
        // Russian types no ASCII letters: the next layout (US) labels the keys.
        {"ru,us", "ru,us", "", 0, {{0, "A"}, {12, "Q"}}},
        {"fr,us on fr", "fr,us", "", 0, {{0, "Q"}}},
        {"fr,us on us", "fr,us", "", 1, {{0, "A"}}},
        {"ru alone", "ru", "", 0, {{0, "A"}, {12, "Q"}, {33, "["}}},
    };
    for (const LayoutCase &c : cases) {
        SCOPED_TRACE(c.name);
        const XkbLayout keyboard = test::keyboard(c.layout, c.variant, c.active);
        // An empty keyboard gives the fallback labels, which the "ru alone" case would accept, so
        // a missing keymap has to stop the test here.
        ASSERT_TRUE(keyboard.keymap);
        const KeyLabels labels = KeyboardLayoutLabels::read(keyboard);
        EXPECT_EQ(labels.keys.size(), 36);
        EXPECT_EQ(labels.punctuation.size(), 4);
        for (const auto &[code, label] : c.labels)
            EXPECT_EQ(KeyboardLayoutLabels::label(code, labels), QString::fromUtf8(label)) << code;
    }
    // Compares the whole value, so the punctuation must fall back as well as the keys.
    EXPECT_EQ(KeyboardLayoutLabels::read(test::keyboard("ru")), KeyLabels::fallback());
}

TEST(KeyboardLayoutLabelsTest, TranslatedKeys)
{
    const XkbLayout intl = test::keyboard("us", "intl");
    // Shift+6 is a dead circumflex; the space bar types only white space.
    EXPECT_EQ(KeyboardLayoutLabels::translate(22, false, *intl.keymap, 0), "6");
    // A dead key types nothing by itself, so this level has no label although the unshifted one
    // does.
    EXPECT_EQ(KeyboardLayoutLabels::translate(22, true, *intl.keymap, 0), std::nullopt);
    EXPECT_EQ(KeyboardLayoutLabels::translate(49, false, *intl.keymap, 0), std::nullopt);
    // A code that stands for no known key gives nothing instead of failing.
    EXPECT_EQ(KeyboardLayoutLabels::translate(200, false, *intl.keymap, 0), std::nullopt);
    EXPECT_EQ(KeyboardLayoutLabels::translate(15, true, *intl.keymap, 0), "R");
}

TEST(KeyboardLayoutLabelsTest, NamesOfOtherKeys)
{
    const KeyLabels &labels = KeyLabels::fallback();
    // These names do not come from a keymap. A code without a name shows as "?", so a label is
    // never empty here.
    const std::pair<quint16, const char *> cases[] = {
        {56, "Left Shift"}, {58, "Left Alt"}, {117, "⌦"}, {67, "Keypad ×"}, {78, "Keypad −"},
        {36, "Return"},     {53, "Esc"},      {126, "↑"}, {200, "?"},       {27, "−"},
    };
    for (const auto &[code, name] : cases)
        EXPECT_EQ(KeyboardLayoutLabels::label(code, labels), QString::fromUtf8(name)) << code;
}

TEST(KeyboardLayoutLabelsTest, ANewKeyboardChangesTheLabels)
{
    KeyboardLayoutLabels layout(test::keyboard("us"));
    QSignalSpy changed(&layout, &KeyboardLayoutLabels::changed);
    // The keymap is a new one, but its dead keys take fallback labels equal to the US ones. The
    // signal follows the labels, not the keymap.
    layout.setKeyboard(test::keyboard("us", "intl"));
    EXPECT_EQ(changed.count(), 0); // same labels
    layout.setKeyboard(test::keyboard("fr"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(layout.labels().keys.value(0), "Q");
    EXPECT_EQ(layout.current().keymap->layoutName(0), "French");
    // A keyboard without a keymap is allowed and brings the fallback labels back.
    layout.setKeyboard(XkbLayout{});
    EXPECT_EQ(layout.labels(), KeyLabels::fallback());
}

TEST(KeyboardLayoutLabelsTest, WithoutAnXServerTheDefaultKeymapIsRead)
{
    // On xcb the labels would come from the server's keymap and the variable below would not
    // decide them.
    ASSERT_NE(QGuiApplication::platformName(), "xcb");
    // Set before the object is built, because the default keymap is read during construction.
    // libxkbcommon takes its default layout from this variable.
    const test::ScopedEnv layout("XKB_DEFAULT_LAYOUT", QByteArray("de"));
    const KeyboardLayoutLabels labels;
    // Code 6 is the key labelled Z on a US keyboard; Y shows that the German layout was read.
    EXPECT_EQ(labels.labels().keys.value(6), "Y");
    EXPECT_EQ(labels.current().keymap->layoutName(0), "German");
}

} // namespace
} // namespace quillo
