/*
 * Drives the volume scanner over folders of a temporary tree instead of real disks. The fixture
 * holds a mount table, prepared probe answers and a set of denied paths, and hands them to a
 * scanner as callbacks that read these members when called, so a test may change them between two
 * calls. Several probes can run at once, so the list of probed paths is filled under a mutex. The
 * tests cover sorting into result lists, name exclusion, timeouts, cancellation and the lookup of
 * a single card.
 */
#include "core/VolumeScanner.h"

#include "core/ProcessRunner.h"
#include "support/TestTree.h"

#include <QFileInfo>
#include <QHash>
#include <QSettings>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace quillo {

namespace {

using ProbeKind = VolumeScanner::ProbeOutcome::Kind;

// The flags are positional. Of these four, only kInternalExt4 sets the first and only kLoopExfat
// the third; the classification tests below rest on that difference.
const DiskInfo kRemovableFat{"6BFF-9663", false, true, false, "msdos", ""};
const DiskInfo kUsbExfat{"1234-ABCD", false, true, false, "exfat", ""};
const DiskInfo kLoopExfat{"6B9F-9E74", false, false, true, "exfat", ""};
const DiskInfo kInternalExt4{
    "0B7E35C2-9F1D-4C4E-8D43-2A6C1F0E9B11", true, false, false, "ext4", ""};

// Keeps the order of the cards, so comparing the names also checks the sorting.
QStringList namesOf(const QList<SDCard> &cards)
{
    QStringList names;
    for (const SDCard &card : cards)
        names.append(card.volumeName);
    return names;
}

// Fake mount table and disk probe over folders of a temporary tree.
class VolumeScannerTest : public ::testing::Test
{
protected:
    // A folder "Volumes/<name>" mounted from a fake device; `info` is what its probe answers
    // (nothing: the probe fails).
    QString addVolume(const QString &name, std::optional<DiskInfo> info, bool m8Marker = false)
    {
        const QString path = tree.mkdir("Volumes/" + name);
        if (m8Marker)
            tree.writeFile("Volumes/" + name + "/System/STARTUP.m8s");
        // The device number is taken before the append, the uuid suffix after it: the first volume
        // gets /dev/fake0 and, made from kRemovableFat, the uuid 6BFF-9663-1.
        volumes.append({path, "/dev/fake" + QString::number(volumes.size())});
        if (info) {
            DiskInfo answer = *info;
            // The suffix keeps volumes made from one constant apart. An empty uuid stays empty,
            // since the case without an id depends on it.
            answer.uuid += answer.uuid.isEmpty() ? "" : "-" + QString::number(volumes.size());
            disks.insert(path, answer);
        }
        return path;
    }

    VolumeScanner::Options options()
    {
        VolumeScanner::Options o;
        // Returns the table as it stands at the call, so volumes added after the scanner was built
        // are still seen.
        o.volumesProvider = [this] {
            ++listCount;
            return volumes;
        };
        o.diskInfoProvider = [this](const MountedVolume &volume, std::stop_token) {
            std::lock_guard lock(mutex);
            // Noted before the lookup, so a probe that fails is counted too.
            probed.append(volume.mountPath);
            const auto answer = disks.constFind(volume.mountPath);
            if (answer == disks.cend())
                throw std::runtime_error("lsblk: no answer");
            return *answer;
        };
        o.accessDenied = [this](const QString &path) { return denied.contains(path); };
        return o;
    }

    // The tree must be declared before the settings: members are initialised in this order, and
    // the settings file lies inside the tree.
    test::TestTree tree;
    QSettings settings{tree.path("Quillo.conf"), QSettings::IniFormat};
    QList<MountedVolume> volumes;
    QHash<QString, DiskInfo> disks;
    QSet<QString> denied;
    std::atomic<int> listCount = 0;
    // Guards the list of probed paths against probes that run at the same time. The tests read
    // that list without the lock, after the call under test has returned.
    std::mutex mutex;
    QStringList probed;
};

// Holds for any finished scan: the examined volumes are the cards, other cards and other volumes
// together, and a volume with denied access is also listed among the other volumes.
void expectInvariants(const VolumeScanResult &result)
{
    EXPECT_EQ(result.examinedCount,
              result.cards.size() + result.otherCards.size() + result.otherVolumes.size());
    EXPECT_EQ(result.excludedCount, result.otherVolumes.size());
    for (const SDCard &card : result.accessDenied)
        EXPECT_TRUE(result.otherVolumes.contains(card));
}

} // namespace

// Twelve folders and one file are mounted. Two folders are excluded by name, three are ignored (no
// uuid, internal disk, failed probe), and the seven left are five cards and two other volumes.
TEST_F(VolumeScannerTest, ScanSortsCardsAndLeavesOutWhatItMust)
{
    addVolume("M8 10", kRemovableFat, true);
    // The names sort without regard to case and by the value of their digits: "m8 2", "M8 3", "M8
    // 10". Plain text order would put "M8 10" first.
    addVolume("m8 2", kRemovableFat, true);
    addVolume("M8 3", kUsbExfat, true);
    const QString songsCard = addVolume("Songs Card", kRemovableFat);
    tree.mkdir("Volumes/Songs Card/Songs");
    tree.mkdir("Volumes/Songs Card/Instruments");
    addVolume("Data", kRemovableFat);
    denied.insert(addVolume("Locked", kRemovableFat));
    denied.insert(addVolume("Locked M8", kRemovableFat, true)); // the marker wins
    addVolume("NoId", DiskInfo{"", false, true, false, "msdos", ""}, true);
    addVolume("Internal", kInternalExt4, true);
    addVolume("Broken", std::nullopt, true);
    addVolume("Recovery", kRemovableFat, true);
    addVolume("Mine", kRemovableFat, true);
    // A mount point that is a file, not a folder, is dropped before any probe.
    volumes.append({tree.writeFile("Volumes/plain file"), "/dev/fakefile"});
    settings.setValue("excludedVolumes", "Mine");

    VolumeScanner::Options o = options();
    // Names from the options and names from the user's settings are excluded together; "Recovery"
    // comes from here and "Mine" from the settings.
    o.defaultExcludedNames = {"Recovery"};
    const VolumeScanResult result = VolumeScanner(settings, o).scan();

    EXPECT_EQ(namesOf(result.cards),
              QStringList({"Locked M8", "m8 2", "M8 3", "M8 10", "Songs Card"}));
    EXPECT_EQ(namesOf(result.otherVolumes), QStringList({"Data", "Locked"}));
    EXPECT_EQ(namesOf(result.accessDenied), QStringList({"Locked"}));
    EXPECT_TRUE(result.otherCards.isEmpty());
    EXPECT_EQ(result.examinedCount, 7);
    EXPECT_EQ(result.excludedCount, 2);
    expectInvariants(result);

    // The fifth card has no marker file. Its Songs and Instruments folders are enough to make it
    // an M8 card.
    const SDCard &card = result.cards[4];
    EXPECT_EQ(card, (SDCard{songsCard, "Songs Card", disks[songsCard].uuid, SDCard::Kind::m8}));
    EXPECT_EQ(probed.size(), 10); // not the plain file, nor the two excluded names
    EXPECT_FALSE(probed.contains(tree.path("Volumes/plain file")));
    EXPECT_FALSE(probed.contains(tree.path("Volumes/Recovery")));
    EXPECT_FALSE(probed.contains(tree.path("Volumes/Mine")));
}

TEST_F(VolumeScannerTest, OtherCardsFollowTheSettingAndTheBackupFolder)
{
    const QString card = addVolume("CARD", kRemovableFat);
    addVolume("SSD", kUsbExfat);
    addVolume("IMAGE", kLoopExfat);
    const QString m8 = addVolume("M8", kRemovableFat, true);

    struct Case {
        const char *name;
        QVariant recognize;
        QString backupBase;
        QStringList otherCards;
        QStringList otherVolumes;
    };
    // Recognition is off unless the setting reads as true, whether as a bool or as text. A card
    // that holds the backup folder moves to the other volumes, even if the folder does not exist
    // yet, while an M8 card stays a card. The disk image is never taken for another card.
    const Case cases[] = {
        {"off", QVariant(), "", {}, {"CARD", "IMAGE", "SSD"}},
        {"on", true, "", {"CARD", "SSD"}, {"IMAGE"}},
        {"on as text", "true", "", {"CARD", "SSD"}, {"IMAGE"}},
        {"wrong type", "banana", "", {}, {"CARD", "IMAGE", "SSD"}},
        {"backup folder on the card", true, card + "/Backups/not yet", {"SSD"}, {"CARD", "IMAGE"}},
        {"backup folder on the M8", true, m8 + "/Backups", {"CARD", "SSD"}, {"IMAGE"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the keys of the case before would still apply.
        settings.clear();
        if (c.recognize.isValid())
            settings.setValue("recognizeOtherCards", c.recognize);
        if (!c.backupBase.isEmpty())
            settings.setValue("backupBaseDirPath", c.backupBase);
        const VolumeScanResult result = VolumeScanner(settings, options()).scan();
        EXPECT_EQ(namesOf(result.otherCards), c.otherCards);
        EXPECT_EQ(namesOf(result.otherVolumes), c.otherVolumes);
        EXPECT_EQ(namesOf(result.cards), QStringList({"M8"}));
        for (const SDCard &other : result.otherCards)
            EXPECT_EQ(other.kind, SDCard::Kind::other);
        expectInvariants(result);
    }
}

TEST_F(VolumeScannerTest, UserExcludedNames)
{
    // One character for the user, two UTF-16 code units.
    const QString decomposedE = QString::fromUtf8("e\u0301");
    struct Case {
        const char *name;
        QString value;
        QSet<QString> expected;
    };
    // Only the first 1024 characters count. 1023 letters and the comma use them up, so "M8" is
    // lost; 1021 decomposed letters with ",M8" make exactly 1024 and all stay, though they take
    // 2045 code units. Trimming takes tabs and Unicode spaces but leaves a line break.
    const Case cases[] = {
        {"pieces", " M8 ,,Backup", {"M8", "Backup"}},
        {"case kept", "m8", {"m8"}},
        {"spaces and tabs only", QString::fromUtf8("\tA\t,\u00a0B\u2003, \nC"), {"A", "B", "\nC"}},
        {"cut after 1024 characters", QString(1023, 'x') + ",M8", {QString(1023, 'x')}},
        {"characters, not code units",
         decomposedE.repeated(1021) + ",M8",
         {decomposedE.repeated(1021), "M8"}},
        {"absent", QString(), {}},
    };
    // One scanner serves all the cases, so the setting must be read at each call.
    const VolumeScanner scanner(settings, options());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        settings.setValue("excludedVolumes", c.value);
        EXPECT_EQ(scanner.userExcludedNames(), c.expected);
    }
}

TEST_F(VolumeScannerTest, NameExclusionIsExactButUnicodeEquivalent)
{
    addVolume("M8", kRemovableFat, true);
    addVolume(QString::fromUtf8("Caf\u00e9"), kRemovableFat, true);
    const VolumeScanner scanner(settings, options());

    // "m8" does not exclude the folder "M8", but the decomposed spelling of the accented name
    // excludes the folder spelled with the precomposed letter.
    settings.setValue("excludedVolumes", QString::fromUtf8("m8, Cafe\u0301"));
    EXPECT_EQ(namesOf(scanner.scan().cards), QStringList({"M8"}));
}

TEST_F(VolumeScannerTest, HangingProbesTimeOutInWavesOfFour)
{
    // Nine volumes with four probes at a time make waves of four, four and one.
    for (int i = 0; i < 9; ++i)
        addVolume("M8 " + QString::number(i), kRemovableFat, true);
    std::mutex m;
    std::condition_variable_any changed;
    int running = 0;
    int mostRunning = 0;
    int started = 0;
    VolumeScanner::Options o = options();
    o.probeTimeout = 0.05;
    o.diskInfoProvider = [&](const MountedVolume &, std::stop_token stop) -> DiskInfo {
        std::unique_lock lock(m);
        ++started;
        mostRunning = std::max(mostRunning, ++running);
        changed.notify_all();
        // Each probe hangs once four run, however late their threads come (the ninth of a
        // scan, alone, at once), and then until its time is up.
        changed.wait(lock, [&] { return running == 4 || started % 9 == 0; });
        // The predicate is never true, so this wait ends only when a stop is requested, here by
        // the timeout.
        changed.wait(lock, stop, [] { return false; });
        // Still under the lock, and before the throw, so the count is right once the outcome is
        // known.
        --running;
        changed.notify_all();
        throw Cancelled();
    };
    const VolumeScanner scanner(settings, o);

    const QList<VolumeScanner::ProbeOutcome> outcomes = scanner.probeAll(volumes, {});
    ASSERT_EQ(outcomes.size(), 9);
    for (const auto &outcome : outcomes) {
        EXPECT_EQ(outcome.kind, ProbeKind::ignored);
        EXPECT_EQ(outcome.reason, "diskutilTimedOut");
    }
    {
        const std::lock_guard lock(m);
        EXPECT_EQ(mostRunning, 4);
        EXPECT_EQ(running, 0);
    }

    // A scan in which every volume is ignored equals an empty result, with both counts at zero.
    EXPECT_EQ(scanner.scan(), VolumeScanResult());
    const std::lock_guard lock(m);
    // Nine probes from probeAll and nine from the scan.
    EXPECT_EQ(started, 18);
}

TEST_F(VolumeScannerTest, CancellingAScanEndsEveryProbe)
{
    for (int i = 0; i < 6; ++i)
        addVolume("M8 " + QString::number(i), kRemovableFat, true);
    std::mutex m;
    std::condition_variable_any changed;
    int running = 0;
    VolumeScanner::Options o = options();
    // Long enough that only the cancellation can end the probes.
    o.probeTimeout = 600;
    o.diskInfoProvider = [&](const MountedVolume &, std::stop_token stop) -> DiskInfo {
        std::unique_lock lock(m);
        ++running;
        changed.notify_all();
        changed.wait(lock, stop, [] { return false; });
        --running;
        changed.notify_all();
        throw Cancelled();
    };
    const VolumeScanner scanner(settings, o);

    std::stop_source source;
    std::jthread canceller([&] {
        std::unique_lock lock(m);
        // Waits for a full wave, so the stop reaches probes that are really hanging. With fewer
        // than four at once this would wait forever.
        changed.wait(lock, [&] { return running == 4; });
        source.request_stop();
    });
    EXPECT_THROW(scanner.scan(source.get_token()), Cancelled);
    std::lock_guard lock(m);
    // The scan throws only after its probes have ended; none still uses the locals captured above.
    EXPECT_EQ(running, 0);
}

TEST_F(VolumeScannerTest, ScanFailsWhenTheMountTableCannotBeRead)
{
    VolumeScanner::Options o = options();
    // The scan lets this error through, while validateVolume answers scanFailed for it.
    o.volumesProvider = []() -> QList<MountedVolume> { throw MountTableError("unreadable"); };
    EXPECT_THROW(VolumeScanner(settings, o).scan(), MountTableError);
}

// Checks the order of the rules: a missing uuid comes first, then an internal fixed disk, the
// marker, denied access, and last the choice between another card and a plain volume.
TEST_F(VolumeScannerTest, ClassifyDiskInfo)
{
    const auto isCard = [](const QString &path) { return path.endsWith("M8"); };
    const auto isDenied = [](const QString &path) { return path.contains("Locked"); };
    const auto otherCard = [](const QString &path, const DiskInfo &info) {
        return VolumeScanner::defaultOtherCardClassifier(path, info);
    };
    // The first flag alone means ignored, as for kInternalExt4. With the second flag set as well,
    // the volume can still be a card.
    const DiskInfo builtInReader{"A1B2-C3D4", true, true, false, "msdos", ""};
    struct Case {
        const char *name;
        QString path;
        DiskInfo info;
        ProbeKind kind;
        QString reason;
    };
    const Case cases[] = {
        {"no uuid beats the marker",
         "/v/M8",
         {"", false, true, false, "msdos", ""},
         ProbeKind::ignored,
         "noUUID"},
        {"internal fixed disk beats the marker", "/v/M8", kInternalExt4, ProbeKind::ignored,
         "internalDevice"},
        {"built-in reader", "/v/M8", builtInReader, ProbeKind::card, ""},
        {"marker beats denial", "/v/Locked M8", kRemovableFat, ProbeKind::card, ""},
        {"denied", "/v/Locked", kRemovableFat, ProbeKind::accessDenied, ""},
        {"other card", "/v/CARD", kUsbExfat, ProbeKind::otherCard, ""},
        {"disk image", "/v/IMAGE", kLoopExfat, ProbeKind::nonM8, ""},
        {"other file system",
         "/v/NTFS",
         {"X", false, true, false, "ntfs", ""},
         ProbeKind::nonM8,
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto outcome =
            VolumeScanner::classifyDiskInfo(c.path, "name", c.info, isCard, isDenied, otherCard);
        EXPECT_EQ(outcome.kind, c.kind);
        EXPECT_EQ(outcome.reason, c.reason);
        // An ignored outcome carries the name and a reason; the other kinds carry a whole card,
        // whose kind is "other" only for another card.
        if (c.kind == ProbeKind::ignored) {
            EXPECT_EQ(outcome.volumeName, "name");
        } else {
            const auto kind =
                c.kind == ProbeKind::otherCard ? SDCard::Kind::other : SDCard::Kind::m8;
            EXPECT_EQ(outcome.card, (SDCard{c.path, "name", c.info.uuid, kind}));
        }
    }
    // With no classifier for other cards, the same exFAT volume is a plain one.
    EXPECT_EQ(
        VolumeScanner::classifyDiskInfo("/v/CARD", "CARD", kUsbExfat, isCard, isDenied, {}).kind,
        ProbeKind::nonM8);
}

TEST_F(VolumeScannerTest, WithTimeout)
{
    // Hangs until it is stopped. The return after the throw is never reached but gives the lambda
    // its int result type.
    const auto hang = [](std::stop_token stop) {
        std::mutex m;
        std::unique_lock lock(m);
        std::condition_variable_any().wait(lock, stop, [] { return false; });
        throw Cancelled();
        return 0;
    };
    EXPECT_EQ(VolumeScanner::withTimeout(600, {}, [](std::stop_token) { return 7; }), 7);
    EXPECT_THROW(VolumeScanner::withTimeout(
                     600, {}, [](std::stop_token) -> int { throw std::logic_error("boom"); }),
                 std::logic_error);
    // The body ends with Cancelled in both calls, yet the caller gets TimeoutError, because it was
    // the time that ran out. A negative time has run out from the start.
    EXPECT_THROW(VolumeScanner::withTimeout(0.01, {}, hang), VolumeScanner::TimeoutError);
    EXPECT_THROW(VolumeScanner::withTimeout(-1, {}, hang), VolumeScanner::TimeoutError);

    std::stop_source stopped;
    stopped.request_stop();
    bool ran = false;
    // With a stop requested beforehand, the body is not even started.
    EXPECT_THROW(VolumeScanner::withTimeout(600, stopped.get_token(),
                                            [&](std::stop_token) { return ran = true; }),
                 Cancelled);
    EXPECT_FALSE(ran);

    std::stop_source later;
    // The stop may come before or after the body starts; either way the result is Cancelled.
    std::jthread canceller([&] { later.request_stop(); });
    EXPECT_THROW(VolumeScanner::withTimeout(600, later.get_token(), hang), Cancelled);
}

TEST_F(VolumeScannerTest, ProbeThatHangsEndsItsChildBeforeAnswering)
{
    const auto sleeper = [](const MountedVolume &, std::stop_token stop) {
        // The child would sleep for 30 seconds; the stop token passed on here is what ends it
        // early.
        ProcessRunner::shared().run("/bin/sleep", {"30"}, std::move(stop));
        return DiskInfo{};
    };
    const auto outcome =
        VolumeScanner::probeDiskInfo({tree.root(), "/dev/fake"}, 0.05, sleeper, {}, {}, {});
    EXPECT_EQ(outcome, VolumeScanner::ProbeOutcome::ignored(QFileInfo(tree.root()).fileName(),
                                                            "diskutilTimedOut"));
    // Checked right after the answer, so the child must be gone by then and not merely told to
    // end.
    EXPECT_EQ(ProcessRunner::shared().runningCount(), 0u);
}

TEST_F(VolumeScannerTest, ReprobeCard)
{
    const QString path = addVolume("M8", kRemovableFat, true);
    const QString uuid = disks[path].uuid;
    const VolumeScanner scanner(settings, options());

    // Differs from the mounted volume by a trailing slash, an old name and its kind. The answer
    // keeps the given path and kind and renews the name.
    const SDCard known{path + "/", "Old Name", uuid, SDCard::Kind::other};
    EXPECT_EQ(scanner.reprobeCard(known),
              (SDCard{known.mountPath, "M8", uuid, SDCard::Kind::other}));

    disks[path].uuid = "0000-0000"; // another card at the same mount path
    EXPECT_EQ(scanner.reprobeCard(known), std::nullopt);

    disks.remove(path); // probe fails
    EXPECT_EQ(scanner.reprobeCard(known), std::nullopt);

    const int probes = probed.size();
    // An empty uuid or a missing folder is refused before a probe starts, as the unchanged count
    // shows.
    EXPECT_EQ(scanner.reprobeCard({path, "M8", "", SDCard::Kind::m8}), std::nullopt);
    EXPECT_EQ(scanner.reprobeCard({tree.path("gone"), "gone", uuid, SDCard::Kind::m8}),
              std::nullopt);
    EXPECT_EQ(probed.size(), probes);
}

TEST_F(VolumeScannerTest, ValidateVolume)
{
    using Result = VolumeScanner::ValidateResult;
    const VolumeScanner scanner(settings, options());

    EXPECT_EQ(scanner.validateVolume(""), (Result{Result::Kind::notFound, {}}));
    // An empty uuid is refused without reading the mount table.
    EXPECT_EQ(listCount, 0);
    EXPECT_EQ(scanner.validateVolume("6BFF-9663"), (Result{Result::Kind::notFound, {}}));

    const QString broken = addVolume("Broken", std::nullopt);
    volumes.append({tree.writeFile("Volumes/file"), "/dev/fakefile"});
    // The only folder fails its probe, so nothing can be said about the uuid. Once other volumes
    // answer, the same question gives notFound, though this one still fails.
    EXPECT_EQ(scanner.validateVolume("6BFF-9663"), (Result{Result::Kind::scanFailed, {}}));

    const QString other = addVolume("Other", kUsbExfat);
    const QString m8 = addVolume("M8", kInternalExt4); // no marker test, no device rule
    EXPECT_EQ(scanner.validateVolume("6BFF-9663"), (Result{Result::Kind::notFound, {}}));
    const QString uuid = disks[m8].uuid;
    EXPECT_EQ(scanner.validateVolume(uuid),
              (Result{Result::Kind::found, {m8, "M8", uuid, SDCard::Kind::m8}}));
    // Three calls probed folders, in the order of the mount table: the first only the broken one,
    // the next two all three. The plain file is not among them.
    EXPECT_EQ(probed, QStringList({broken, broken, other, m8, broken, other, m8}));

    VolumeScanner::Options o = options();
    o.volumesProvider = []() -> QList<MountedVolume> { throw MountTableError("unreadable"); };
    EXPECT_EQ(VolumeScanner(settings, o).validateVolume(uuid),
              (Result{Result::Kind::scanFailed, {}}));
}

TEST_F(VolumeScannerTest, VolumeHoldsBackupFolder)
{
    const QString volume = tree.mkdir("Volumes/CARD");
    const QString inner = tree.mkdir("Volumes/CARD/inner");
    // The deepest mount point that holds the path decides, so a folder under "inner" does not
    // belong to the card around it. With no mount points the answer is false.
    const QStringList mountPoints = {"/", volume, inner};
    EXPECT_TRUE(
        VolumeScanner::volumeHoldsBackupFolder(volume, volume + "/a/b/Backups", mountPoints));
    EXPECT_TRUE(VolumeScanner::volumeHoldsBackupFolder(volume, volume, mountPoints));
    EXPECT_FALSE(VolumeScanner::volumeHoldsBackupFolder(volume, inner + "/Backups", mountPoints));
    EXPECT_FALSE(VolumeScanner::volumeHoldsBackupFolder(volume, tree.path("Backups"), mountPoints));
    EXPECT_FALSE(VolumeScanner::volumeHoldsBackupFolder(volume, volume + "/x", {}));
    // The link is resolved although the Backups folder behind it does not exist.
    tree.symlink(volume, "link");
    EXPECT_TRUE(
        VolumeScanner::volumeHoldsBackupFolder(volume, tree.path("link/Backups"), mountPoints));
}

} // namespace quillo
