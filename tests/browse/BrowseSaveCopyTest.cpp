/*
 * Saves copies of browsed files through the model's saveACopy() part and checks where a copy may
 * land, which error text follows and what is reported when nothing can show the file. The fixture
 * puts one card version on disk and installs a chooser that answers from a field, so save() sets
 * the answer, starts the copy and waits until it ends. Error and last copy live in the model and
 * carry over from one save to the next, so the order of the cases matters.
 */
#include "backup/BackupVersionsInUse.h"
#include "support/NoFileManager.h"

#include <QDir>
#include <QFile>

#include "BrowseSidebarFixture.h"

#include <iostream>

namespace quillo {
namespace {

class BrowseSaveCopyTest : public BrowseSidebarFixture
{
protected:
    QStringList asked;
    // The chooser's next answer, where no value means the dialog was cancelled. It is read when
    // the chooser runs, so it has to be set before saveCopy().
    std::optional<QString> chosen;

    void SetUp() override
    {
        cardVersion(QStringLiteral("M8_A"), QStringLiteral("backup-2024-01-01-100000"));
        tree.writeFile(QStringLiteral("Backups/M8_A/backup-2024-01-01-100000/Samples/kick.wav"),
                       "RIFF kick");
        tree.mkdir(QStringLiteral("Out"));
        // A link that lies outside the backups but leads into them. Out/Linked/kick.wav passes a
        // comparison of path text, so refusing it takes following the link.
        tree.symlink(tree.path(QStringLiteral("Backups/M8_A")), QStringLiteral("Out/Linked"));
        load();
        model.saveACopy().setSaveChooser([this](const QString &name) {
            asked.append(name);
            return chosen;
        });
    }

    static FileNode file(const QString &path)
    {
        FileNode node;
        node.url = path;
        node.name = QFileInfo(path).fileName();
        return node;
    }

    // A timeout here ends only this helper: the failure is recorded and the calling test goes on.
    void save(const FileNode &node, std::optional<QString> destination)
    {
        chosen = std::move(destination);
        model.saveACopy().saveCopy(node);
        ASSERT_TRUE(test::waitUntil([&] { return !model.saveACopy().isSavingCopy(); }));
    }
};

TEST_F(BrowseSaveCopyTest, ACopyGoesOnlyOutsideTheBackups)
{
    const FileNode kick =
        file(tree.path(QStringLiteral("Backups/M8_A/backup-2024-01-01-100000/Samples/kick.wav")));
    const FileNode own = file(tree.writeFile(QStringLiteral("Out/own.wav"), "RIFF own"));
    const QString inside = QStringLiteral("CHOOSE A FOLDER OUTSIDE YOUR BACKUPS");
    struct Case {
        FileNode node;
        std::optional<QString> destination;
        std::optional<QString> error;
        QString written; // "" when nothing is
    };
    // No case before the last two writes anything, which is why lastCopyURL() can be expected
    // empty for them. The last one replaces the Out/kick.wav of the case before it, so the content
    // goes from RIFF kick to RIFF own.
    const QList<Case> cases{
        {kick, tree.path(QStringLiteral("Backups/kick.wav")), inside, {}},
        {kick, tree.path(QStringLiteral("Backups/M8_A/New/kick.wav")), inside, {}},
        {kick, tree.path(QStringLiteral("Out/Linked/kick.wav")), inside, {}},
        {own, own.url, QStringLiteral("Copy failed: Refusing to overwrite the export source."), {}},
        // The system's refusal names the folder chosen, never the hidden temporary file.
        {kick,
         own.url + QStringLiteral("/kick.wav"),
         QStringLiteral("Copy failed: %1 is not a folder.").arg(QDir::toNativeSeparators(own.url)),
         {}},
        {kick, std::nullopt, std::nullopt, {}},
        {kick, tree.path(QStringLiteral("Out/kick.wav")), std::nullopt,
         QStringLiteral("RIFF kick")},
        {own, tree.path(QStringLiteral("Out/kick.wav")), std::nullopt, QStringLiteral("RIFF own")},
    };
    for (const Case &c : cases) {
        const QString where = c.destination.value_or(QStringLiteral("cancel"));
        save(c.node, c.destination);
        // The cancelled case follows a failed one, so its missing error also shows that the old
        // message was cleared.
        EXPECT_EQ(model.saveACopy().copyError(), c.error) << where.toStdString();
        if (c.written.isEmpty()) {
            EXPECT_FALSE(model.saveACopy().lastCopyURL()) << where.toStdString();
            continue;
        }
        EXPECT_EQ(model.saveACopy().lastCopyURL(), c.destination);
        EXPECT_EQ(tree.read(QStringLiteral("Out/kick.wav")), c.written.toUtf8());
    }
    EXPECT_FALSE(tree.exists(QStringLiteral("Backups/kick.wav")));
    // A refused save must not create the folder it would have needed.
    EXPECT_FALSE(tree.exists(QStringLiteral("Backups/M8_A/New")));
    EXPECT_TRUE(BackupVersionsInUse::shared().snapshot().isEmpty());

    // A folder asks nothing.
    asked.clear();
    FileNode folder = file(tree.path(QStringLiteral("Out")));
    folder.isDirectory = true;
    model.saveACopy().saveCopy(folder);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_FALSE(model.saveACopy().isSavingCopy());
}

// With no file manager on the session bus and no program on PATH to open a folder with, showing
// the copy or a backup's file says so, naming it; a failed reveal is never silent.
TEST_F(BrowseSaveCopyTest, ARevealNothingCouldOpenSaysSo)
{
    // Kept alive to the end of the test, since both reveals below depend on it.
    const test::NoFileManager none;
    if (!none.available()) {
        std::cout << "No message bus for the test: " << none.whyNot().toStdString() << '\n';
        GTEST_SKIP() << none.whyNot().toStdString();
    }

    const QString copy = tree.path(QStringLiteral("Out/kick.wav"));
    const QString kick =
        tree.path(QStringLiteral("Backups/M8_A/backup-2024-01-01-100000/Samples/kick.wav"));
    save(file(kick), copy);
    ASSERT_EQ(model.saveACopy().lastCopyURL(), copy);
    model.saveACopy().revealLastCopy();
    ASSERT_TRUE(test::waitUntil([&] { return model.saveACopy().copyError().has_value(); }));
    EXPECT_EQ(*model.saveACopy().copyError(), "No file manager could open " + copy + ".");
    EXPECT_EQ(model.saveACopy().lastCopyURL(), copy) << "the copy is still there to show";

    model.audition().revealInFinder(kick);
    // A backup's file reports through the toast of the sets, not through copyError() as the saved
    // copy does.
    ASSERT_TRUE(test::waitUntil([&] { return model.sets().setToast().has_value(); }));
    EXPECT_EQ(*model.sets().setToast(), "No file manager could open " + kick + ".");
}

} // namespace
} // namespace quillo
