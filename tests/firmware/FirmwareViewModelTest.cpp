/*
 * Exercises the firmware view model: when it checks for a release, which cards it keeps or makes
 * an offer for, and what its row shows. Tests put records in the store or hand the model
 * identified devices and mounted cards, then read its answers back. A check ends asynchronously,
 * so a test that starts one waits for isChecking() to turn false before looking at results. Time
 * comes from the fixture's clock, which tests move by hand.
 */
#include "firmware/FirmwareViewModel.h"

#include "support/FirmwareFixture.h"
#include "support/Wait.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace quillo {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;
using Kind = FirmwareViewModel::Offer::Kind;

// Shares its serial number with the mounted cards below, which is how the model ties a card to
// this device.
const M8Identity kDevice{QStringLiteral("SN1"), 3, QStringLiteral("6.6.0")};

// Inherits the fixture's store, model and clock as members. Table tests build a separate
// FirmwareFixture for each row where the records of one row would disturb the next.
class FirmwareViewModelTest : public ::testing::Test, public test::FirmwareFixture
{
protected:
    void waitForCheckToEnd()
    {
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(waitUntil([&] { return !model.isChecking(); }));
    }

    // Only the version varies. The zip blob hash stays the same, so two releases made here look
    // alike wherever a release is recognised by that hash.
    FirmwareRelease release(FirmwareVersion version) const
    {
        return {QString(40, u'a'),   version,          QString(40, u'b'), 10,
                QStringLiteral("l"), QString(64, u'c')};
    }
};

// A check needs the setting on, a recorded device and at least 86400 seconds since the last check,
// or no earlier check at all. The rows with 86400 and 86399 seconds pin the limit to the second.
TEST_F(FirmwareViewModelTest, ChecksOnlyWhenDue)
{
    struct Case {
        const char *name;
        bool settingOn;
        bool deviceRecorded;
        std::optional<qint64> lastCheckSecondsAgo;
        bool checks;
    };
    const Case cases[] = {
        {"never checked", true, true, std::nullopt, true},
        {"exactly a day ago", true, true, 86400, true},
        {"longer ago", true, true, 200000, true},
        {"a second short of a day", true, true, 86399, false},
        {"setting off", false, true, std::nullopt, false},
        {"no device ever seen", true, false, std::nullopt, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::FirmwareFixture f;
        f.settings.setCheckM8Firmware(c.settingOn);
        if (c.deviceRecorded)
            f.store.recordDevice(kDevice, f.now());
        // The earlier check is recorded as a failed one, so the table also shows that a failure
        // holds back the next check for a day.
        if (c.lastCheckSecondsAgo)
            f.store.recordCheck(std::nullopt, std::nullopt,
                                f.now().addSecs(-*c.lastCheckSecondsAgo));

        f.model.start();
        // The flag is already set when start() returns; only the outcome needs waiting for.
        EXPECT_EQ(f.model.isChecking(), c.checks);
        ASSERT_TRUE(waitUntil([&] { return !f.model.isChecking(); }));
        // Read after the wait, once the check has had its chance to use the transport.
        EXPECT_EQ(f.transport->calls.load() > 0, c.checks);
        if (c.checks) {
            // A check that found nothing is recorded as failed, now.
            EXPECT_EQ(f.store.contents().lastCheck, f.now());
            EXPECT_TRUE(f.store.contents().lastCheckFailed);
        }
    }
}

TEST_F(FirmwareViewModelTest, AsksEveryHourAndChecksOnceADay)
{
    store.recordDevice(kDevice, now());
    model.start();
    // A second start must not add a second timer, so one pending entry is expected.
    model.start();
    EXPECT_EQ(clock.pendingCount(), 1u);
    waitForCheckToEnd();
    EXPECT_EQ(transport->calls.load(), 1);

    // Takes the clock through hours 1 to 23, each short of the day since the check made at start.
    // The advance after the loop reaches 24 hours, 86400 seconds, and a check is due.
    for (int hour = 1; hour < 24; ++hour) {
        clock.advance(1h);
        EXPECT_FALSE(model.isChecking()) << "hour " << hour;
    }
    EXPECT_EQ(transport->calls.load(), 1);
    clock.advance(1h);
    EXPECT_TRUE(model.isChecking());
    waitForCheckToEnd();
    EXPECT_EQ(transport->calls.load(), 2);
}

TEST_F(FirmwareViewModelTest, TheFirstIdentificationAfterStartChecks)
{
    // Before start, an identification is only recorded.
    model.recordIdentifiedDevice(kDevice);
    EXPECT_FALSE(model.isChecking());

    // A second fixture, since the first already has a device recorded. This one is started with
    // none, so start() does not check and the identification sets the check off.
    test::FirmwareFixture f;
    f.model.start();
    EXPECT_FALSE(f.model.isChecking());
    f.model.recordIdentifiedDevice(kDevice);
    EXPECT_TRUE(f.model.isChecking());
    // Lets the check finish before the fixture goes out of scope.
    ASSERT_TRUE(waitUntil([&] { return !f.model.isChecking(); }));
}

TEST_F(FirmwareViewModelTest, KeepsNoCardWhileNoDeviceIsRecorded)
{
    store.recordCheck(release({6, 7, 0, std::nullopt}), std::nullopt, now());
    // The card names SN1, but no record exists for that device, so the model stays unverified. The
    // card is then neither stored nor listed as kept, even though a release is known.
    model.noteMountedCard(
        M8MountedCard{QStringLiteral("CARD"), QStringLiteral("V1"), QStringLiteral("SN1")});
    const SDCard card{QStringLiteral("/media/u/M8"), QStringLiteral("M8"), QStringLiteral("CARD")};
    EXPECT_EQ(model.offer(card)->kind, Kind::modelNotVerified);
    EXPECT_FALSE(model.keepCardForFirmware(card));
    EXPECT_TRUE(store.contents().keptCards.isEmpty());
    EXPECT_TRUE(model.keptAfterBackup().isEmpty());
}

TEST_F(FirmwareViewModelTest, KeepsACardOncePerRelease)
{
    // Device, release and mounted card are all needed before a card can be kept: 6.6.0 on the
    // device against 6.7.0 gives a reason to keep it.
    model.recordIdentifiedDevice(kDevice);
    store.recordCheck(release({6, 7, 0, std::nullopt}), std::nullopt, now());
    model.noteMountedCard(
        M8MountedCard{QStringLiteral("CARD"), QStringLiteral("V1"), QStringLiteral("SN1")});
    const SDCard card{QStringLiteral("/media/u/M8"), QStringLiteral("M8"), QStringLiteral("CARD")};
    const SDCard other{QStringLiteral("/media/u/X"), QStringLiteral("X"), QStringLiteral("OTHER")};
    // This card was never noted as mounted, so it is refused even with a newer release recorded.
    EXPECT_FALSE(model.keepCardForFirmware(other));
    EXPECT_TRUE(model.keepCardForFirmware(card));
    EXPECT_TRUE(model.keptAfterBackup().contains(QStringLiteral("CARD")));
    // The first call stored this card together with the release's blob, so the second finds the
    // pair and returns false.
    EXPECT_FALSE(model.keepCardForFirmware(card));
}

TEST_F(FirmwareViewModelTest, OffersWhatTheDeviceCanTake)
{
    struct Case {
        const char *name;
        int hardwareID;
        const char *reported;
        FirmwareVersion latest;
        // std::nullopt means no offer at all, which differs from an offer of the kind that sends
        // the user to USB first.
        std::optional<Kind> offer;
    };
    // A device on 6.5.2 cannot take 6.6.0 from a card and is told to update over USB first.
    // Updates that change only the letter make no offer here, nor does reported text without three
    // numbers, such as "6.6", or a hardware id that maps to no model.
    const Case cases[] = {
        {"newer release", 3, "6.6.0", {6, 7, 0, std::nullopt}, Kind::available},
        {"below the card minimum", 3, "6.5.2", {6, 6, 0, std::nullopt}, Kind::updateViaUSBFirst},
        {"letter below the minimum", 2, "6.5.2", {6, 5, 2, QChar(u'B')}, std::nullopt},
        {"letter update", 3, "6.6.0", {6, 6, 0, QChar(u'A')}, std::nullopt},
        {"same version", 3, "6.7.0", {6, 7, 0, std::nullopt}, std::nullopt},
        {"unreadable firmware text", 3, "6.6", {6, 7, 0, std::nullopt}, std::nullopt},
        {"unknown model", 5, "6.6.0", {6, 7, 0, std::nullopt}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::FirmwareFixture f;
        f.model.recordIdentifiedDevice({QStringLiteral("SN1"),
                                        static_cast<std::uint8_t>(c.hardwareID),
                                        QString::fromLatin1(c.reported)});
        f.store.recordCheck(release(c.latest), std::nullopt, f.now());
        f.model.noteMountedCard(
            M8MountedCard{QStringLiteral("CARD"), QStringLiteral("V1"), QStringLiteral("SN1")});
        const std::optional<FirmwareViewModel::Offer> offer =
            f.model.offer({QStringLiteral("/m"), QStringLiteral("M8"), QStringLiteral("CARD")});
        ASSERT_EQ(offer.has_value(), c.offer.has_value());
        if (offer) {
            EXPECT_EQ(offer->kind, *c.offer);
        }
    }
}

TEST_F(FirmwareViewModelTest, TheLineShowsWhatTheDeviceRunsAndOffersWhatTheBannerDoesNot)
{
    struct Case {
        const char *name;
        const char *reported;
        std::optional<FirmwareVersion> latest;
        bool checkFailed;
        bool dismissed;
        // True when the row itself has to offer the release: for a letter update, which the banner
        // leaves out, or for a release whose banner was dismissed. A device below the card minimum
        // gets false either way.
        bool canGet;
        // Turns false once the letter update is dismissed, while canGet stays true, so the user
        // can still fetch it.
        bool letterUpdate;
    };
    const Case cases[] = {
        {"no release, check failed", "6.6.0", std::nullopt, true, false, false, false},
        {"newer release offered by the banner", "6.6.0", FirmwareVersion{6, 7, 0, {}}, false, false,
         false, false},
        {"letter update", "6.6.0", FirmwareVersion{6, 6, 0, QChar(u'A')}, true, false, true, true},
        {"dismissed letter update", "6.6.0", FirmwareVersion{6, 6, 0, QChar(u'A')}, false, true,
         true, false},
        {"dismissed release", "6.6.0", FirmwareVersion{6, 7, 0, {}}, false, true, true, false},
        {"below the card minimum", "6.5.2", FirmwareVersion{6, 7, 0, {}}, false, true, false,
         false},
        {"two numbers only", "6.6", FirmwareVersion{6, 7, 0, {}}, false, true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::FirmwareFixture f;
        f.model.recordIdentifiedDevice({QStringLiteral("SN1"), 3, QString::fromLatin1(c.reported)});
        if (c.latest)
            f.store.recordCheck(release(*c.latest), std::nullopt, f.now());
        // Recorded after the release on purpose: a failed check keeps the release found earlier,
        // so a row can show a release and a failure together.
        if (c.checkFailed)
            f.store.recordCheck(std::nullopt, std::nullopt, f.now());
        // Must follow recordCheck, so that there is a release to dismiss.
        if (c.dismissed)
            f.model.dismissRelease();
        const FirmwareCardFile first{QStringLiteral("M8_V6_6_0_MODEL02.bin"),
                                     QString(64, u'1'),
                                     {6, 6, 0, {}},
                                     std::nullopt};
        FirmwareCardFile second = first;
        second.name = QStringLiteral("M8_V6_5_0_MODEL02.bin");
        // Filed under V1, the volume of the card mounted below. The row has to list both names in
        // the order they were recorded.
        f.store.recordCardFile(first, QStringLiteral("V1"));
        f.store.recordCardFile(second, QStringLiteral("V1"));
        const SDCard card{QStringLiteral("/m"), QStringLiteral("M8"), QStringLiteral("CARD")};
        EXPECT_FALSE(f.model.row(card)) << "no M8 card mounted";
        f.model.noteMountedCard(
            M8MountedCard{QStringLiteral("CARD"), QStringLiteral("V1"), QStringLiteral("SN1")});
        EXPECT_FALSE(f.model.row({QStringLiteral("/o"), QStringLiteral("X"), QStringLiteral("X")}));

        // Filled by position: letterUpdate comes before canGet, the reverse of their order in
        // Case. The reported text is shown as it came, so "6.6" appears although it cannot be read
        // as a version.
        const FirmwareViewModel::Row expected{
            QString::fromLatin1(c.reported), c.latest, c.checkFailed, c.letterUpdate, c.canGet,
            {first.name, second.name}};
        EXPECT_EQ(f.model.row(card), expected);
    }
}

TEST_F(FirmwareViewModelTest, AsksForABackupFirstOnlyWhenTheCardChanged)
{
    struct Case {
        const char *name;
        std::optional<BackupFreshness> freshness;
        bool needed;
    };
    // Only a known difference asks for a backup: no backup at all, or a count above zero. Unknown
    // states, whether never compared or still comparing, do not, and neither does a change record
    // whose counts are all 0.
    const Case cases[] = {
        {"never compared", std::nullopt, false},
        {"never backed up", BackupFreshness::noBackup(), true},
        {"one file added", BackupFreshness::changes(1, 0, 0), true},
        {"one file deleted", BackupFreshness::changes(0, 0, 1), true},
        {"changes that sum to none", BackupFreshness::changes(0, 0, 0), false},
        {"up to date", BackupFreshness::upToDate(), false},
        {"still comparing", BackupFreshness{}, false},
    };
    const SDCard card{QStringLiteral("/m"), QStringLiteral("M8"), QStringLiteral("CARD")};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The model looks the card up through this same session, so one card serves all rows and
        // each round overwrites the freshness of the last.
        cards->session(card.id()).setFreshness(c.freshness);
        EXPECT_EQ(model.needsBackupFirst(card), c.needed);
    }
}

} // namespace
} // namespace quillo
