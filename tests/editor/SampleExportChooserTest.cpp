/*
 * Checks which folder the export save dialog starts in, how the dialog is set up, and how it turns
 * a typed name into a final path. The fixture points HOME and XDG_CONFIG_HOME into a temporary
 * tree, so the start folder follows what a test creates there. The second test drives a shown
 * dialog through its name field and accept(), once with a free name and once with a taken one.
 */
#include "editor/ui/SampleExportChooser.h"

#include "support/ScopedEnv.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

namespace quillo {
namespace {

using test::waitUntil;

// The dialog offscreen, in a home folder of the test's own.
class SampleExportChooserTest : public testing::Test
{
protected:
    // Must stay the first member: the two initializers below call tree.mkdir(), and members are
    // built in declaration order.
    test::TestTree tree;
    test::ScopedEnv home{"HOME", QFile::encodeName(tree.mkdir(QStringLiteral("home")))};
    // The Desktop folder comes from the home folder alone.
    test::ScopedEnv config{"XDG_CONFIG_HOME",
                           QFile::encodeName(tree.mkdir(QStringLiteral("config")))};
};

TEST_F(SampleExportChooserTest, SavesWavFilesFromTheDesktopOrHome)
{
    const QString homePath = tree.path(QStringLiteral("home"));
    EXPECT_EQ(SampleExportChooser::startFolder(), homePath) << "no Desktop folder";
    const QString desktop = tree.mkdir(QStringLiteral("home/Desktop"));
    EXPECT_EQ(SampleExportChooser::startFolder(), desktop);

    const auto dialog = SampleExportChooser::makeDialog(nullptr, QStringLiteral("Export Slice"),
                                                        QStringLiteral("kick-slice1.wav"));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Export Slice"));
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("WAV (*.wav)")});
    EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("wav"));
    EXPECT_EQ(dialog->directory().absolutePath(), desktop);
    // QFileDialog's own widgets carry this object name; a native platform dialog would have no
    // such child to find.
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), QStringLiteral("kick-slice1.wav"));
}

TEST_F(SampleExportChooserTest, TheDialogAddsTheSuffixAndAsksAboutTheFinalName)
{
    const QString desktop = tree.mkdir(QStringLiteral("home/Desktop"));
    {
        const auto dialog = SampleExportChooser::makeDialog(nullptr, QStringLiteral("Export"),
                                                            QStringLiteral("x.wav"));
        dialog->show();
        dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))
            ->setText(QStringLiteral("take"));
        // QFileDialog::accept() is protected, so the call goes through the public virtual of
        // QDialog and still reaches the override.
        static_cast<QDialog *>(dialog.get())->accept();
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        EXPECT_EQ(dialog->selectedFiles(), QStringList{desktop + QStringLiteral("/take.wav")});
    }

    // "take" names an existing take.wav: the dialog asks, and a "No" keeps it open.
    tree.writeFile(QStringLiteral("home/Desktop/take.wav"), "keep");
    const auto dialog =
        SampleExportChooser::makeDialog(nullptr, QStringLiteral("Export"), QStringLiteral("x.wav"));
    dialog->show();
    dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("take"));
    QString question;
    // Queued before accept(), which blocks in the message box's nested event loop; the timer fires
    // inside that loop and presses the button. If another widget is active, question stays empty
    // and the check below fails.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        question = box->text();
        box->button(QMessageBox::No)->click();
    });
    static_cast<QDialog *>(dialog.get())->accept();
    // The question has to name the completed file, not the "take" that was typed.
    EXPECT_TRUE(question.contains(QStringLiteral("take.wav"))) << question.toStdString();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(tree.read(QStringLiteral("home/Desktop/take.wav")), QByteArray("keep"));
}

} // namespace
} // namespace quillo
