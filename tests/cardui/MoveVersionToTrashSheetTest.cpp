/*
 * Drives the sheet that moves one backup version to the Trash, with real folders in temporary
 * trees and a Trash that just renames into another folder. The fixture builds a set on disk, lists
 * it back and opens a sheet for one listed version. The tests then click its buttons and wait,
 * because a click only starts the move and the outcome comes later. They check what the sheet
 * shows, what is left on disk, and the log for outcomes that no sheet is there to show.
 */
#include "cardui/MoveVersionToTrashSheet.h"

#include "backup/VersionTrash.h"
#include "core/FileSizeText.h"
#include "design/ReduceMotion.h"
#include "design/components/M8DangerButton.h"
#include "design/components/M8GhostButton.h"
#include "design/components/WrappedText.h"
#include "support/FolderCardModel.h"
#include "support/NoAccessOverride.h"

#include <QApplication>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <unistd.h>

namespace quillo {
namespace {

using test::waitUntil;

const QString kSetName = QStringLiteral("M8_BCD-1234");
// Newest first, as makeSet() needs: it points "latest" at the first name.
const QStringList kVersions = {"backup-2024-03-03-000000", "backup-2024-03-02-000000",
                               "backup-2024-03-01-000000"};

// Moves items into a folder of the test. With `breakLatest`, the set folder takes no new links
// once the item is out, so "latest" cannot be repointed.
class FolderTrash : public Trash
{
public:
    explicit FolderTrash(QString folder) : m_folder(std::move(folder)) {}

    std::optional<QString> trashItem(const QString &path) override
    {
        ++calls;
        const QString target = m_folder + "/" + QFileInfo(path).fileName();
        if (!QDir().rename(path, target))
            throw std::runtime_error("move failed");
        // Only after the rename, since taking the version out needs write access to this same set
        // folder. Mode 0555 then keeps the folder readable but refuses a new link in it.
        if (breakLatest)
            ::chmod(QFile::encodeName(QFileInfo(path).path()).constData(), 0555);
        return target;
    }

    std::atomic<int> calls = 0;
    std::atomic<bool> breakLatest = false;

private:
    QString m_folder;
};

// Collects the warnings and infos of one category while it lives.
class LogCapture
{
public:
    // A message handler is a plain function without an object, so the lines and the previous
    // handler are static and one capture may live at a time. A second one inside the first would
    // store collect() as its own previous handler, and a message of another category would then
    // recurse without end.
    LogCapture() { s_lines.clear(), s_previous = qInstallMessageHandler(&collect); }
    ~LogCapture() { qInstallMessageHandler(s_previous); }
    QStringList lines() const { return s_lines; }

private:
    static void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (QByteArray(context.category) == "quillo.backup")
            s_lines << message;
        else
            s_previous(type, context, message);
    }
    static inline QStringList s_lines;
    static inline QtMessageHandler s_previous = nullptr;
};

class MoveVersionToTrashSheetTest : public ::testing::Test
{
protected:
    MoveVersionToTrashSheetTest() { overrideReduceMotion(true); }
    // The body runs before the members are destroyed, so a set folder that breakLatest made
    // read-only is writable again before its tree goes.
    ~MoveVersionToTrashSheetTest() override
    {
        ::chmod(QFile::encodeName(set).constData(), 0755);
        overrideReduceMotion(std::nullopt);
    }

    void makeSet(const QStringList &versions)
    {
        set = cards.makeSet(kSetName, versions, {{"Songs/a.m8s", "song"}});
    }

    // Lists the set again on each call, so the request matches the disk as it is now. The new
    // sheet replaces and destroys the one in `shown`: a reference from an earlier call must not be
    // used afterwards.
    MoveVersionToTrashSheet &sheet(const QString &version, QWidget *parent = nullptr)
    {
        const BackupSet listed = cards.listedSet(kSetName);
        const auto found =
            std::find_if(listed.versions.cbegin(), listed.versions.cend(),
                         [&](const BackupVersion &v) { return v.folderName == version; });
        EXPECT_NE(found, listed.versions.cend());
        shown = std::make_unique<MoveVersionToTrashSheet>(VersionTrashRequest{*found, listed},
                                                          versionTrash, parent);
        shown->show();
        return *shown;
    }

    static void click(QWidget *button)
    {
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }

    // The order matters: members are built from ones above them, and the sheet, declared last, is
    // destroyed first, while the VersionTrash it was given still exists.
    test::TestTree trashTree;
    FolderTrash trash{trashTree.mkdir("trash")};
    test::FolderCardModel cards{&trash};
    VersionTrash versionTrash{*cards.cards, &trash};
    QString set;
    std::unique_ptr<MoveVersionToTrashSheet> shown;
};

TEST(MoveVersionToTrashSheetTexts, FreedSentenceAndQuestion)
{
    // Zero is a finished measurement with a text of its own, not a missing one. 2,500,000 bytes
    // read as 2.5 MB, so the units are decimal.
    const std::pair<std::optional<qint64>, QString> cases[] = {
        {std::nullopt, "measuring…"},
        {0, "Frees almost nothing — its files are shared with other backups."},
        {1, "Frees about " + fileSizeText(1) + " when you empty the Trash."},
        {2500000, "Frees about 2.5 MB when you empty the Trash."},
    };
    for (const auto &[bytes, text] : cases)
        EXPECT_EQ(MoveVersionToTrashSheet::freedText(bytes), text);
    EXPECT_EQ(MoveVersionToTrashSheet::questionText(BackupVersion("/b/set/backup-x", false)),
              "Move backup-x (no date) to the Trash?");
}

TEST_F(MoveVersionToTrashSheetTest, EstimatesTheAllocatedSizeOfFilesNoOtherVersionHolds)
{
    makeSet({kVersions[0], kVersions[1]});
    const QString newest = set + "/" + kVersions[0];
    // A file shared with the older version through a hard link, one of its own, a hidden one
    // and the size cache, which does not count.
    cards.tree.writeFile("Backups/" + kSetName + "/" + kVersions[0] + "/Samples/own.wav",
                         QByteArray(10000, 'o'));
    cards.tree.writeFile("Backups/" + kSetName + "/" + kVersions[0] + "/.hidden", "h");
    cards.tree.writeFile("Backups/" + kSetName + "/" + kVersions[0] + "/.m8backup-sizes.json",
                         QByteArray(5000, ' '));
    // makeSet() wrote a separate a.m8s into each version. The link gives the older one a second
    // name in the newest version, whose own a.m8s then goes, or its blocks would count as freed
    // too. The two linked names differ, so sharing cannot be found by comparing names.
    ASSERT_EQ(::link(QFile::encodeName(set + "/" + kVersions[1] + "/Songs/a.m8s").constData(),
                     QFile::encodeName(newest + "/Songs/shared.m8s").constData()),
              0);
    ASSERT_EQ(::unlink(QFile::encodeName(newest + "/Songs/a.m8s").constData()), 0);
    qint64 expected = 0;
    for (const QString file : {"Samples/own.wav", ".hidden"}) {
        struct stat info {
        };
        ASSERT_EQ(::lstat(QFile::encodeName(newest + "/" + file).constData(), &info), 0);
        // st_blocks counts units of 512 bytes whatever the file system's block size. With 4 KiB
        // blocks, the 10,000 bytes take 3 blocks (24 units, 12,288 bytes) and the one-byte file 8
        // units: 16,384 in all, not 10,001.
        expected += static_cast<qint64>(info.st_blocks) * 512;
    }
    // A file system that reports no blocks for these files would leave the test comparing 0 with
    // 0.
    ASSERT_GT(expected, 0);

    MoveVersionToTrashSheet &s = sheet(kVersions[0]);
    EXPECT_EQ(s.freedLabel()->text(), "measuring…");
    ASSERT_TRUE(waitUntil([&] { return s.freedSize().has_value(); }));
    EXPECT_EQ(*s.freedSize(), expected);
    EXPECT_EQ(s.freedLabel()->text(), MoveVersionToTrashSheet::freedText(expected));

    // Closing stops the measurement; the keys go back to the window the sheet came from.
    QWidget window;
    window.show();
    MoveVersionToTrashSheet &again = sheet(kVersions[1], &window);
    QApplication::setActiveWindow(&again);
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &again; }));
    QTest::keyClick(&again, Qt::Key_Escape);
    EXPECT_FALSE(again.isVisible());
    EXPECT_TRUE(again.measurementStop().stop_requested());
    EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &window; }));
    // `window` is the sheet's parent, and a Qt parent deletes its children. The sheet has to go
    // first, or `shown` would delete it a second time.
    shown.reset();
}

TEST_F(MoveVersionToTrashSheetTest, ADoubleClickMovesOnceAndLatestPointsAtTheNewestLeft)
{
    makeSet(kVersions);
    MoveVersionToTrashSheet &s = sheet(kVersions[0]);
    click(s.moveButton());
    EXPECT_TRUE(s.isWorking());
    EXPECT_EQ(s.moveButton()->title(), "MOVING…");
    EXPECT_FALSE(s.moveButton()->isEnabled());
    EXPECT_TRUE(s.cancelButton()->isEnabled());
    // Called directly, as the disabled button takes no more clicks: the sheet itself has to ignore
    // a second start while it works.
    s.moveToTrash();
    ASSERT_TRUE(waitUntil([&] { return !s.isVisible(); }));
    EXPECT_EQ(s.result(), QDialog::Accepted);
    EXPECT_EQ(trash.calls, 1);
    EXPECT_FALSE(QFileInfo::exists(set + "/" + kVersions[0]));
    EXPECT_EQ(QFileInfo(set + "/latest").symLinkTarget(), set + "/" + kVersions[1]);
}

TEST_F(MoveVersionToTrashSheetTest, TheLastVersionIsRefusedAndANewAttemptClearsTheProblem)
{
    makeSet({kVersions[0]});
    MoveVersionToTrashSheet &s = sheet(kVersions[0]);
    click(s.moveButton());
    ASSERT_TRUE(waitUntil([&] { return !s.isWorking(); }));
    EXPECT_EQ(s.problem(), "THE LAST BACKUP OF A CARD IS ALWAYS KEPT");
    EXPECT_EQ(s.messageLabel()->text(), "THE LAST BACKUP OF A CARD IS ALWAYS KEPT");
    EXPECT_TRUE(s.messageLabel()->isVisible());
    EXPECT_TRUE(s.cancelButton()->isVisible());
    EXPECT_TRUE(s.moveButton()->isVisible());
    EXPECT_TRUE(s.isVisible());

    click(s.moveButton());
    // Checked before any waiting: the old problem goes when the attempt starts, not when its
    // outcome comes.
    EXPECT_EQ(s.problem(), std::nullopt);
    EXPECT_FALSE(s.messageLabel()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return !s.isWorking(); }));
    // Both attempts were refused before the Trash was asked at all.
    EXPECT_EQ(trash.calls, 0);
    EXPECT_TRUE(QFileInfo::exists(set + "/" + kVersions[0]));
}

TEST_F(MoveVersionToTrashSheetTest, ALatestLinkLeftBehindShowsTheWarningWithOnlyDone)
{
    makeSet({kVersions[0], kVersions[1]});
    trash.breakLatest = true;
    // The move runs on this thread: as root, too, the read-only set folder stops the link.
    const test::NoAccessOverride noOverride;
    MoveVersionToTrashSheet &s = sheet(kVersions[0]);
    click(s.moveButton());
    ASSERT_TRUE(waitUntil([&] { return s.warning().has_value(); }));
    EXPECT_TRUE(
        s.warning()->startsWith("Moved to the Trash, but the latest link could not be updated: "));
    EXPECT_EQ(s.messageLabel()->text(), *s.warning());
    // The version is already in the Trash, so there is nothing left to cancel or to try again.
    EXPECT_TRUE(s.doneButton()->isVisible());
    EXPECT_FALSE(s.cancelButton()->isVisible());
    EXPECT_FALSE(s.moveButton()->isVisible());
    QTest::keyClick(&s, Qt::Key_Escape);
    EXPECT_FALSE(s.isVisible());
}

TEST_F(MoveVersionToTrashSheetTest, AnOutcomeArrivingAfterCancelIsLogged)
{
    const LogCapture log;
    makeSet({kVersions[0], kVersions[1]});
    trash.breakLatest = true;
    const test::NoAccessOverride noOverride;
    MoveVersionToTrashSheet &s = sheet(kVersions[0]);
    click(s.moveButton());
    click(s.cancelButton()); // while MOVING…
    // Cancel closes the sheet but does not stop the move, whose warning then goes to the log
    // instead of the sheet.
    EXPECT_FALSE(s.isVisible());
    ASSERT_TRUE(waitUntil([&] { return !log.lines().isEmpty(); }));
    EXPECT_TRUE(log.lines().last().contains(
        "Moved to the Trash, but the latest link could not be updated: "))
        << log.lines().last().toStdString();
    EXPECT_FALSE(s.warning().has_value());

    // A failure after the sheet went is logged too.
    ::chmod(QFile::encodeName(set).constData(), 0755);
    // The newest version is gone, so this is the only one left and its move is refused.
    MoveVersionToTrashSheet &last = sheet(kVersions[1]);
    click(last.moveButton());
    // Destroyed while the move is pending, so the outcome must reach the log without the sheet.
    shown.reset();
    ASSERT_TRUE(waitUntil([&] { return log.lines().size() == 2; }));
    EXPECT_TRUE(log.lines().last().contains("THE LAST BACKUP OF A CARD IS ALWAYS KEPT"))
        << log.lines().last().toStdString();
}

} // namespace
} // namespace quillo
