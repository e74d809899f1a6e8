// Pending edits applied to an exFAT card image mounted as a desktop mounts a card: the real
// identity check, the card's own letter-case rules and a card pulled in the middle of a copy.
#include "edits/apply/EditLiveScan.h"
#include "support/MountedCardImage.h"
#include "support/PulledRsync.h"

#include <QDirIterator>
#include <QSettings>

#include "ApplyFixture.h"

#include <atomic>
#include <iostream>

namespace quillo {
namespace {

using test::kFirst;
using test::kindsOf;
using test::kSecond;
using test::kSet;
using test::kThird;
using test::MountedCardImage;
using test::pattern;
using Kind = ApplyProgress::Kind;

ApplyProgress lastOf(const test::ApplyFixture::Reports &reports, const QUuid &id)
{
    ApplyProgress last;
    for (const auto &[reported, progress] : reports) {
        if (reported == id)
            last = progress;
    }
    return last;
}

QStringList keptFiles(const QString &setFolder)
{
    QStringList kept;
    QDirIterator files(setFolder + "/Replaced", QDir::Files | QDir::Hidden,
                       QDirIterator::Subdirectories);
    while (files.hasNext())
        kept.append(files.next());
    return kept;
}

// The fixture's store and backup folder, with the card an image mounted under /media and the
// standard dependencies: the card probe over the real mount list and disk tools.
class EditApplierMountedCardTest : public ::testing::Test, public test::ApplyFixture
{
protected:
    void SetUp() override
    {
        if (const QString reason = MountedCardImage::unavailableReason(); !reason.isEmpty()) {
            std::cout << "Cannot mount a card image here: " << reason.toStdString() << '\n';
            GTEST_SKIP() << reason.toStdString();
        }
        label = MountedCardImage::labelForRunningTest(QStringLiteral("M8E"));
        image = std::make_unique<MountedCardImage>(tree.path("card.img"), label, 256 * 1024 * 1024);
        ASSERT_TRUE(image->ok());
        card = image->mountPoint();
        uuid = image->uuid();
        ASSERT_FALSE(uuid.isEmpty());
        ASSERT_TRUE(QDir().mkpath(card + "/Samples"));
        ASSERT_TRUE(QDir().mkpath(card + "/System"));
        writeOnCard("System/STARTUP.m8s", QByteArray("M8VERSION", 10));
    }

    void writeOnCard(const QString &relative, const QByteArray &bytes)
    {
        QFile file(cardFile(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << relative.toStdString();
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    QByteArray readOnCard(const QString &relative)
    {
        QFile file(cardFile(relative));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << relative.toStdString();
        return file.readAll();
    }
    QStringList cardEntries(const QString &folder) const
    {
        return QDir(cardFile(folder)).entryList(QDir::Files | QDir::Hidden);
    }

    // A request for the mounted card with the real identity check of `settings`.
    EditApplier::Request mountedRequest(const QList<EditEntry> &edits, const QString &cardUUID = {})
    {
        EditApplier::Request req = request(edits);
        const QString id = cardUUID.isEmpty() ? uuid : cardUUID;
        req.volumeUUID = id;
        req.validatedCard = SDCard{card, label, id, SDCard::Kind::m8};
        req.dependencies = EditApplier::standardDependencies(settings);
        return req;
    }

    // From rsync's line handler: the card's daemon killed while rsync writes its temporary file.
    bool pullMidCopy()
    {
        return test::pullMidCopyOfOwnRsync(card, {}, [this] { return image->killDaemon(); });
    }

    QSettings settings{tree.path("Quillo.conf"), QSettings::IniFormat};
    QString label;
    std::unique_ptr<MountedCardImage> image;
    QString uuid;
};

// A save-as-new, an unchanged overwrite and a kept-copy overwrite of a changed card file, all
// through the real identity check; the same edits for a card of another UUID write nothing.
TEST_F(EditApplierMountedCardTest, AppliesTheThreeKindsOfEditAfterTheRealIdentityCheck)
{
    writeOnCard("Samples/kick.wav", "old kick");
    writeOnCard("Samples/snare.wav", "snare changed on the card");
    const EditEntry added = saveAsNew(kFirst, "/Samples/new/kick-2.wav", "new file");
    const EditEntry replaced = overwrite(kSecond, "/Samples/kick.wav", "old kick", "new kick");
    const EditEntry kept = overwrite(kThird, "/Samples/snare.wav", "snare", "new snare");
    const QList<EditEntry> edits{added, replaced, kept};

    // Another card's UUID: the probe finds this card and refuses every edit.
    EditApplier::Request other = mountedRequest(edits, QStringLiteral("0000-0000"));
    other.decisions.insert(kept.id, OverwriteDecision::keepCopyAndReplace);
    const Reports refused = apply(other);
    for (const EditEntry &edit : edits) {
        EXPECT_EQ(lastOf(refused, edit.id).message,
                  "Volume identity or mount path changed. Reconnect the card and select it "
                  "again.");
        EXPECT_FALSE(entryNamed(edit.id).appliedAt.has_value());
    }
    EXPECT_FALSE(QFileInfo::exists(cardFile("Samples/new")));
    EXPECT_EQ(readOnCard("Samples/kick.wav"), "old kick");
    EXPECT_EQ(readOnCard("Samples/snare.wav"), "snare changed on the card");

    EditApplier::Request req = mountedRequest(edits);
    req.decisions.insert(kept.id, OverwriteDecision::keepCopyAndReplace);
    const Reports reports = apply(req);

    const QList<Kind> copied = {Kind::starting, Kind::copying, Kind::verifying, Kind::done};
    EXPECT_EQ(kindsOf(reports, added.id), copied);
    EXPECT_EQ(kindsOf(reports, replaced.id), copied);
    EXPECT_EQ(kindsOf(reports, kept.id),
              QList<Kind>({Kind::starting, Kind::copying, Kind::verifying, Kind::doneKeptCopy}));
    EXPECT_EQ(readOnCard("Samples/new/kick-2.wav"), "new file");
    EXPECT_EQ(readOnCard("Samples/kick.wav"), "new kick");
    EXPECT_EQ(readOnCard("Samples/snare.wav"), "new snare");
    const QStringList keptCopies = keptFiles(setFolderURL);
    ASSERT_EQ(keptCopies.size(), 1) << keptCopies.join(", ").toStdString();
    EXPECT_EQ(lastOf(reports, kept.id).keptFile, keptCopies[0]);
    QFile keptCopy(keptCopies[0]);
    ASSERT_TRUE(keptCopy.open(QIODevice::ReadOnly));
    EXPECT_EQ(keptCopy.readAll(), "snare changed on the card");
    for (const EditEntry &edit : edits) {
        EXPECT_TRUE(entryNamed(edit.id).appliedAt.has_value());
        EXPECT_FALSE(QFile::exists(stagedPath(edit)));
    }
    // rsync leaves no temporary file beside its targets.
    EXPECT_EQ(cardEntries("Samples"), (QStringList{"kick.wav", "snare.wav"}));
    EXPECT_FALSE(lock.isBusy(VolumeUUID{uuid}));
}

// exFAT keeps one file per name regardless of letter case: a new file named like a card file
// but for case is refused, whether the live scan saw the card file or it came after the scan.
TEST_F(EditApplierMountedCardTest, ANewFileDifferingFromACardFileOnlyInCaseIsRefused)
{
    writeOnCard("Samples/Kick.wav", "the card's kick");
    struct Case {
        const char *name;
        bool scanned;
        const char *target;
    };
    const EditApplier::LiveState scanned = [&] {
        const auto scan = std::make_shared<EditLiveScan>(EditLiveScan::scan(card));
        EditApplier::LiveState state;
        state.containsOnCard = [scan](const QString &path) {
            return scan->samplePathsByKey.contains(EditLiveScan::key(path));
        };
        return state;
    }();
    ASSERT_TRUE(scanned.containsOnCard("/Samples/KICK.WAV"));
    int n = 0;
    for (const Case &c : {Case{"seen by the live scan", true, "/Samples/KICK.WAV"},
                          Case{"after the scan", false, "/Samples/kick.wav"}}) {
        SCOPED_TRACE(c.name);
        const QString id = QStringLiteral("4444444%1-4444-4444-4444-444444444444").arg(n++);
        // A trim of another sample, saved under the card file's name in other letters.
        const EditEntry edit =
            stage(test::trimEdit(id, "/Samples/drums/snare.wav", QString::fromLatin1(c.target)),
                  "edited snare");
        EditApplier::Request req = mountedRequest({edit});
        if (c.scanned)
            req.liveState = scanned;

        const Reports reports = apply(req);

        EXPECT_EQ(lastOf(reports, edit.id).message,
                  "invalid path: target already exists on card \u2014 rename or discard");
        EXPECT_EQ(entryNamed(edit.id).applyError, lastOf(reports, edit.id).message);
        EXPECT_FALSE(entryNamed(edit.id).appliedAt.has_value());
        EXPECT_TRUE(QFile::exists(stagedPath(edit)));
        EXPECT_EQ(cardEntries("Samples"), QStringList{"Kick.wav"});
        EXPECT_EQ(readOnCard("Samples/Kick.wav"), "the card's kick");
        EXPECT_EQ(QDir(markerFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  QStringList{});
        EXPECT_FALSE(lock.isBusy(VolumeUUID{uuid}));
    }
}

// The card pulled while rsync writes its temporary file of an overwrite: the edit stays pending
// with its failure, the lease is free, the manifest loads; once the card is checked and back, its
// file holds the old bytes and a new run finishes the edit.
TEST_F(EditApplierMountedCardTest, APullMidCopyLeavesTheOldFileAndThePendingEdit)
{
    const QByteArray oldBytes = pattern(48 * 1024 * 1024, 'a');
    const QByteArray newBytes = pattern(48 * 1024 * 1024, 'b');
    writeOnCard("Samples/big.wav", oldBytes);
    const EditEntry edit = overwrite(kFirst, "/Samples/big.wav", oldBytes, newBytes);
    EditApplier::Request req = mountedRequest({edit});
    std::atomic<bool> pulled = false;
    req.dependencies.run = test::slowedUntil(req.dependencies.run, pulled);
    req.afterStep = [&](EditApplier::Step step) {
        if (step == EditApplier::Step::rsyncProgress && !pulled)
            pulled = pullMidCopy();
    };

    const Reports reports = apply(req);

    ASSERT_TRUE(pulled);
    ASSERT_EQ(kindsOf(reports, edit.id),
              QList<Kind>({Kind::starting, Kind::copying, Kind::failed}));
    const QString failure = lastOf(reports, edit.id).message;
    EXPECT_TRUE(failure.startsWith("The card was removed or changed during the copy. Reconnect it "
                                   "and try again. (rsync exit "))
        << failure.toStdString();
    EXPECT_FALSE(lock.isBusy(VolumeUUID{uuid}));
    EditManifest manifest;
    ASSERT_NO_THROW(manifest = store->loadManifest(kSet));
    ASSERT_EQ(manifest.edits.size(), 1);
    EXPECT_FALSE(manifest.edits[0].appliedAt.has_value());
    EXPECT_EQ(manifest.edits[0].applyError, failure);
    EXPECT_EQ(store->pendingEdits(kSet).size(), 1);
    EXPECT_TRUE(QFile::exists(stagedPath(edit)));

    QString checked;
    ASSERT_TRUE(image->repairAndRemount(&checked));
    EXPECT_TRUE(readOnCard("Samples/big.wav") == oldBytes) << checked.toStdString();

    // The card is a new mount now; a new run's identity check confirms it again.
    const Reports again = apply(mountedRequest(store->pendingEdits(kSet)));
    EXPECT_EQ(kindsOf(again, edit.id).last(), Kind::done);
    EXPECT_TRUE(readOnCard("Samples/big.wav") == newBytes);
    EXPECT_TRUE(entryNamed(edit.id).appliedAt.has_value());
}

// The card pulled while rsync replaces a changed card file whose copy is kept: the kept copy
// is already whole; the run after the card is back takes it over, so the edit leaves one kept
// copy of the old bytes, however many attempts it took.
TEST_F(EditApplierMountedCardTest, APulledKeptCopyOverwriteLeavesOneKeptCopyAfterTheRetry)
{
    const QByteArray oldBytes = pattern(24 * 1024 * 1024, 'a');
    const QByteArray newBytes = pattern(24 * 1024 * 1024, 'b');
    writeOnCard("Samples/big.wav", oldBytes);
    const EditEntry edit = overwrite(kFirst, "/Samples/big.wav", "the backup's", newBytes);
    EditApplier::Request req = mountedRequest({edit});
    req.decisions.insert(edit.id, OverwriteDecision::keepCopyAndReplace);
    std::atomic<bool> pulled = false;
    req.dependencies.run = test::slowedUntil(req.dependencies.run, pulled);
    req.afterStep = [&](EditApplier::Step step) {
        if (step == EditApplier::Step::rsyncProgress && !pulled)
            pulled = pullMidCopy();
    };

    const Reports reports = apply(req);
    ASSERT_TRUE(pulled);
    EXPECT_EQ(kindsOf(reports, edit.id).last(), Kind::failed);
    ASSERT_EQ(keptFiles(setFolderURL).size(), 1);
    ASSERT_TRUE(image->repairAndRemount());
    ASSERT_TRUE(readOnCard("Samples/big.wav") == oldBytes);

    EditApplier::Request retry = mountedRequest(store->pendingEdits(kSet));
    retry.decisions.insert(edit.id, OverwriteDecision::keepCopyAndReplace);
    const Reports again = apply(retry);
    const ApplyProgress done = lastOf(again, edit.id);
    ASSERT_EQ(done.kind, Kind::doneKeptCopy) << done.message.toStdString();
    EXPECT_EQ(done.note, std::nullopt);
    EXPECT_TRUE(readOnCard("Samples/big.wav") == newBytes);
    const QStringList kept = keptFiles(setFolderURL);
    ASSERT_EQ(kept, QStringList{done.keptFile});
    QFile keptFile(kept.first());
    ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(keptFile.readAll() == oldBytes);
}

} // namespace
} // namespace quillo
