/*
 * Drives the preview pane for a single file, its save-a-copy row and the pane shown when nothing
 * is selected. The fixture writes real files into a temporary tree, turns them into nodes and
 * shows a preview bound to the session of a shared rig. The tests then read the displayed facts,
 * click the real buttons and wait for the session to report a result. Because work can run on
 * model workers, the fixture does not finish before those are idle.
 */
#include "browse/ui/FilePreview.h"

#include "browse/ui/SaveACopyRow.h"
#include "core/DateText.h"
#include "core/FileSizeText.h"
#include "core/ModelWorkers.h"
#include "design/components/LineText.h"
#include "design/components/M8AccentButton.h"
#include "design/components/M8Announcement.h"
#include "design/components/M8GhostButton.h"
#include "design/components/WrappedText.h"
#include "support/AnnouncedLines.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

#include "browse_ui/PreviewRig.h"
#include <gtest/gtest.h>

namespace quillo {
namespace {

using test::waitUntil;

// Pins three rules of the naming table: case is ignored ("Demo.ZIP"), only the last extension
// counts ("backup.tar.gz" is GZ and does not open), and a leading dot does not start an extension,
// so ".profile" is a plain FILE just like "README".
TEST(FilePreviewKindTest, NamesArchivesDisksAndOtherFilesByTheirExtension)
{
    const struct {
        const char *name;
        const char *kind;
        bool opens;
    } cases[] = {
        {"notes.txt", "TXT", false},        {"README", "FILE", false},
        {".profile", "FILE", false},        {"Demo.ZIP", "ZIP ARCHIVE", true},
        {"music.lzh", "LHA ARCHIVE", true}, {"music.lha", "LHA ARCHIVE", true},
        {"disk.adz", "AMIGA DISK", true},   {"game.dms", "AMIGA DISK", true},
        {"work.adf", "AMIGA DISK", true},   {"patch.syx", "SYX", false},
        {"backup.tar.gz", "GZ", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FilePreview::kindText(QString::fromUtf8(c.name)), QString::fromUtf8(c.kind));
        EXPECT_EQ(FilePreview::opensAsFolder(QString::fromUtf8(c.name)), c.opens);
    }
}

// Member order matters. The rig is built from a path inside the tree, so the tree must come first,
// and the session is a reference into the rig. Destruction runs in reverse, so the rig is gone
// before the tree it points into.
class FilePreviewTest : public ::testing::Test
{
protected:
    test::TestTree tree;
    test::PreviewRig rig{tree.path(QStringLiteral("Quillo.conf"))};
    BrowseSessionViewModel &session = rig.session;

    // Makes the tree's Backups folder the backup base, which is what lets a test provoke the
    // refusal to save a copy inside the backups.
    FilePreviewTest() { rig.settings.setBackupBaseDirPath(tree.mkdir(QStringLiteral("Backups"))); }
    ~FilePreviewTest() override
    {
        // A destructor's body runs before the members are destroyed, so the wait happens while the
        // tree and the rig still exist. Without it a worker could outlive the files and session it
        // was started for.
        EXPECT_TRUE(waitUntil([] { return ModelWorkers::pendingInProcess() == 0; }));
    }

    // The size is read from disk here, so the file has to be written before this is called; for a
    // missing file QFileInfo reports 0. No modification date is put in the node, which leaves the
    // preview to find it.
    FileNode node(const QString &relative) const
    {
        FileNode file;
        file.url = tree.path(relative);
        file.name = QFileInfo(file.url).fileName();
        file.fileSize = QFileInfo(file.url).size();
        return file;
    }
    // The caller owns the preview. The fixed width of 300 also decides where a long name wraps, so
    // changing it can upset the test of two-line names.
    std::unique_ptr<FilePreview> show(const FileNode &file)
    {
        auto preview = std::make_unique<FilePreview>(file, session);
        preview->resize(300, 600);
        preview->show();
        return preview;
    }
};

TEST_F(FilePreviewTest, ShowsKindSizeAndTheDateTheFileSystemReportsNow)
{
    tree.writeFileOfSize(QStringLiteral("Backups/S/v/notes.txt"), 1500);
    const QDateTime when(QDate(2025, 12, 13), QTime(10, 30));
    tree.setModified(QStringLiteral("Backups/S/v/notes.txt"), when);
    // Written without content, to check that a size of zero is shown as a size and not left out.
    tree.writeFile(QStringLiteral("Backups/S/v/empty.dat"));
    tree.writeFile(QStringLiteral("Backups/S/v/Demo.ZIP"), "PK");

    const auto notes = show(node(QStringLiteral("Backups/S/v/notes.txt")));
    EXPECT_EQ(notes->fact(QStringLiteral("KIND")), "TXT");
    EXPECT_EQ(notes->fact(QStringLiteral("SIZE")), fileSizeText(1500));
    EXPECT_EQ(notes->fact(QStringLiteral("MODIFIED")), abbreviatedDateText(when.date()));
    EXPECT_EQ(notes->openButton(), nullptr);
    EXPECT_EQ(notes->shownName(), "notes.txt");

    const auto empty = show(node(QStringLiteral("Backups/S/v/empty.dat")));
    EXPECT_EQ(empty->fact(QStringLiteral("SIZE")), fileSizeText(0));

    const auto zip = show(node(QStringLiteral("Backups/S/v/Demo.ZIP")));
    EXPECT_EQ(zip->fact(QStringLiteral("KIND")), "ZIP ARCHIVE");
    ASSERT_NE(zip->openButton(), nullptr);
    EXPECT_EQ(zip->openButton()->title(), "OPEN");

    // Deleted after it was listed: the date can no longer be read; shown again, it says so.
    ASSERT_TRUE(QFile::remove(tree.path(QStringLiteral("Backups/S/v/notes.txt"))));
    EXPECT_EQ(FilePreview::fileModifiedText(tree.path(QStringLiteral("Backups/S/v/notes.txt"))),
              "—");
    // The pane still holds the date it read while the file existed. Hiding and showing it again is
    // what makes it ask the file system anew.
    notes->hide();
    notes->show();
    EXPECT_EQ(notes->fact(QStringLiteral("MODIFIED")), "—");
}

TEST_F(FilePreviewTest, ALongNameTakesTwoLinesAndIsCutInTheMiddleBeyond)
{
    // 128 characters in total, far more than two lines can hold at the preview's width, so the
    // name must be shortened.
    const QString longName = QString(120, u'a') + QStringLiteral("-end.txt");
    tree.writeFile(QStringLiteral("Out/") + longName);
    const auto preview = show(node(QStringLiteral("Out/") + longName));
    const QStringList lines = preview->shownName().split(u'\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("aaaa")));
    // The cut belongs in the second line, with the end of the name kept after it, so that the
    // extension can still be read.
    EXPECT_TRUE(lines[1].contains(u'…'));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("end.txt")));
}

TEST_F(FilePreviewTest, SaveACopyWritesTheFileThenOffersToRevealItOrShowsWhyNot)
{
    tree.writeFile(QStringLiteral("Backups/S/v/notes.txt"), "the notes");
    tree.mkdir(QStringLiteral("Out"));
    // The chooser below captures this variable by reference. Assigning a new path later changes
    // its answer without installing another chooser.
    QString destination = tree.path(QStringLiteral("Out/kept.txt"));
    QStringList asked;
    session.saveACopy().setSaveChooser([&](const QString &name) {
        asked.append(name);
        return std::optional(destination);
    });
    const auto preview = show(node(QStringLiteral("Backups/S/v/notes.txt")));
    SaveACopyRow *row = preview->saveACopyRow();
    EXPECT_EQ(row->saveButton()->title(), "SAVE A COPY…");
    EXPECT_TRUE(row->revealButton()->isHidden());
    EXPECT_TRUE(row->errorLine()->isHidden());

    // Listening begins after the preview is shown, so only what the clicks cause is collected.
    // Taking the lines also empties the list, which is why each later check expects just one line.
    test::AnnouncedLines told;
    QTest::mouseClick(row->saveButton(), Qt::LeftButton, {}, row->saveButton()->rect().center());
    // The click returns before the copy is known to be finished, so the test waits for the session
    // to publish the copy's URL before it looks at the file.
    ASSERT_TRUE(waitUntil([&] { return session.saveACopy().lastCopyURL().has_value(); }));
    // The chooser is offered the source's own file name, and one click asks exactly once.
    EXPECT_EQ(asked, QStringList{"notes.txt"});
    EXPECT_EQ(tree.read(QStringLiteral("Out/kept.txt")), "the notes");
    EXPECT_TRUE(row->revealButton()->isVisible());
    EXPECT_EQ(row->revealButton()->title(), "Reveal kept.txt");
    // The success is told once, with where the copy is.
    EXPECT_EQ(told.take(), QStringList{SaveACopyRow::savedText(destination)});

    // This lies under the backup base set by the fixture, so the copy must be refused: no file is
    // written, and the reveal button left from the earlier success goes away.
    destination = tree.path(QStringLiteral("Backups/inside.txt"));
    QTest::mouseClick(row->saveButton(), Qt::LeftButton, {}, row->saveButton()->rect().center());
    ASSERT_TRUE(waitUntil([&] { return session.saveACopy().copyError().has_value(); }));
    EXPECT_FALSE(tree.exists(QStringLiteral("Backups/inside.txt")));
    EXPECT_TRUE(row->revealButton()->isHidden());
    EXPECT_TRUE(row->errorLine()->isVisible());
    EXPECT_EQ(row->errorLine()->text(), "CHOOSE A FOLDER OUTSIDE YOUR BACKUPS");
    // The failure is told as it appears, where the focus stays; a new try that fails tells it
    // anew.
    EXPECT_EQ(told.take(), QStringList{"CHOOSE A FOLDER OUTSIDE YOUR BACKUPS"});
    QTest::mouseClick(row->saveButton(), Qt::LeftButton, {}, row->saveButton()->rect().center());
    ASSERT_TRUE(waitUntil([&] { return session.saveACopy().copyError().has_value(); }));
    EXPECT_EQ(told.take(), QStringList{"CHOOSE A FOLDER OUTSIDE YOUR BACKUPS"});
}

// Two sizes are tried so that a position fixed for one of them would fail in the other.
TEST(EmptyPreviewTest, ShowsTheNoteOverSelectAFileInTheMiddle)
{
    for (const QSize size : {QSize(300, 600), QSize(200, 240)}) {
        SCOPED_TRACE(size.width());
        EmptyPreview preview;
        preview.resize(size);
        preview.show();
        EXPECT_EQ(preview.note()->text(), "♪");
        EXPECT_EQ(preview.title()->text(), "SELECT A FILE");
        const QRect note = preview.note()->geometry();
        const QRect title = preview.title()->geometry();
        EXPECT_LT(note.bottom(), title.top());
        EXPECT_NEAR(note.center().x(), size.width() / 2.0, 1);
        EXPECT_NEAR(title.center().x(), size.width() / 2.0, 1);
        // The two labels are centred as one block, not separately: the midpoint between the note's
        // top and the title's bottom is compared with half the height. At 300 by 600 it must fall
        // between 298 and 302. The tolerance absorbs integer division and QRect's bottom edge,
        // which is one less than top plus height.
        const int middle = (note.top() + title.bottom()) / 2;
        EXPECT_NEAR(middle, size.height() / 2.0, 2);
    }
}

} // namespace
} // namespace quillo
