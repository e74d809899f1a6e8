/*
 * Pins the wording and choices that the remote screen's text functions make from plain state
 * values. Each test builds states with the factories of M8RemoteState and M8DiskMode or with
 * braces, passes them to one function after another and compares the result with a table row or a
 * literal, so a changed dash, ellipsis or capital fails. No window, device or event loop takes
 * part, and the tests share no state, so they can run in any order.
 */
#include "remote/ui/RemoteTexts.h"

#include <gtest/gtest.h>

#include <limits>

namespace quillo::test {
namespace {

using LinkKind = M8RemoteState::Kind;
using AudioKind = M8AudioStatus::Kind;

// An empty result and a result without its second line are different answers: live and portGone
// give no texts at all, while connecting gives a title with std::nullopt below it. The shortcut is
// added in the ready state, where "Ctrl+K" gives "PRESS CONNECT · Ctrl+K", and leaves the
// connecting texts unchanged.
TEST(RemoteTextsTest, StateTextsForEveryState)
{
    // All four disk modes share this title, so only the second line tells them apart. Mounted and
    // busy share that line too: the label "BACKING UP" does not show in the texts.
    const QString disk = "M8 IN USB DRIVE MODE";
    const QString lost = "CONNECTION LOST";
    const struct {
        M8RemoteState state;
        std::optional<QString> shortcut;
        // In the rows the outer braces fill the optional and the inner ones the two texts;
        // std::nullopt leaves the optional itself empty.
        std::optional<RemoteStateTexts> texts;
    } cases[] = {
        {M8RemoteState::disk(M8DiskMode::mounted("c")),
         {},
         {{disk, "EJECT CARD TO RETURN TO REMOTE"}}},
        {M8RemoteState::disk(M8DiskMode::busy("c", "BACKING UP")),
         {},
         {{disk, "EJECT CARD TO RETURN TO REMOTE"}}},
        {M8RemoteState::disk(M8DiskMode::ejecting("c")), {}, {{disk, "EJECTING CARD…"}}},
        {M8RemoteState::disk(M8DiskMode::mounting()), {}, {{disk, "CARD MOUNTING — DON'T UNPLUG"}}},
        {M8RemoteState::lost(M8LostReason::portVanished), {}, {{lost, "THE M8 WENT AWAY"}}},
        {M8RemoteState::lost(M8LostReason::timeout), {}, {{lost, "THE M8 DID NOT ANSWER"}}},
        {M8RemoteState::lost(M8LostReason::readError), {}, {{lost, "THE M8 COULD NOT BE READ"}}},
        {M8RemoteState::of(LinkKind::noM8), {}, {{"NO M8 CONNECTED", "CONNECT THE M8 BY USB"}}},
        {M8RemoteState::of(LinkKind::ready), {}, {{"M8 READY", "PRESS CONNECT"}}},
        {M8RemoteState::of(LinkKind::ready), "Ctrl+K", {{"M8 READY", "PRESS CONNECT · Ctrl+K"}}},
        {M8RemoteState::of(LinkKind::connecting), "Ctrl+K", {{"CONNECTING…", std::nullopt}}},
        {M8RemoteState::of(LinkKind::live), {}, std::nullopt},
        {M8RemoteState::of(LinkKind::portBusy),
         {},
         {{"PORT IN USE BY ANOTHER APP", "QUIT THE OTHER APP, THEN RETRY"}}},
        {M8RemoteState::of(LinkKind::portGone), {}, std::nullopt},
    };
    for (const auto &c : cases) {
        // Rows of the same kind print the same number here, so the compared texts are what tells
        // such rows apart.
        SCOPED_TRACE(int(c.state.kind));
        EXPECT_EQ(remoteStateTexts(c.state, c.shortcut), c.texts);
    }
}

TEST(RemoteTextsTest, NoticesAndTheEjectButton)
{
    EXPECT_EQ(remoteNoticeTexts({M8RemoteNotice::Kind::cardRemovedWithoutEject, {}}),
              (RemoteStateTexts{"CARD REMOVED WITHOUT EJECT",
                                "EJECT THE CARD BEFORE THE M8 LEAVES USB DRIVE MODE"}));
    // The reason comes in as the system words it and is shown in capitals, like the fixed texts.
    EXPECT_EQ(remoteNoticeTexts({M8RemoteNotice::Kind::ejectFailed, "Device is busy"}),
              (RemoteStateTexts{"EJECT FAILED", "DEVICE IS BUSY"}));

    const struct {
        M8DiskMode mode;
        // The flag is true for a mounted card alone. Busy and mounting keep the label and clear
        // the flag, while ejecting changes both.
        RemoteEjectButton button;
    } cases[] = {
        {M8DiskMode::mounted("c"), {"EJECT CARD", true}},
        {M8DiskMode::busy("c", "x"), {"EJECT CARD", false}},
        {M8DiskMode::ejecting("c"), {"EJECTING…", false}},
        {M8DiskMode::mounting(), {"EJECT CARD", false}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(remoteEjectButton(c.mode), c.button) << int(c.mode.kind);
}

// Values are rounded to whole milliseconds with halves going up: 4.5 gives 5 and 12.5 gives 13,
// where rounding halves to even would give 4 and 12. A missing, negative, infinite or NaN value
// gives the dash, and so does one too large: 99999 is still printed, 100000 is not.
TEST(RemoteTextsTest, LatencyAndKeyjazzReadouts)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        std::optional<double> ms;
        QString text;
        // The spelled-out form must follow the same limits as the text, with "none" in place of
        // the dash.
        QString spoken;
    } cases[] = {
        {std::nullopt, "–", "none"},
        {-5, "–", "none"},
        {inf, "–", "none"},
        {std::numeric_limits<double>::quiet_NaN(), "–", "none"},
        {0, "0 ms", "0 milliseconds"},
        {0.4, "0 ms", "0 milliseconds"},
        {4.5, "5 ms", "5 milliseconds"},
        {12.5, "13 ms", "13 milliseconds"},
        {250, "250 ms", "250 milliseconds"},
        {99999, "99999 ms", "99999 milliseconds"},
        {100000, "–", "none"},
        {1e300, "–", "none"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(remoteLatencyText(c.ms), c.text);
        EXPECT_EQ(remoteLatencySpoken(c.ms), c.spoken);
    }
    // The last number is printed as two hexadecimal capitals with a leading zero: 127 is 7 × 16 +
    // 15, so 7F, 8 becomes 08, and 100 is 6 × 16 + 4, so 64. The number after O is printed as it
    // is.
    EXPECT_EQ(remoteKeyjazzDetail({true, 4, 127}), "O4 V7F");
    EXPECT_EQ(remoteKeyjazzDetail({false, 0, 8}), "O0 V08");
    EXPECT_EQ(remoteKeyjazzDetail({false, 3, 100}), "O3 V64");
}

TEST(RemoteTextsTest, StatusBlockLines)
{
    // Without device information the line falls back to the bare name, with no separators around
    // empty parts.
    EXPECT_EQ(remoteModelLine(std::nullopt), "M8");
    M8DeviceInfo info;
    info.model = M8Model::model02;
    info.firmware = "4.1.2";
    info.width = 480;
    info.height = 320;
    EXPECT_EQ(remoteModelLine(info), "MODEL:02 · FW 4.1.2 · 480×320");
    info.model = M8Model::beta;
    EXPECT_TRUE(remoteModelLine(info).startsWith("BETA · FW "));

    // Each of these states has a word, even live and portGone, for which remoteStateTexts returns
    // nothing.
    const struct {
        M8RemoteState state;
        QString word;
    } words[] = {
        {M8RemoteState::disk({}), "USB DRIVE MODE"},
        {M8RemoteState::lost(M8LostReason::timeout), "LOST"},
        {M8RemoteState::of(LinkKind::noM8), "NO M8"},
        {M8RemoteState::of(LinkKind::ready), "READY"},
        {M8RemoteState::of(LinkKind::connecting), "CONNECTING"},
        {M8RemoteState::of(LinkKind::live), "LIVE"},
        {M8RemoteState::of(LinkKind::portBusy), "PORT BUSY"},
        {M8RemoteState::of(LinkKind::portGone), "RECONNECTING"},
    };
    for (const auto &w : words)
        EXPECT_EQ(remoteStateWord(w.state), w.word);

    // Three different colours, so that a suffix given the wrong role's colour fails.
    const RemoteStatusColours colours{Qt::red, Qt::yellow, Qt::gray};
    const M8RemoteState live = M8RemoteState::of(LinkKind::live);
    const M8RemoteState connecting = M8RemoteState::of(LinkKind::connecting);
    // Only one suffix is shown, so the rows pin which one wins. Audio that is starting or has
    // failed comes first, even with the keys going to the M8 or the link still connecting. With
    // audio off or playing, a live link gets one of the two key hints, and a connecting link gets
    // nothing.
    const struct {
        M8AudioStatus audio;
        M8RemoteState state;
        bool keysToM8;
        std::optional<RemoteStatusSuffix> suffix;
    } suffixes[] = {
        {{AudioKind::starting, {}}, live, true, {{"AUDIO STARTING…", Qt::red}}},
        {{AudioKind::micDenied, {}}, live, true, {{"MIC ACCESS DENIED", Qt::red}}},
        {{AudioKind::deviceNotFound, {}}, live, false, {{"M8 AUDIO NOT FOUND", Qt::red}}},
        {{AudioKind::outputIsM8, {}}, connecting, false, {{"OUTPUT IS THE M8", Qt::red}}},
        {{AudioKind::failed, "boom"}, live, false, {{"AUDIO FAILED", Qt::red}}},
        {{AudioKind::off, {}}, live, true, {{"KEYS → M8", Qt::yellow}}},
        {{AudioKind::playing, {}}, live, false, {{"CLICK SCREEN FOR KEYS", Qt::gray}}},
        {{AudioKind::off, {}}, connecting, false, std::nullopt},
    };
    for (const auto &s : suffixes) {
        SCOPED_TRACE(int(s.audio.kind));
        EXPECT_EQ(remoteStatusSuffix(s.audio, s.state, s.keysToM8, colours), s.suffix);
    }

    // Off and playing need no explanation. A failure carries its reason into this longer text,
    // whereas the suffix above drops "boom".
    EXPECT_EQ(remoteAudioHelp({AudioKind::off, {}}), std::nullopt);
    EXPECT_EQ(remoteAudioHelp({AudioKind::playing, {}}), std::nullopt);
    EXPECT_EQ(remoteAudioHelp({AudioKind::failed, "no device"}), "M8 audio failed: no device");
    EXPECT_EQ(remoteAudioHelp({AudioKind::outputIsM8, {}}),
              "This computer plays through the M8 itself, which would feed its sound back in. "
              "Pick another output.");
    EXPECT_TRUE(remoteAudioHelp({AudioKind::deviceNotFound, {}})->contains("on this computer"));
}

} // namespace
} // namespace quillo::test
