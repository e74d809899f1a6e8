/*
 * Checks the JSON text in which CustomKeys are stored: a base preset, the overrides by action name
 * and a version. Encoding gives one exact text for a set of keys, or no value if some text cannot
 * be written. Decoding gives usable keys for each input tried here, falling back to the standard
 * ones where the document itself is malformed.
 */
#include "keys/CustomKeys.h"

#include <gtest/gtest.h>

namespace quillo {
namespace {

using A = AppAction;
using Key = KeyBinding::Key;

// Names are in alphabetical order at each level, so playStop stands before trimEnd although the
// test inserts trimEnd first.
constexpr char kStored[] =
    R"({"base":"logic","overrides":{"editor.playStop":{"key":{"special":{"_0":36}},"modifiers":0},"editor.trimEnd":"unbound"},"version":1})";

TEST(CustomKeysTest, WrittenSortedAndCompactAndReadBack)
{
    CustomKeys keys;
    keys.base = KeyPreset::logic;
    keys.overrides.insert(A::trimEnd, std::nullopt);
    keys.overrides.insert(A::playStop, KeyBinding(Key::special(36), {}));
    EXPECT_EQ(CustomKeys::encode(keys), QByteArray(kStored));
    EXPECT_EQ(CustomKeys::decode(QByteArray(kStored)), keys);
    EXPECT_EQ(CustomKeys::encode(CustomKeys{}),
              QByteArray(R"({"base":"quillo","overrides":{},"version":1})"));
}

// Faults cost different amounts. A version or overrides value of the wrong type discards the whole
// document, so even base "logic" is lost and the standard keys result. A single bad override is
// dropped alone and the base stays.
TEST(CustomKeysTest, ReadingIsForgiving)
{
    const CustomKeys standard;
    const CustomKeys logic{KeyPreset::logic, {}};
    const auto trimStart = [](const KeyBinding &binding) {
        return CustomKeys{KeyPreset::quillo, {{A::trimStart, binding}}};
    };
    // In the stored modifiers 8 is Command and 4 is Shift, so physical key 34 is dropped with 8
    // and kept with 4.
    const struct {
        const char *name;
        std::optional<QByteArray> data;
        CustomKeys keys;
    } cases[] = {
        {"nothing stored", std::nullopt, standard},
        {"not JSON", QByteArray("base=logic"), standard},
        {"an array", QByteArray("[]"), standard},
        {"only a base", QByteArray(R"({"base":"logic"})"), logic},
        {"no base", QByteArray(R"({"overrides":{}})"), standard},
        {"unknown base", QByteArray(R"({"base":"standard","overrides":{}})"), standard},
        {"base not a string", QByteArray(R"({"base":1})"), standard},
        {"other version", QByteArray(R"({"base":"logic","version":7})"), logic},
        {"version not a number", QByteArray(R"({"base":"logic","version":"1"})"), standard},
        {"overrides not an object", QByteArray(R"({"base":"logic","overrides":[]})"), standard},
        {"fixed and unknown actions dropped",
         QByteArray(
             R"({"base":"logic","overrides":{"app.backUpCard":"unbound","editor.undo":"unbound","editor.escape":"unbound","editor.nothing":"unbound"}})"),
         logic},
        {"Command on a physical key dropped",
         QByteArray(
             R"({"base":"quillo","overrides":{"editor.trimStart":{"key":{"physical":{"_0":34}},"modifiers":8}}})"),
         standard},
        {"no special key 50",
         QByteArray(
             R"({"base":"quillo","overrides":{"editor.trimStart":{"key":{"special":{"_0":50}},"modifiers":0}}})"),
         standard},
        {"other strings dropped",
         QByteArray(R"({"base":"quillo","overrides":{"editor.trimStart":"none"}})"), standard},
        {"unbound kept",
         QByteArray(R"({"base":"quillo","overrides":{"editor.trimStart":"unbound"}})"),
         CustomKeys{KeyPreset::quillo, {{A::trimStart, std::nullopt}}}},
        {"Shift on a physical key kept",
         QByteArray(
             R"({"base":"quillo","overrides":{"editor.trimStart":{"key":{"physical":{"_0":34}},"modifiers":4}}})"),
         trimStart(KeyBinding(Key::physical(34), KeyModifiers::shift))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CustomKeys::decode(c.data), c.keys);
    }
}

// 0xD800 is half of a surrogate pair and has no UTF-8 form on its own. One such binding makes the
// whole encoding fail; it is not left out silently.
TEST(CustomKeysTest, TextThatCannotBeWrittenFailsTheEncoding)
{
    const CustomKeys keys{
        KeyPreset::quillo,
        {{A::trimEnd, KeyBinding(Key::character(QString(QChar(0xD800))), KeyModifiers::command)}}};
    EXPECT_FALSE(CustomKeys::encode(keys));
}

} // namespace
} // namespace quillo
