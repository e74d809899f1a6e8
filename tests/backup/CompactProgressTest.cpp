/*
 * Checks the compact progress display by value alone, with no window: two text formatters against
 * tables of input and expected text, the list of subjects built from running backups and a
 * restore, and the state that remembers the shown subject and a saved frame. The state takes its
 * subject from such a list, so both rest on subject equality.
 */
#include "backup/CompactProgressInfo.h"
#include "backup/CompactProgressState.h"
#include "backup/CompactProgressSubject.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quillo {
namespace {

using Subject = CompactProgressSubject;

TEST(CompactProgressTest, FilesLeftTextUsesUsGroupingWhateverTheLocale)
{
    const QLocale before;
    // German groups digits with dots, so 1234 would come out as 1.234 if the formatter followed
    // the default locale. The default is process-wide and must be put back for later tests.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const struct {
        qint64 count;
        const char *text;
    } cases[] = {
        {1, "1 FILE LEFT"},         {0, "0 FILES LEFT"},          {2, "2 FILES LEFT"},
        {1234, "1,234 FILES LEFT"}, {12345, "12,345 FILES LEFT"}, {1234567, "1,234,567 FILES LEFT"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CompactProgressInfo::filesLeftText(c.count), c.text) << c.count;
    QLocale::setDefault(before);
}

TEST(CompactProgressTest, ElapsedTextCutsToWholeSecondsAndAddsHoursFromAnHour)
{
    // Fractions are dropped, never rounded up: 3725.5 is one hour, 2 minutes and 5.5 seconds, so
    // 1:02:05. Negative and NaN input both give 0:00.
    const struct {
        double seconds;
        const char *text;
    } cases[] = {
        {-5, "0:00"},
        {0, "0:00"},
        {59.9, "0:59"},
        {61, "1:01"},
        {3599, "59:59"},
        {3600, "1:00:00"},
        {3725.5, "1:02:05"},
        {36000 + 59, "10:00:59"},
        {std::numeric_limits<double>::quiet_NaN(), "0:00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(compactElapsedText(c.seconds), c.text) << c.seconds;
}

TEST(CompactProgressTest, ActiveSubjectsListBackupsInOrderThenTheRestore)
{
    const QList<Subject> subjects = Subject::activeSubjects(
        {{"AAAA-1111", "LIVE SET"}, {"BBBB-2222", "M8 B"}}, QString("SD card"));
    EXPECT_EQ(subjects,
              (QList<Subject>{Subject::backup("AAAA-1111", "LIVE SET"),
                              Subject::backup("BBBB-2222", "M8 B"), Subject::restore("SD card")}));
    EXPECT_TRUE(Subject::activeSubjects({}, std::nullopt).isEmpty());

    // Kind and strings decide equality.
    EXPECT_NE(Subject::backup("", "M8"), Subject::restore("M8"));
    EXPECT_NE(Subject::backup("AAAA", "M8"), Subject::backup("AAAA", "M8 renamed"));
    // Equal subjects must hash alike, or hash containers would miss them.
    EXPECT_EQ(qHash(Subject::backup("AAAA", "M8")), qHash(Subject::backup("AAAA", "M8")));
}

TEST(CompactProgressTest, StateEntersOnceWithTheFirstSubject)
{
    CompactProgressState state;
    const QRect frame(10, 20, 960, 600);
    // An empty list is refused and leaves the state at its default, so the frame isn't stored
    // either.
    EXPECT_FALSE(state.enter({}, frame));
    EXPECT_EQ(state, CompactProgressState());

    const QList<Subject> subjects{Subject::backup("A", "one"), Subject::restore("two")};
    EXPECT_TRUE(state.enter(subjects, frame));
    EXPECT_EQ(state.shown, subjects.first());
    EXPECT_EQ(state.savedFrame, frame);

    // Already shown: nothing changes, not even the frame.
    EXPECT_FALSE(state.enter({Subject::restore("two")}, QRect(0, 0, 420, 110)));
    EXPECT_EQ(state.shown, subjects.first());
    EXPECT_EQ(state.savedFrame, frame);
}

} // namespace
} // namespace quillo
