/*
 * Checks M8 recognition and buffer-size choice on hand-made device records, so no sound hardware
 * is needed. The helper below builds a record and each test passes records to the static functions
 * of M8AudioDevice: the name test, the input search, the output check and the choice of a common
 * buffer size. Most tests run a table of cases, and the failing case is printed with its values.
 */
#include "remote/M8AudioDevices.h"

#include <gtest/gtest.h>

namespace quillo::m8_audio_devices {
namespace {

// An empty `uid` falls back to the name, so two devices made with one name also share their UID.
// Tests that need a serial pass a full UID instead.
M8AudioDevice device(std::uint32_t id, const QString &name, int inputs = 2, const QString &uid = {})
{
    M8AudioDevice made;
    made.id = id;
    made.name = name;
    made.uid = uid.isEmpty() ? name : uid;
    made.inputChannels = inputs;
    return made;
}

TEST(M8AudioDevicesTest, RecognisesTheM8ByItsNames)
{
    struct Case {
        const char *name;
        bool isM8;
    };
    // The match is case-sensitive and "M8" must be a whole word. An ALSA name counts with exactly
    // one device number after the card, so "hw:M8" and "hw:M8,0,1" both fail. "Monitor of" names
    // are sources that carry what an output plays, not the M8's own input.
    const Case cases[] = {
        {"M8", true},
        {"M8 Analog Stereo", true},
        {"hw:M8,0", true},
        {"hw:M8,12", true},
        {"Monitor of M8", false},
        {"Monitor of M8 Analog Stereo", false},
        {"M8X", false},
        {"m8", false},
        {"hw:M8", false},
        {"hw:M8,0,1", false},
        {"Built-in Audio", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(M8AudioDevice::isM8Name(QString::fromLatin1(c.name)), c.isM8) << c.name;
}

TEST(M8AudioDevicesTest, FindsTheInputBySerialElseTheFirstCandidate)
{
    const QString prefix = QStringLiteral("AppleUSBAudioEngine:Dirtywave:M8:");
    // Order matters, as the fallback is the first candidate. Device 1 is a monitor and device 2
    // has one input, which leaves device 3, accepted through its UID although its name says
    // nothing of an M8.
    const std::vector<M8AudioDevice> devices = {
        device(1, QStringLiteral("Monitor of M8"), 2),
        device(2, QStringLiteral("M8"), 1), // one input: no candidate
        device(3, QStringLiteral("Dirtywave A"), 2, prefix + QStringLiteral("1111:1")),
        device(4, QStringLiteral("Dirtywave B"), 2, prefix + QStringLiteral("2222:1")),
        device(5, QStringLiteral("M8 Analog Stereo"), 2),
    };
    struct Case {
        std::optional<QString> serial;
        std::uint32_t chosen;
    };
    const Case cases[] = {
        {QStringLiteral("2222"), 4},
        {QStringLiteral("9999"), 3},
        {std::nullopt, 3},
        {QStringLiteral("222"), 3}, // only a substring of another serial
    };
    for (const Case &c : cases) {
        const auto found = M8AudioDevice::findM8Input(devices, c.serial);
        // ASSERT leaves the test on an empty result, before the next line dereferences it.
        ASSERT_TRUE(found) << c.serial.value_or(QStringLiteral("none")).toStdString();
        EXPECT_EQ(found->id, c.chosen) << c.serial.value_or(QStringLiteral("none")).toStdString();
    }

    // These UIDs hold no serial, so asking for "1234" still falls back to the device recognised by
    // name. Once that device is not USB, no candidate is left.
    std::vector<M8AudioDevice> names = {device(0, QStringLiteral("Monitor of M8")),
                                        device(1, QStringLiteral("hw:M8,0"))};
    EXPECT_EQ(M8AudioDevice::findM8Input(names, QStringLiteral("1234"))->id, 1u);
    names[1].isUSB = false;
    EXPECT_FALSE(M8AudioDevice::findM8Input(names, std::nullopt));
    EXPECT_FALSE(M8AudioDevice::findM8Input({}, std::nullopt));
}

TEST(M8AudioDevicesTest, TellsWhetherTheOutputIsTheM8)
{
    const QString prefix = QStringLiteral("AppleUSBAudioEngine:Dirtywave:M8:");
    // One input rules a device out as the M8's input, but not as its output.
    const M8AudioDevice oneInputM8 = device(1, QStringLiteral("M8"), 1);
    const M8AudioDevice speakers = device(2, QStringLiteral("Built-in Audio"));
    M8AudioDevice aggregate = device(3, QStringLiteral("Combined"), 0);
    aggregate.isUSB = false;
    const std::vector<M8AudioDevice> devices = {oneInputM8, speakers, aggregate};

    EXPECT_TRUE(M8AudioDevice::isM8Output(oneInputM8, devices));
    EXPECT_FALSE(M8AudioDevice::isM8Output(speakers, devices));
    EXPECT_FALSE(M8AudioDevice::isM8Output(aggregate, devices));
    EXPECT_FALSE(M8AudioDevice::isM8Output(device(4, QStringLiteral("Monitor of M8")), devices));

    // The helper made the M8's UID equal to its name, so the second entry matches the listed
    // device. The same aggregate without sub-devices was no M8 above.
    aggregate.subDeviceUIDs = {QStringLiteral("Built-in Audio"), QStringLiteral("M8")};
    EXPECT_TRUE(M8AudioDevice::isM8Output(aggregate, devices));
    // A sub-device with the M8's prefix counts even with the M8 missing from the list.
    aggregate.subDeviceUIDs = {prefix + QStringLiteral("1:1")};
    EXPECT_TRUE(M8AudioDevice::isM8Output(aggregate, {speakers}));
}

TEST(M8AudioDevicesTest, ChoosesTheBufferSizeBothDevicesAllow)
{
    using Range = M8AudioDevice::BufferRange;
    struct Case {
        int preferred;
        Range input;
        Range output;
        int chosen;
    };
    // The search goes upwards from the preferred size within the range both devices share. 64 with
    // a shared 128 to 512 gives 128, and 100 gives the next step, 128, though 100 itself is
    // allowed. When no step fits, the shared minimum is used, rounded up: 700.5 becomes 701.
    const Case cases[] = {
        {64, {14, 4096}, {128, 512}, 128},
        {256, {14, 4096}, {14, 200}, 256}, // none fits: the preferred size anyway
        {64, {100, 100}, {100, 100}, 100},
        {64, {14, 4096}, {14, 4096}, 64},
        {512, {14, 4096}, {14, 4096}, 512},
        {100, {14, 4096}, {14, 4096}, 128},
        {64, {300, 200}, {14, 4096}, 300}, // a maximum below the minimum is raised to it
        {64, {14, 4096}, {700.5, 800}, 701},
    };
    for (const Case &c : cases)
        EXPECT_EQ(M8AudioDevice::chooseBufferFrames(c.preferred, c.input, c.output), c.chosen)
            << c.preferred << " in " << c.input.minimum << "…" << c.input.maximum << " / "
            << c.output.minimum << "…" << c.output.maximum;
    // The helper sets no buffer limits, and this is the range that then applies. The extra
    // parentheses keep the comma in the braces from splitting the macro's arguments.
    EXPECT_EQ(M8AudioDevice::bufferFrameRange(device(0, QStringLiteral("M8"))), (Range{14, 4096}));
}

} // namespace
} // namespace quillo::m8_audio_devices
