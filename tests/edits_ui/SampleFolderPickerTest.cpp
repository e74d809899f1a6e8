/*
 * Drives a shown SampleFolderPicker through its dropdown, name field and buttons, and compares
 * what it reports through folderChanged with the folder it holds. The tests build a ShownPicker,
 * whose spy collects the writes, and follow the folder along three paths: matched to an offered
 * entry, picked from the dropdown, or joined from the held folder and a typed name. Opening the
 * name row is a state of its own that leaves the folder alone until a name is added.
 */
#include "edits/ui/staging/SampleFolderPicker.h"

#include "design/components/LineText.h"
#include "design/components/M8Dropdown.h"
#include "design/components/M8FieldFrame.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8TextField.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace quillo {
namespace {

const QString kSamples = QStringLiteral("/Samples");
const QString kDrums = QStringLiteral("/Samples/Drums");

// A shown picker and what it wrote.
struct ShownPicker {
    // The spy is connected ahead of show(), so a correction written while showing is recorded;
    // connected later it would miss the writes that the matching tests count.
    explicit ShownPicker(const QStringList &folders, const QString &folder)
        : picker(folders, folder), written(&picker, &SampleFolderPicker::folderChanged)
    {
        picker.resize(400, 120);
        picker.show();
    }

    // Takes the user's way: opens the name row through the reserved value, types into the inner
    // line edit and clicks add. An empty name types nothing, so the click submits an empty field.
    void addName(const QString &name)
    {
        picker.choose(SampleFolderPicker::kNewFolderValue);
        QLineEdit *input = picker.nameField()->field()->input();
        input->clear();
        QTest::keyClicks(input, name);
        QTest::mouseClick(picker.addButton(), Qt::LeftButton);
    }

    QString lastWritten() const
    {
        return written.isEmpty() ? QString() : written.last().at(0).toString();
    }

    // Has to stand above the spy: members are built in this order, and the spy connects to a
    // finished picker.
    SampleFolderPicker picker;
    QSignalSpy written;
};

TEST(SampleFolderPickerTest, OffersTheFoldersAndNewFolderLast)
{
    ShownPicker none({}, kSamples);
    ASSERT_EQ(none.picker.dropdown()->options().size(), 1);
    EXPECT_EQ(none.picker.dropdown()->options().at(0).label, QStringLiteral("NEW FOLDER…"));
    // The value opens with a NUL character, which a file path cannot contain, so it does not
    // collide with an offered folder.
    EXPECT_EQ(none.picker.dropdown()->options().at(0).value.toString(),
              QStringLiteral(u"\u0000new"));
    EXPECT_EQ(none.picker.dropdown()->accessibilityLabel(), QStringLiteral("Folder"));

    ShownPicker two({kSamples, kDrums}, kDrums);
    const M8MenuOptions &options = two.picker.dropdown()->options();
    ASSERT_EQ(options.size(), 3);
    EXPECT_EQ(options.at(0).label, kSamples);
    EXPECT_EQ(options.at(1).value.toString(), kDrums);
    EXPECT_EQ(two.picker.dropdown()->selectedLabel(), kDrums);
    EXPECT_TRUE(two.written.isEmpty());
}

// Matching disregards case, the direction of slashes, a missing leading slash and a trailing one:
// samples\Drums finds /Samples/Drums, and the entry's spelling is written once. Among entries that
// differ in case alone the first in the list wins, so /samples/kicks becomes /Samples/KICKS and
// not /Samples/Kicks.
TEST(SampleFolderPickerTest, ShowingWritesTheSpellingOfTheMatchingFolderOnly)
{
    struct Case {
        const char *name;
        QStringList folders;
        QString folder;
        QString shown;                  // the dropdown's label
        std::optional<QString> written; // what showing writes
    };
    const QList<Case> cases{
        {"backslash and no leading slash", {kSamples, kDrums}, "samples\\Drums", kDrums, kDrums},
        {"trailing slash and case", {kSamples, kDrums}, "/SAMPLES/drums/", kDrums, kDrums},
        {"first of two case twins",
         {kSamples, "/Samples/KICKS", "/Samples/Kicks"},
         "/samples/kicks",
         "/Samples/KICKS",
         "/Samples/KICKS"},
        {"already the entry", {kSamples, kDrums}, kDrums, kDrums, std::nullopt},
        {"no entry: left alone", {kSamples}, "/Samples/New", QString(), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ShownPicker shown(c.folders, c.folder);
        EXPECT_EQ(shown.picker.dropdown()->selectedLabel(), c.shown);
        if (c.written) {
            ASSERT_EQ(shown.written.size(), 1);
            EXPECT_EQ(shown.lastWritten(), *c.written);
        } else {
            EXPECT_TRUE(shown.written.isEmpty());
            EXPECT_EQ(shown.picker.folder(), c.folder);
        }
    }
}

TEST(SampleFolderPickerTest, NewOffersAreMatchedAgainstTheFolder)
{
    // The folder has no entry yet, so its spelling is kept and nothing is written. Offering
    // /Samples/Drums afterwards runs the match again and corrects the case with a single signal.
    ShownPicker shown({kSamples}, "/samples/drums");
    EXPECT_TRUE(shown.written.isEmpty());
    shown.picker.setFolders({kSamples, kDrums});
    ASSERT_EQ(shown.written.size(), 1);
    EXPECT_EQ(shown.lastWritten(), kDrums);
    EXPECT_EQ(shown.picker.dropdown()->selectedLabel(), kDrums);
}

TEST(SampleFolderPickerTest, PickingAFolderWritesItsText)
{
    ShownPicker shown({kSamples, kDrums}, kSamples);
    Q_EMIT shown.picker.dropdown()->selectionPicked(kDrums);
    ASSERT_EQ(shown.written.size(), 1);
    EXPECT_EQ(shown.lastWritten(), kDrums);
    EXPECT_EQ(shown.picker.folder(), kDrums);
}

TEST(SampleFolderPickerTest, NewFolderRowNamesAFolderInsideTheChosenOne)
{
    ShownPicker shown({kSamples, kDrums}, kDrums);
    shown.picker.choose(SampleFolderPicker::kNewFolderValue);
    EXPECT_TRUE(shown.picker.isAddingNew());
    EXPECT_TRUE(shown.picker.nameField()->isVisible());
    EXPECT_EQ(shown.picker.nameField()->prompt(), QStringLiteral("Kicks"));
    // The dropdown shows "NEW FOLDER…" while the folder itself is unchanged.
    EXPECT_EQ(shown.picker.dropdown()->selectedLabel(), SampleFolderPicker::kNewFolderLabel);
    EXPECT_EQ(shown.picker.folder(), kDrums);
    EXPECT_TRUE(shown.written.isEmpty());

    // Return submits nothing.
    QLineEdit *input = shown.picker.nameField()->field()->input();
    QTest::keyClicks(input, QStringLiteral("Kicks"));
    QTest::keyClick(input, Qt::Key_Return);
    EXPECT_TRUE(shown.written.isEmpty());

    QTest::mouseClick(shown.picker.addButton(), Qt::LeftButton);
    ASSERT_EQ(shown.written.size(), 1);
    EXPECT_EQ(shown.lastWritten(), QStringLiteral("/Samples/Drums/Kicks"));
    EXPECT_FALSE(shown.picker.isAddingNew());
    EXPECT_FALSE(shown.picker.nameField()->isVisible());
    // A folder not offered stays chosen, with no option shown as selected.
    EXPECT_EQ(shown.picker.dropdown()->selectedLabel(), QString());
}

// A name is taken literally, without trimming, and refused when it is empty, a dot or two, holds
// either slash or exceeds 255 characters. The folder is put in order before the join: /Samples/
// loses its last slash, and samples\Drums becomes /samples/Drums, keeping its case as no entry is
// offered to correct it.
TEST(SampleFolderPickerTest, AddTakesTheNameAsTypedOrRefusesIt)
{
    struct Case {
        const char *name;
        QString folder;
        QString typed;
        std::optional<QString> written; // absent: refused
    };
    const QList<Case> cases{
        {"empty", kSamples, "", std::nullopt},
        {"dot", kSamples, ".", std::nullopt},
        {"dot dot", kSamples, "..", std::nullopt},
        {"slash", kSamples, "a/b", std::nullopt},
        {"backslash", kSamples, "a\\b", std::nullopt},
        {"longer than a card name", kSamples, QString(256, u'k'), std::nullopt},
        {"longest card name", kSamples, QString(255, u'k'), "/Samples/" + QString(255, u'k')},
        {"spaces only are kept", kSamples, "   ", "/Samples/   "},
        {"trailing slash of the folder", "/Samples/", "Kicks", "/Samples/Kicks"},
        {"folder in another form", "samples\\Drums", "808", "/samples/Drums/808"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // With no folders offered, showing corrects nothing, so the one write counted below comes
        // from the add button.
        ShownPicker shown({}, c.folder);
        shown.addName(c.typed);
        if (c.written) {
            ASSERT_EQ(shown.written.size(), 1);
            EXPECT_EQ(shown.lastWritten(), *c.written);
            EXPECT_FALSE(shown.picker.problem());
        } else {
            EXPECT_TRUE(shown.written.isEmpty());
            EXPECT_TRUE(shown.picker.isAddingNew());
            EXPECT_EQ(shown.picker.problem(), SampleFolderPicker::kRefusal);
            EXPECT_TRUE(shown.picker.problemLine()->isVisible());
            EXPECT_EQ(shown.picker.problemLine()->text(),
                      QStringLiteral("THAT IS NOT A FOLDER NAME"));
        }
    }
}

TEST(SampleFolderPickerTest, CancelHidesTheRowAndNewFolderStartsItAfresh)
{
    ShownPicker shown({kSamples}, kSamples);
    shown.addName(QStringLiteral(".."));
    ASSERT_TRUE(shown.picker.problem());

    // Cancel puts the dropdown back on the held folder but leaves the text and the problem in the
    // hidden row; they are cleared on the next opening. A problem that is set therefore does not
    // mean that the row is open.
    QTest::mouseClick(shown.picker.cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(shown.picker.isAddingNew());
    EXPECT_FALSE(shown.picker.nameField()->isVisible());
    EXPECT_EQ(shown.picker.nameField()->text(), QStringLiteral(".."));
    EXPECT_TRUE(shown.picker.problem());
    EXPECT_EQ(shown.picker.dropdown()->selectedLabel(), kSamples);

    shown.picker.choose(SampleFolderPicker::kNewFolderValue);
    EXPECT_EQ(shown.picker.nameField()->text(), QString());
    EXPECT_FALSE(shown.picker.problem());
    EXPECT_FALSE(shown.picker.problemLine()->isVisible());

    // Picking a folder leaves the row too.
    shown.picker.choose(kSamples);
    EXPECT_FALSE(shown.picker.isAddingNew());
    // Choosing the folder already held still writes it. The refused name and the cancel wrote
    // nothing, so the count is one.
    ASSERT_EQ(shown.written.size(), 1);
    EXPECT_EQ(shown.lastWritten(), kSamples);
}

} // namespace
} // namespace quillo
