/*
 * Checks how firmware is copied to a card and removed again, on a mounted card image where one can
 * be had, else in a disk folder. A scripted file system runs a test's hook ahead of its calls, and
 * the identity checks give further points, so a test can look at the card in mid-copy, change it
 * or throw. A copy goes by way of a temporary file whose name is journalled before it is created,
 * then read back and renamed. A temporary file that cannot be removed must stay in the journal,
 * from which the next copy sweeps it.
 */
#include "firmware/FirmwareCardWriter.h"

#include "cards/CardIdentityCheck.h"
#include "core/Cancellation.h"
#include "firmware/FirmwareStore.h"
#include "support/MountedCardImage.h"
#include "support/ScriptedFirmwareFileSystem.h"
#include "support/TestTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

namespace quillo::firmware_card_writer {
namespace {

using test::MountedCardImage;
using test::ScriptedFileSystem;
using test::TestTree;

const QString kVolume = QStringLiteral("CARD-UUID");
const QString kName = QStringLiteral("M8_V6_7_0_MODEL02.bin");

// A staged firmware file, the card (the mounted exFAT image, else a folder on a disk), the
// records store whose journal the writer uses, and the writer over a scripted file system.
class FirmwareCardWriterTest : public ::testing::Test
{
protected:
    TestTree tree;
    std::unique_ptr<MountedCardImage> image;
    QString card;
    FirmwareStore store{tree.path(QStringLiteral("data/Quillo"))};
    std::shared_ptr<ScriptedFileSystem> fs = std::make_shared<ScriptedFileSystem>();
    FirmwareCardWriter writer{fs};
    // Three mebibytes and 17 bytes is no multiple of a page or block, so a short tail is covered
    // too. The staged file is written from these bytes and has to be declared after them.
    QByteArray bin = firmwareBytes(3 * 1024 * 1024 + 17);
    QString staged = tree.writeFile(QStringLiteral("staged/") + kName, bin);
    int checks = 0;
    std::function<void(int)> onCheck; // given the check's number, from 1
    ConfirmIdentity identity;         // set: the card's identity check, after onCheck
    QString cardUUID;

    void SetUp() override
    {
        if (const QString reason = MountedCardImage::unavailableReason(); reason.isEmpty()) {
            image = std::make_unique<MountedCardImage>(tree.path(QStringLiteral("card.img")),
                                                       QStringLiteral("FWTEST"));
            ASSERT_TRUE(image->ok());
            card = image->mountPoint();
            cardUUID = image->uuid();
        } else {
            // The page cache of a disk folder behaves as a card's does; a tmpfs one would not.
            std::printf("No card image (%s): a folder on the disk stands in.\n",
                        qPrintable(reason));
            card = tree.mkdir(QStringLiteral("card"));
            struct statfs info {
            };
            ASSERT_EQ(::statfs(QFile::encodeName(card).constData(), &info), 0);
            // tmpfs keeps its files in the page cache itself, so their pages cannot be dropped and
            // the check that none is resident at the read-back could not hold.
            if (info.f_type == TMPFS_MAGIC)
                GTEST_SKIP() << "the temporary folder is on tmpfs";
        }
    }

    static QByteArray firmwareBytes(qsizetype size)
    {
        QByteArray bytes(size, '\0');
        // A fixed pattern, the low eight bits of i * 7919 / 8: byte 1 is 989 mod 256, or 221. The
        // same size gives the same bytes, and a longer array starts with the shorter one.
        for (qsizetype i = 0; i < size; ++i)
            bytes[i] = static_cast<char>((i * 7919) >> 3);
        return bytes;
    }

    FirmwareJournalHooks hooks()
    {
        return {[this] { return store.journalTempNames(kVolume); },
                [this](const QString &name) { store.appendJournal(kVolume, name); },
                [this](const QString &name) { store.removeJournal(kVolume, name); }};
    }

    // Hash and size default to those of bin, not of the staged file. A test that wants a good copy
    // of other bytes has to change both; if only one changes, the staged file counts as damaged.
    FirmwareCopyOutcome copy(std::optional<QString> sha = std::nullopt,
                             std::optional<qint64> size = std::nullopt)
    {
        checks = 0;
        return writer.writeFirmware(staged, kName, sha.value_or(sha256Hex(bin)),
                                    size.value_or(bin.size()), card, hooks(),
                                    [this](std::stop_token stop) {
                                        // onCheck goes first so that it can change the card just
                                        // before identity looks at it. A throw from either goes to
                                        // the writer.
                                        ++checks;
                                        if (onCheck)
                                            onCheck(checks);
                                        if (identity)
                                            identity(cardIdentity(), stop);
                                    },
                                    {});
    }

    // The card as the card registry knows it.
    SDCard cardIdentity() const
    {
        return {card, QStringLiteral("FWTEST"), cardUUID, SDCard::Kind::m8};
    }

    QStringList cardFiles() const
    {
        // Names that begin with a dot, such as the companion file in the removal test, are listed
        // only with Hidden.
        return QDir(card).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

    // Reads the saved file past the store's memory, to show what a restarted program would find. A
    // file that cannot be opened gives an empty list.
    QStringList journalOnDisk() const
    {
        QStringList names;
        QFile file(store.folder() + QStringLiteral("/firmware.json"));
        if (file.open(QIODevice::ReadOnly)) {
            for (const QJsonValue entry :
                 QJsonDocument::fromJson(file.readAll()).object().value("journal").toArray())
                names.append(entry.toObject().value("tempName").toString());
        }
        return names;
    }

    // What is on the card and in the journal besides `expected`.
    void expectNoTemporary()
    {
        for (const QString &name : cardFiles())
            EXPECT_FALSE(name.startsWith(FirmwareCardWriter::kTempPrefix)) << qPrintable(name);
        EXPECT_TRUE(store.journalTempNames(kVolume).isEmpty());
        EXPECT_TRUE(journalOnDisk().isEmpty());
    }

    void putOnCard(const QString &name, const QByteArray &bytes) const
    {
        QFile file(card + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QByteArray readCard(const QString &name) const
    {
        QFile file(card + u'/' + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(FirmwareCardWriterTest, CopiesThroughAJournalledTemporaryFileReadBackFromTheMedium)
{
    bool journalledBeforeCreate = false;
    bool finalAbsentAtReadBack = false;
    fs->before = [&](const QString &call, const QString &path) {
        const QString name = QFileInfo(path).fileName();
        // At the moment of creation the saved journal must already hold exactly this name;
        // otherwise a program that stopped in between would leave a file that nothing remembers.
        if (call == "create")
            journalledBeforeCreate = journalOnDisk() == QStringList{name};
        // The final name must not exist before the read-back, or a file could be used under it
        // unverified. The prefix leaves out digests of other files.
        if (call == "digest" && name.startsWith(FirmwareCardWriter::kTempPrefix))
            finalAbsentAtReadBack = !QFileInfo::exists(card + u'/' + kName);
    };
    ASSERT_EQ(copy(), FirmwareCopyOutcome::copied);
    EXPECT_EQ(readCard(kName), bin);
    expectNoTemporary();
    EXPECT_TRUE(journalledBeforeCreate);
    EXPECT_TRUE(finalAbsentAtReadBack);
    // The read-back found nothing of the new file in the page cache.
    ASSERT_EQ(fs->residentAtReadBack.size(), 1);
    EXPECT_EQ(fs->residentAtReadBack[0], 0);
    // Tests below rely on this count: check 3 falls between the sync and the read-back, check 4
    // just before the rename. A check added to the writer or taken from it shifts those points.
    EXPECT_EQ(checks, 4);

    // Copied again: the file is there already; nothing is created.
    fs->calls.clear();
    EXPECT_EQ(copy(), FirmwareCopyOutcome::alreadyOnCard);
    EXPECT_FALSE(fs->calls.join(u'\n').contains(QStringLiteral("create")));
    // Another release's bytes under that name are left alone.
    tree.writeFile(QStringLiteral("staged/") + kName, bin + "x");
    // Staged file and bin change together, so the staged file passes its own check and the
    // conflict comes from the card.
    bin += "x";
    EXPECT_EQ(copy(), FirmwareCopyOutcome::conflict);
    EXPECT_EQ(readCard(kName), bin.chopped(1));
    expectNoTemporary();
}

TEST_F(FirmwareCardWriterTest, LeavesAFileThatAppearsBeforeTheRenameAlone)
{
    // Before the rename, another program writes a file of that name.
    onCheck = [&](int check) {
        // The card had no such file earlier in the copy, so only a rename that refuses to replace
        // can save theirs.
        if (check == 4)
            putOnCard(kName, "theirs");
    };
    EXPECT_EQ(copy(), FirmwareCopyOutcome::conflict);
    EXPECT_EQ(readCard(kName), QByteArray("theirs"));
    expectNoTemporary();
}

TEST_F(FirmwareCardWriterTest, LeavesTheCardUntouchedWhenTheStagedFileOrJournalFails)
{
    // One flipped bit keeps the size, so only the hash can tell.
    QByteArray changed = bin;
    changed[1000] = static_cast<char>(changed[1000] ^ 1);
    struct Case {
        const char *name;
        QByteArray staged;
        bool journalFails;
    };
    const Case cases[] = {
        {"one byte changed", changed, false},
        {"one byte short", bin.chopped(1), false},
        {"journal cannot be saved", bin, true},
    };
    const QString sha = sha256Hex(bin);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tree.writeFile(QStringLiteral("staged/") + kName, c.staged);
        FirmwareJournalHooks failingHooks = hooks();
        if (c.journalFails)
            failingHooks.journalTempName = [](const QString &) {
                throw std::system_error(EACCES, std::generic_category());
            };
        try {
            // Called directly, not through copy(), because the hooks may be the failing ones here.
            writer.writeFirmware(staged, kName, sha, bin.size(), card, failingHooks,
                                 [](std::stop_token) {}, {});
            ADD_FAILURE() << "the copy went ahead";
        } catch (const FirmwareWriteError &error) {
            EXPECT_FALSE(c.journalFails);
            EXPECT_EQ(error.kind(), FirmwareWriteError::Kind::stagedFileDamaged);
        } catch (const std::system_error &error) {
            EXPECT_TRUE(c.journalFails);
            EXPECT_EQ(error.code(), std::errc::permission_denied);
        }
        // Holds in all three cases because the staged file is checked and the name journalled
        // before anything is created.
        EXPECT_TRUE(cardFiles().isEmpty());
        expectNoTemporary();
    }
}

TEST_F(FirmwareCardWriterTest, WantsTheFileAndAMebibyteFree)
{
    struct Case {
        std::optional<qint64> capacity;
        FirmwareCopyOutcome outcome;
    };
    // bin has 3145745 bytes. With a head room of 1048576, a capacity of 4194320 is one byte too
    // few and 4194321 just enough. Without a scripted capacity the copy goes ahead.
    const Case cases[] = {
        {bin.size() + FirmwareCardWriter::kHeadroom - 1, FirmwareCopyOutcome::insufficientSpace},
        {bin.size() + FirmwareCardWriter::kHeadroom, FirmwareCopyOutcome::copied},
        {std::nullopt, FirmwareCopyOutcome::copied},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.capacity.value_or(-1));
        // The file copied by the case before would give alreadyOnCard.
        QFile::remove(card + u'/' + kName);
        fs->capacity = c.capacity;
        EXPECT_EQ(copy(), c.outcome);
    }
}

TEST_F(FirmwareCardWriterTest, AFullCardTakesNothing)
{
    if (!image)
        GTEST_SKIP() << "needs the card image";
    // The card filled until one byte short of the file and its mebibyte of head room.
    struct statvfs info {
    };
    ASSERT_EQ(::statvfs(QFile::encodeName(card).constData(), &info), 0);
    const qint64 free = static_cast<qint64>(info.f_bavail) * static_cast<qint64>(info.f_frsize);
    // The file is sized to the card, which itself stays empty. With F bytes free it is F minus the
    // head room plus 1 long, so file and head room together need F + 1.
    bin = firmwareBytes(free - FirmwareCardWriter::kHeadroom + 1);
    tree.writeFile(QStringLiteral("staged/") + kName, bin);
    EXPECT_EQ(copy(), FirmwareCopyOutcome::insufficientSpace);
    EXPECT_TRUE(cardFiles().isEmpty());
}

TEST_F(FirmwareCardWriterTest, APulledCardLeavesItsTemporaryFileForTheNextCopy)
{
    if (!image)
        GTEST_SKIP() << "needs the card image";
    // Pulled after the file was written and synced, before it was read back.
    onCheck = [&](int check) {
        // The exception stands for an identity check that misses the card. The writer then cannot
        // delete its file, so the caller gets tempLeftBehind in place of this error, and the entry
        // stays.
        if (check == 3) {
            ASSERT_TRUE(image->killDaemon());
            throw std::runtime_error("the card is gone");
        }
    };
    try {
        copy();
        ADD_FAILURE() << "the copy went on without its card";
    } catch (const FirmwareWriteError &error) {
        EXPECT_EQ(error.kind(), FirmwareWriteError::Kind::tempLeftBehind);
    }
    const QStringList left = store.journalTempNames(kVolume);
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(journalOnDisk(), left);

    // Otherwise the next copy would kill the daemon again at its third check.
    onCheck = nullptr;
    ASSERT_TRUE(image->repairAndRemount());
    ASSERT_TRUE(cardFiles().contains(left[0])) << qPrintable(cardFiles().join(u' '));
    // Empties the log so that index 1 below is the second call of the new copy. value() gives an
    // empty string when there are fewer calls, so a missing sweep fails the check instead of
    // reading past the end.
    fs->calls.clear();
    EXPECT_EQ(copy(), FirmwareCopyOutcome::copied);
    // The sweep comes first.
    EXPECT_EQ(fs->calls.value(1), QStringLiteral("unlink ") + left[0]);
    EXPECT_EQ(readCard(kName), bin);
    expectNoTemporary();
}

TEST_F(FirmwareCardWriterTest, ACardUnmountedUnderTheCopyKeepsItsEntryUntilItComesBack)
{
    if (!image)
        GTEST_SKIP() << "needs the card image";
    const QSettings settings(tree.path(QStringLiteral("Quillo.conf")), QSettings::IniFormat);
    // The real probe takes part here and no scripted exception helps: the copy has to find out for
    // itself that the folder is no longer the card.
    identity = CardIdentityCheck::probe(settings);
    // Taken away lazily while the file is open: the copy writes the whole file to the card
    // that left, and its mount point folder stays behind, empty.
    fs->before = [&](const QString &call, const QString &) {
        // A lazy unmount leaves open files usable, so the writes go on without an error. The guard
        // is for later write calls, which find the card already taken.
        if (call == "write" && image->ok())
            image->remove(true);
    };
    try {
        copy();
        ADD_FAILURE() << "the copy went on without its card";
    } catch (const FirmwareWriteError &error) {
        EXPECT_EQ(error.kind(), FirmwareWriteError::Kind::tempLeftBehind);
    } catch (const std::exception &error) {
        ADD_FAILURE() << "the copy said nothing of the file it left: " << error.what();
    }
    // The temporary name is not found in this empty folder, yet that must not count as removed
    // while the file lives on the absent card.
    ASSERT_TRUE(QFileInfo(card).isDir());
    EXPECT_TRUE(cardFiles().isEmpty());
    const QStringList left = store.journalTempNames(kVolume);
    EXPECT_EQ(left.size(), 1);
    EXPECT_EQ(journalOnDisk(), left);

    // Back at the same place: the whole file is there under the journalled name, and the next
    // copy removes it.
    fs->before = nullptr;
    ASSERT_TRUE(image->reinsert());
    const QStringList temporaries = cardFiles().filter(FirmwareCardWriter::kTempPrefix);
    ASSERT_EQ(temporaries.size(), 1);
    EXPECT_EQ(readCard(temporaries[0]).size(), bin.size());
    EXPECT_EQ(left, temporaries);
    EXPECT_EQ(copy(), FirmwareCopyOutcome::copied);
    EXPECT_EQ(cardFiles(), QStringList{kName});
    expectNoTemporary();
}

TEST_F(FirmwareCardWriterTest, RenamesByLookingFirstWhereTheFileSystemCannotRefuse)
{
    struct Case {
        const char *name;
        int code;         // of renameat2
        bool nameAppears; // taken just before the fallback looks
        std::optional<FirmwareCopyOutcome> outcome;
    };
    // With EINVAL or ENOTSUP the file system cannot rename without replacing, so the writer looks
    // for the name and then renames. EIO is a real failure and goes to the caller.
    const Case cases[] = {
        {"EINVAL, name free", EINVAL, false, FirmwareCopyOutcome::copied},
        {"ENOTSUP, name taken", ENOTSUP, true, FirmwareCopyOutcome::conflict},
        {"EIO", EIO, false, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(card + u'/' + kName);
        fs->before = [&](const QString &call, const QString &) {
            if (call != "renameat2")
                return;
            if (c.nameAppears)
                putOnCard(kName, "theirs");
            throw FirmwareFileSystemError(QStringLiteral("renameat2"), c.code);
        };
        try {
            // An empty outcome equals no value that copy() can return, so the EIO case fails here
            // if nothing is thrown.
            EXPECT_EQ(copy(), c.outcome);
        } catch (const FirmwareFileSystemError &error) {
            EXPECT_FALSE(c.outcome);
            EXPECT_EQ(error, FirmwareFileSystemError(QStringLiteral("renameat2"), EIO));
        }
        // In the EIO case no file is expected, and readCard gives empty bytes for a missing file.
        EXPECT_EQ(readCard(kName),
                  c.nameAppears ? QByteArray("theirs") : (c.outcome ? bin : QByteArray()));
        expectNoTemporary();
    }
}

TEST_F(FirmwareCardWriterTest, AMismatchedReadBackIsRemovedOrKeptInTheJournal)
{
    // The medium hands back other bytes than were written.
    bool refuseUnlink = true;
    fs->before = [&](const QString &call, const QString &path) {
        const bool temporary =
            QFileInfo(path).fileName().startsWith(FirmwareCardWriter::kTempPrefix);
        // Puts ? (63) over byte 10, which is 170 in the pattern. ReadWrite does not truncate, so
        // the size stays right and only the hash differs.
        if (call == "digest" && temporary) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            file.seek(10);
            file.write("?");
        }
        // refuseUnlink is captured by reference, so the same hook lets the unlink through in the
        // second half.
        if (call == "unlink" && temporary && refuseUnlink)
            throw FirmwareFileSystemError(QStringLiteral("unlink"), EPERM);
    };
    try {
        copy();
        ADD_FAILURE() << "a mismatched copy succeeded";
    } catch (const FirmwareWriteError &error) {
        // The leftover outranks the mismatch: while the file cannot be removed, the caller hears
        // of that and the entry stays.
        EXPECT_EQ(error.kind(), FirmwareWriteError::Kind::tempLeftBehind);
    }
    const QStringList left = store.journalTempNames(kVolume);
    ASSERT_EQ(left.size(), 1);
    EXPECT_TRUE(cardFiles().contains(left[0]));
    EXPECT_FALSE(cardFiles().contains(kName));

    // The unlink allowed: the next copy sweeps the old file first, then meets the same fault.
    refuseUnlink = false;
    try {
        copy();
        ADD_FAILURE() << "a mismatched copy succeeded";
    } catch (const FirmwareWriteError &error) {
        EXPECT_EQ(error.kind(), FirmwareWriteError::Kind::readbackMismatch);
    }
    EXPECT_TRUE(cardFiles().isEmpty());
    expectNoTemporary();
}

TEST_F(FirmwareCardWriterTest, SweepsOnlyNamesItMakes)
{
    putOnCard(QStringLiteral("keep.part"), "k");
    putOnCard(QStringLiteral(".quillo-fw-x"), "k");
    // One name lacks the prefix, one has it without a proper rest, and one would climb out to
    // keep.part. An entry in the journal must not be enough to delete a file.
    for (const char *name : {"keep.part", ".quillo-fw-x", ".quillo-fw-/../keep.part"})
        store.appendJournal(kVolume, QString::fromLatin1(name));
    ASSERT_EQ(copy(), FirmwareCopyOutcome::copied);
    EXPECT_TRUE(cardFiles().contains(QStringLiteral("keep.part")));
    EXPECT_TRUE(cardFiles().contains(QStringLiteral(".quillo-fw-x")));
    // The refused names stay in the journal; the copy's own entry has come and gone.
    EXPECT_EQ(store.journalTempNames(kVolume).size(), 3);
}

TEST_F(FirmwareCardWriterTest, RemovesOnlyTheFileItExpects)
{
    ASSERT_EQ(copy(), FirmwareCopyOutcome::copied);
    // This companion file goes together with the firmware, as the empty card shows after the
    // removal.
    putOnCard(QStringLiteral("._") + kName, "a");
    const auto remove = [&](const QString &sha) {
        return writer.removeFirmware(kName, sha, card, [](std::stop_token) {}, {});
    };
    // Sixty-four digits is the length of a SHA-256 in hex, but this is not the file's: the
    // mismatch leaves the file alone.
    EXPECT_EQ(remove(QString(64, u'0')), FirmwareRemoveOutcome::differentFile);
    EXPECT_EQ(readCard(kName), bin);
    EXPECT_EQ(remove(sha256Hex(bin)), FirmwareRemoveOutcome::removed);
    EXPECT_TRUE(cardFiles().isEmpty());
    EXPECT_EQ(remove(sha256Hex(bin)), FirmwareRemoveOutcome::notOnCard);
}

} // namespace
} // namespace quillo::firmware_card_writer
