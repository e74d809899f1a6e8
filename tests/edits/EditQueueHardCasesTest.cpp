// The queue model with the real applier and rsync in the hard cases: a full backup drive, a card
// swapped or pulled in the middle of a run, names the card treats as one and names too long for it.
#include "core/FileOps.h"
#include "edits/apply/EditQueueViewModel.h"
#include "support/FailingDrive.h"
#include "support/MountedCardImage.h"
#include "support/PulledRsync.h"
#include "support/SmallExt4Drive.h"

#include <QDirIterator>
#include <QSettings>

#include "ApplyFixture.h"

#include <atomic>
#include <cerrno>
#include <iostream>

namespace quillo {
namespace {

using test::kFirst;
using test::kSecond;
using test::kSet;
using test::kThird;
using test::MountedCardImage;
using test::pattern;
using test::waitUntil;

const QString kCardCheckText = QStringLiteral(
    "Volume identity or mount path changed. Reconnect the card and select it again.");

std::unique_ptr<EditQueueViewModel> hardCaseModel(test::ApplyFixture &fx, const SDCard &card,
                                                  EditQueueViewModel::Options options)
{
    options.lock = &fx.lock;
    return std::make_unique<EditQueueViewModel>(fx.store.get(), kSet, card, card.mountPath,
                                                QString::fromLatin1(kSystemRsyncPath),
                                                std::move(options));
}

EditQueueViewModel::Options optionsWith(EditApplier::Dependencies dependencies,
                                        std::function<void(EditApplier::Step)> afterStep = {})
{
    EditQueueViewModel::Options options;
    options.dependencies = std::move(dependencies);
    options.afterStep = std::move(afterStep);
    return options;
}

void reloadAndSettle(EditQueueViewModel &vm, bool selectAll)
{
    bool done = false;
    vm.reload(selectAll, [&done] { done = true; });
    ASSERT_TRUE(waitUntil([&done] { return done; }, 60000));
}

// Applies the selection, or `only` as its RETRY does, and waits for the closing reload.
void applyAndSettle(EditQueueViewModel &vm, std::optional<QUuid> only = {})
{
    bool done = false;
    const QMetaObject::Connection ended =
        QObject::connect(&vm, &EditQueueViewModel::finished, [&] { done = !vm.isApplying(); });
    if (only)
        vm.retry(*only);
    else
        vm.apply();
    EXPECT_TRUE(waitUntil([&] { return done && !vm.isLoading(); }, 180000));
    QObject::disconnect(ended);
}

void writeHardCaseFile(const QString &path, const QByteArray &bytes)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray readHardCaseFile(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// Every file below `folder` with its bytes, hidden ones included.
QMap<QString, QByteArray> hardCaseFilesBelow(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(path.mid(folder.size()), readHardCaseFile(path));
    }
    return files;
}

QString skipReasonForImages()
{
    QString reason = MountedCardImage::unavailableReason();
    if (!reason.isEmpty())
        std::cout << "Cannot mount a card image here: " << reason.toStdString() << '\n';
    return reason;
}

// MARK: a full backup drive

// The kept copy of a changed card file cannot be written: the edit fails saying the backup drive
// is full, in its row and the manifest, the card file keeps its bytes, nothing is left in
// Replaced/.
TEST(EditQueueHardCases, aFullBackupDriveFailsAKeptCopyOverwriteAndLeavesTheCardFile)
{
    const QString reason = test::SmallExt4Drive::unavailableReason();
    if (!reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    test::ApplyFixture fx;
    const QString drive = fx.tree.path("drive");
    test::SmallExt4Drive ext4(fx.tree.path("drive.img"), drive, 16 * 1024 * 1024);
    ASSERT_TRUE(ext4.ok());
    fx.store = std::make_shared<EditManifestStore>(drive + "/Backups");
    fx.setFolderURL = drive + "/Backups/" + kSet;
    ASSERT_TRUE(QDir().mkpath(fx.setFolderURL));

    const QByteArray onCard = pattern(3 * 1024 * 1024, 'c');
    fx.tree.writeFile("card/Samples/snare.wav", onCard);
    const EditEntry edit =
        fx.overwrite(kFirst, "/Samples/snare.wav", "the backup's snare", "the edited snare");
    ASSERT_TRUE(ext4.fillLeaving(drive + "/filler", 512 * 1024));

    auto vm = hardCaseModel(fx, SDCard{fx.card, "M8", test::kVolume, SDCard::Kind::m8},
                            optionsWith(fx.dependencies()));
    reloadAndSettle(*vm, true);
    ASSERT_EQ(vm->changedOnCardIDs(), QSet<QUuid>{edit.id});
    vm->keepCopyAndReplace(vm->edits().first());
    applyAndSettle(*vm);

    ASSERT_TRUE(vm->lastApplyResult());
    EXPECT_EQ(vm->lastApplyResult()->succeeded, 0);
    ASSERT_EQ(vm->lastApplyResult()->failureMessages.size(), 1);
    const QString failure = vm->lastApplyResult()->failureMessages.first();
    std::cout << "Full backup drive: " << failure.toStdString() << '\n';
    EXPECT_TRUE(failure.startsWith("The backup drive is full: ")) << failure.toStdString();
    EXPECT_TRUE(failure.contains(" free, 3.1 MB needed. Make room on it and try again. ("))
        << failure.toStdString();
    EXPECT_EQ(vm->perEditProgress().value(edit.id), ApplyProgress::failed(failure));
    EXPECT_EQ(fx.entryNamed(edit.id).applyError, failure);
    EXPECT_FALSE(fx.entryNamed(edit.id).appliedAt.has_value());
    EXPECT_TRUE(QFile::exists(fx.stagedPath(edit)));
    EXPECT_TRUE(fx.tree.read("card/Samples/snare.wav") == onCard);
    EXPECT_EQ(QDir(fx.card + "/Samples").entryList(QDir::Files | QDir::Hidden),
              QStringList{"snare.wav"});
    EXPECT_TRUE(test::rsyncTemporariesBelow(fx.card).isEmpty());
    EXPECT_TRUE(hardCaseFilesBelow(fx.setFolderURL + "/Replaced").isEmpty());
    EXPECT_FALSE(fx.lock.isBusy(VolumeUUID{test::kVolume}));
}

// A backup drive that takes the kept copy in but cannot write it out: the card's file is not
// replaced while its bytes exist only in memory, and nothing of the copy stays in Replaced/.
TEST(EditQueueHardCases, aKeptCopyTheBackupDriveCannotKeepLeavesTheCardFile)
{
    if (const QString reason = test::FailingDrive::unavailableReason(); !reason.isEmpty())
        GTEST_SKIP() << "No failing drive here: " << reason.toStdString();
    test::ApplyFixture fx;
    const test::FailingDrive drive(fx.tree.mkdir("drive"));
    ASSERT_TRUE(drive.ok());
    fx.setFolderURL = drive.root() + "/" + kSet;
    ASSERT_TRUE(QDir().mkpath(fx.setFolderURL));
    const QByteArray onCard = pattern(2 * test::FailingDrive::kKeptBytes, 'c');
    fx.tree.writeFile("card/Samples/snare.wav", onCard);
    const EditEntry edit =
        fx.overwrite(kFirst, "/Samples/snare.wav", "the backup's snare", "the edited snare");
    EditApplier::Request request = fx.request({edit});
    request.decisions.insert(edit.id, OverwriteDecision::keepCopyAndReplace);

    const test::ApplyFixture::Reports reports = fx.apply(request);

    ASSERT_FALSE(reports.isEmpty());
    EXPECT_EQ(reports.last().second.kind, ApplyProgress::Kind::failed);
    EXPECT_FALSE(fx.entryNamed(edit.id).appliedAt.has_value());
    EXPECT_TRUE(fx.tree.read("card/Samples/snare.wav") == onCard);
    EXPECT_TRUE(hardCaseFilesBelow(fx.setFolderURL + "/Replaced").isEmpty());
}

// MARK: names

// A card file and a new file's target that differ only in Unicode normalization are one name to
// the card: whichever form each has, the edit is the one collision, and applying writes no twin.
TEST(EditQueueHardCases, normalizationTwinsOfATargetAreOneCollision)
{
    const QString composed = QStringLiteral("caf\u00e9.wav");
    const QString decomposed = QStringLiteral("cafe\u0301.wav");
    const struct {
        const char *name;
        QString onCard;
        QString target;
    } cases[] = {
        {"NFD on the card, NFC target", decomposed, composed},
        {"NFC on the card, NFD target", composed, decomposed},
        {"same form", composed, composed},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::ApplyFixture fx;
        fx.tree.writeFile("card/Samples/" + c.onCard, "the card's cafe");
        const EditEntry twin = fx.saveAsNew(kFirst, "/Samples/" + c.target, "edited cafe");
        const EditEntry other = fx.saveAsNew(kSecond, "/Samples/tea.wav", "edited tea");
        auto vm = hardCaseModel(fx, SDCard{fx.card, "M8", test::kVolume, SDCard::Kind::m8},
                                optionsWith(fx.dependencies()));
        reloadAndSettle(*vm, true);

        QList<QUuid> collisions;
        for (const EditEntry &edit : vm->edits()) {
            if (vm->liveCheck().value(edit.id).targetCollision)
                collisions.append(edit.id);
        }
        EXPECT_EQ(collisions, QList<QUuid>{twin.id});

        applyAndSettle(*vm);
        EXPECT_TRUE(fx.entryNamed(other.id).appliedAt.has_value());
        EXPECT_FALSE(fx.entryNamed(twin.id).appliedAt.has_value());
        EXPECT_EQ(QDir(fx.card + "/Samples").entryList(QDir::Files | QDir::Hidden, QDir::Name),
                  (QStringList{c.onCard, "tea.wav"}));
        EXPECT_EQ(fx.tree.read("card/Samples/" + c.onCard), "the card's cafe");
    }
}

// A target name of 256 UTF-16 units is more than the card's file system takes: the edit fails
// at apply, the card is as it was and the next edit still applies.
TEST(EditQueueHardCases, aTargetNameOf256UnitsFailsAndLeavesTheCard)
{
    test::ApplyFixture fx;
    fx.tree.writeFile("card/Samples/kick.wav", "old kick");
    const QString longName = QString(252, u'n') + ".wav";
    ASSERT_EQ(longName.size(), 256);
    const EditEntry tooLong = fx.saveAsNew(kFirst, "/Samples/" + longName, "edited");
    const EditEntry fine = fx.saveAsNew(kSecond, "/Samples/fine.wav", "fine");
    auto vm = hardCaseModel(fx, SDCard{fx.card, "M8", test::kVolume, SDCard::Kind::m8},
                            optionsWith(fx.dependencies()));
    reloadAndSettle(*vm, true);
    ASSERT_FALSE(vm->loadError()) << vm->loadError()->toStdString();
    applyAndSettle(*vm);

    ASSERT_TRUE(vm->lastApplyResult());
    EXPECT_EQ(vm->lastApplyResult()->succeeded, 1);
    ASSERT_EQ(vm->lastApplyResult()->failureMessages.size(), 1);
    const QString failure = vm->lastApplyResult()->failureMessages.first();
    // The system's text about the card path, before rsync runs.
    EXPECT_EQ(failure, fx.card + "/Samples/" + longName + ": " + FileOps::systemText(ENAMETOOLONG));
    EXPECT_EQ(fx.entryNamed(tooLong.id).applyError, failure);
    EXPECT_FALSE(fx.entryNamed(tooLong.id).appliedAt.has_value());
    EXPECT_TRUE(QFile::exists(fx.stagedPath(tooLong)));
    EXPECT_TRUE(fx.entryNamed(fine.id).appliedAt.has_value());
    EXPECT_EQ(QDir(fx.card + "/Samples").entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"fine.wav", "kick.wav"}));
    EXPECT_TRUE(test::rsyncTemporariesBelow(fx.card).isEmpty());
}

// MARK: cards that go away

// A card image mounted under /media as a desktop mounts it, with the standard dependencies: the
// real identity check over the mount list and disk tools.
class EditQueueMountedHardCases : public ::testing::Test, public test::ApplyFixture
{
protected:
    void SetUp() override
    {
        if (const QString reason = skipReasonForImages(); !reason.isEmpty())
            GTEST_SKIP() << reason.toStdString();
        label = MountedCardImage::labelForRunningTest(QStringLiteral("M8H"));
        image = std::make_unique<MountedCardImage>(tree.path("a.img"), label, 256 * 1024 * 1024);
        ASSERT_TRUE(image->ok());
        card = image->mountPoint();
        uuid = image->uuid();
        ASSERT_FALSE(uuid.isEmpty());
        writeHardCaseFile(card + "/System/STARTUP.m8s", QByteArray("M8VERSION", 10));
    }

    std::unique_ptr<EditQueueViewModel> model(std::function<void(EditApplier::Step)> afterStep)
    {
        return hardCaseModel(
            *this, SDCard{card, label, uuid, SDCard::Kind::m8},
            optionsWith(EditApplier::standardDependencies(settings), std::move(afterStep)));
    }

    QSettings settings{tree.path("Quillo.conf"), QSettings::IniFormat};
    QString label;
    std::unique_ptr<MountedCardImage> image;
    std::unique_ptr<MountedCardImage> swapped; // gone before `image`, which made the mount point
    QString uuid;
};

// After the first edit image A goes and image B, of the same label, takes its mount path: the
// later edits fail with the card check's text, B is left as it was and the lease is free.
TEST_F(EditQueueMountedHardCases, aCardSwappedAfterTheFirstEditFailsTheRestAndLeavesTheNewCard)
{
    writeHardCaseFile(card + "/Samples/kick.wav", "old kick");
    const EditEntry first = saveAsNew(kFirst, "/Samples/one.wav", "first");
    const EditEntry second = overwrite(kSecond, "/Samples/kick.wav", "old kick", "new kick");
    const EditEntry third = saveAsNew(kThird, "/Samples/three.wav", "third");
    QMap<QString, QByteArray> onB;
    std::atomic<bool> swappedOnce = false;
    auto vm = model([&](EditApplier::Step step) {
        if (step != EditApplier::Step::markedApplied || swappedOnce.exchange(true))
            return;
        image->remove(true);
        swapped = std::make_unique<MountedCardImage>(tree.path("b.img"), label, 64 * 1024 * 1024);
        if (!swapped->ok())
            return;
        writeHardCaseFile(card + "/System/STARTUP.m8s", QByteArray("M8VERSION", 10));
        writeHardCaseFile(card + "/Samples/kick.wav", "card B's kick");
        ::sync();
        onB = hardCaseFilesBelow(card);
    });
    reloadAndSettle(*vm, true);
    ASSERT_EQ(vm->selection().size(), 3);
    applyAndSettle(*vm);

    ASSERT_TRUE(swapped && swapped->ok());
    ASSERT_EQ(swapped->mountPoint(), card);
    EXPECT_NE(swapped->uuid(), uuid);
    EXPECT_TRUE(entryNamed(first.id).appliedAt.has_value());
    for (const EditEntry &later : {second, third}) {
        SCOPED_TRACE(later.targetRelativePath.toStdString());
        EXPECT_EQ(vm->perEditProgress().value(later.id), ApplyProgress::failed(kCardCheckText));
        EXPECT_EQ(entryNamed(later.id).applyError, kCardCheckText);
        EXPECT_FALSE(entryNamed(later.id).appliedAt.has_value());
        EXPECT_TRUE(QFile::exists(stagedPath(later)));
    }
    ASSERT_TRUE(vm->lastApplyResult());
    EXPECT_EQ(vm->lastApplyResult()->succeeded, 1);
    EXPECT_EQ(vm->lastApplyResult()->failureMessages, QStringList(2, kCardCheckText));
    EXPECT_EQ(hardCaseFilesBelow(card), onB);
    EXPECT_FALSE(lock.isBusy(VolumeUUID{uuid}));
    EXPECT_FALSE(lock.isBusy(VolumeUUID{swapped->uuid()}));
}

// The card pulled while rsync writes its temporary file: the edit stays pending, saying the card
// went; the card repaired and back holds the old bytes, no partial file, and RETRY finishes the
// edit.
TEST_F(EditQueueMountedHardCases, aCardPulledMidCopyLeavesThePendingEditAndRetryFinishesIt)
{
    const QByteArray oldBytes = pattern(48 * 1024 * 1024, 'a');
    const QByteArray newBytes = pattern(48 * 1024 * 1024, 'b');
    writeHardCaseFile(card + "/Samples/big.wav", oldBytes);
    const EditEntry edit = overwrite(kFirst, "/Samples/big.wav", oldBytes, newBytes);
    std::atomic<bool> pull = true;
    std::atomic<bool> pulled = false;
    EditApplier::Dependencies dependencies = EditApplier::standardDependencies(settings);
    dependencies.run = test::slowedUntil(dependencies.run, pulled);
    auto vm =
        hardCaseModel(*this, SDCard{card, label, uuid, SDCard::Kind::m8},
                      optionsWith(dependencies, [&](EditApplier::Step step) {
                          if (step == EditApplier::Step::rsyncProgress && pull.exchange(false))
                              pulled = test::pullMidCopyOfOwnRsync(
                                  card, {}, [this] { return image->killDaemon(); });
                      }));
    reloadAndSettle(*vm, true);
    ASSERT_TRUE(vm->changedOnCardIDs().isEmpty());
    applyAndSettle(*vm);

    ASSERT_TRUE(pulled);
    ASSERT_TRUE(vm->lastApplyResult());
    ASSERT_EQ(vm->lastApplyResult()->failureMessages.size(), 1);
    const QString failure = vm->lastApplyResult()->failureMessages.first();
    EXPECT_TRUE(failure.startsWith("The card was removed or changed during the copy. Reconnect it "
                                   "and try again. (rsync exit "))
        << failure.toStdString();
    EXPECT_EQ(vm->perEditProgress().value(edit.id), ApplyProgress::failed(failure));
    EXPECT_FALSE(lock.isBusy(VolumeUUID{uuid}));
    EditManifest manifest;
    ASSERT_NO_THROW(manifest = store->loadManifest(kSet));
    ASSERT_EQ(manifest.edits.size(), 1);
    EXPECT_FALSE(manifest.edits[0].appliedAt.has_value());
    EXPECT_EQ(manifest.edits[0].applyError, failure);

    QString checked;
    ASSERT_TRUE(image->repairAndRemount(&checked));
    EXPECT_TRUE(readHardCaseFile(card + "/Samples/big.wav") == oldBytes) << checked.toStdString();
    EXPECT_EQ(QDir(card + "/Samples").entryList(QDir::Files | QDir::Hidden),
              QStringList{"big.wav"});
    reloadAndSettle(*vm, false);
    ASSERT_FALSE(vm->loadError()) << vm->loadError()->toStdString();
    ASSERT_EQ(vm->edits().size(), 1);
    EXPECT_EQ(vm->edits().first().applyError, failure);

    applyAndSettle(*vm, edit.id);
    ASSERT_TRUE(vm->lastApplyResult());
    EXPECT_EQ(vm->lastApplyResult()->succeeded, 1);
    EXPECT_EQ(vm->lastApplyResult()->failureMessages, QStringList{});
    EXPECT_TRUE(readHardCaseFile(card + "/Samples/big.wav") == newBytes);
    EXPECT_TRUE(entryNamed(edit.id).appliedAt.has_value());
    EXPECT_TRUE(vm->edits().isEmpty());
    EXPECT_EQ(test::rsyncTemporariesBelow(card), QStringList{});
    EXPECT_EQ(QDir(card + "/Samples").entryList(QDir::Files | QDir::Hidden),
              QStringList{"big.wav"});
}

} // namespace
} // namespace quillo
