/*
 * Checks how rsync's output lines become FileDiff records, and what else is read from that output.
 * Most cases sit in a table that parses each line alone, once without and once with directories.
 * Further tests cover a whole list of lines with its order and ids, the refusal of unsupported
 * versions, the text form of the kinds, the paths rsync kept because they were newer, and the
 * count of transferred files. Lines that fit no known form are expected to be dropped without an
 * error.
 */
#include "core/RsyncDiffParser.h"

#include <QSet>

#include <gtest/gtest.h>

namespace quillo {

namespace {

using Kind = FileDiff::Kind;

// Holds what a row can know beforehand. The id differs from record to record, so it is left out
// and records are compared by kind and path.
struct Expected {
    Kind kind;
    const char *path;
};

// One line parsed alone, as (kind, path) or nothing.
std::optional<std::pair<Kind, QString>> parseOne(const QString &line, bool includeDirectories)
{
    const QList<FileDiff> diffs = RsyncDiffParser::parse({line}, includeDirectories);
    if (diffs.isEmpty())
        return std::nullopt;
    // One line gives one record at most; a second one would otherwise go unnoticed, since just the
    // front is returned.
    EXPECT_EQ(diffs.size(), 1);
    return std::pair(diffs.front().kind, diffs.front().path);
}

// Turns a row's expectation into the type parseOne returns, decoding the path as UTF-8, so that
// the two can be compared directly.
std::optional<std::pair<Kind, QString>> expected(const std::optional<Expected> &e)
{
    if (!e)
        return std::nullopt;
    return std::pair(e->kind, QString::fromUtf8(e->path));
}

} // namespace

TEST(RsyncDiffParserTest, ReadsItemizeAndDeletionLines)
{
    const std::nullopt_t none = std::nullopt;
    // The flag column may be 9, 11 or 12 characters wide, and a TAB or a space ends it. A
    // combining mark after a space or a flag joins that character, so the line no longer fits;
    // after a TAB it belongs to the path. A line with no attribute set reports no change, and an
    // unknown attribute letter rejects the line.
    const struct {
        const char *name;
        QString line;
        // Directories are dropped here. A deletion line has no type letter, so the trailing slash
        // of Old/ is what shows that a directory went.
        std::optional<Expected> withoutDirectories;
        // Asking for directories does not bring in all of them: a line that starts with a dot,
        // such as a directory whose time alone differs, still gives nothing.
        std::optional<Expected> withDirectories;
    } cases[] = {
        {"new file", ">f+++++++++\tSongs/a.m8s", Expected{Kind::added, "Songs/a.m8s"},
         Expected{Kind::added, "Songs/a.m8s"}},
        {"size and time", ">f.st......\tSamples/kick.wav",
         Expected{Kind::modified, "Samples/kick.wav"},
         Expected{Kind::modified, "Samples/kick.wav"}},
        {"time only", ">f..t......\tSongs/b.m8s", Expected{Kind::modified, "Songs/b.m8s"},
         Expected{Kind::modified, "Songs/b.m8s"}},
        {"checksum", ">fcst......\tSongs/c.m8s", Expected{Kind::modified, "Songs/c.m8s"},
         Expected{Kind::modified, "Songs/c.m8s"}},
        {"hard link", "hf+++++++++\tSongs/h.m8s", Expected{Kind::added, "Songs/h.m8s"},
         Expected{Kind::added, "Songs/h.m8s"}},
        {"symlink", "cL+++++++++\tlink", Expected{Kind::added, "link"},
         Expected{Kind::added, "link"}},
        {"directory time", ".d..t......\tSongs/", none, none},
        {"new directory", "cd+++++++++\tNew/", none, Expected{Kind::added, "New/"}},
        {"changed directory", ">d..t......\tSongs/", none, Expected{Kind::modified, "Songs/"}},
        {"unchanged item", ">f.........\tSongs/a.m8s", none, none},
        {"space in attributes", ">f         \tSongs/a.m8s", none, none},
        {"width 12", ">f++++++++++\tNew/x.wav", Expected{Kind::added, "New/x.wav"},
         Expected{Kind::added, "New/x.wav"}},
        {"width 9, space", ">f+++++++ Songs/old.m8s", Expected{Kind::added, "Songs/old.m8s"},
         Expected{Kind::added, "Songs/old.m8s"}},
        {"path with spaces", ">f+++++++++\tSongs/my song .m8s",
         Expected{Kind::added, "Songs/my song .m8s"}, Expected{Kind::added, "Songs/my song .m8s"}},
        {"UTF-8 path", QString::fromUtf8(">f.st......\tSamples/caf\u00e9 \u00e9.wav"),
         Expected{Kind::modified, "Samples/caf\u00e9 \u00e9.wav"},
         Expected{Kind::modified, "Samples/caf\u00e9 \u00e9.wav"}},
        {"decomposed path", QString::fromUtf8(">f+++++++++\te\u0301.wav"),
         Expected{Kind::added, "e\u0301.wav"}, Expected{Kind::added, "e\u0301.wav"}},
        {"Latin-1 and decomposed path", QString::fromUtf8(">f+++++++++\tcaf\u00e9 e\u0301.wav"),
         Expected{Kind::added, "caf\u00e9 e\u0301.wav"},
         Expected{Kind::added, "caf\u00e9 e\u0301.wav"}},
        {"mark on the separator space", QString::fromUtf8(">f+++++++ \u0301x.wav"), none, none},
        {"mark on a flag", QString::fromUtf8(">f+\u0301++++++++\tx.wav"), none, none},
        {"mark after the TAB", QString::fromUtf8(">f+++++++++\t\u0301x.wav"),
         Expected{Kind::added, "\u0301x.wav"}, Expected{Kind::added, "\u0301x.wav"}},
        {"CR in the flags", ">f+++++++\r+\tx.wav", none, none},
        {"deleted, mark on the padding", QString::fromUtf8("*deleting \u0301 Old/x.m8s"), none,
         none},
        {"deleted, decomposed before the TAB", QString::fromUtf8("*deleting e\u0301\tOld/x.m8s"),
         Expected{Kind::deleted, "Old/x.m8s"}, Expected{Kind::deleted, "Old/x.m8s"}},
        {"unknown attribute", ">f.sz......\tSongs/a.m8s", none, none},
        {"empty path", ">f+++++++++\t", none, none},
        {"ten characters", ">f++++++++", none, none},
        {"message", "sending incremental file list", none, none},
        {"statistics", "Number of files: 12 (reg: 9, dir: 3)", none, none},
        {"deleted, TAB", "*deleting  \tOld/x.m8s", Expected{Kind::deleted, "Old/x.m8s"},
         Expected{Kind::deleted, "Old/x.m8s"}},
        {"deleted, padded", "*deleting   Old/x.m8s", Expected{Kind::deleted, "Old/x.m8s"},
         Expected{Kind::deleted, "Old/x.m8s"}},
        {"deleted, width 12", "*deleting    Old/ x.m8s", Expected{Kind::deleted, "Old/ x.m8s"},
         Expected{Kind::deleted, "Old/ x.m8s"}},
        {"deleted, one space", "*deleting Old/x.m8s", Expected{Kind::deleted, "Old/x.m8s"},
         Expected{Kind::deleted, "Old/x.m8s"}},
        {"deleted directory", "*deleting  \tOld/", none, Expected{Kind::deleted, "Old/"}},
        {"deleted, nothing after TAB", "*deleting  \t", none, none},
        {"deleting, no separator", "*deletingOld/x.m8s", none, none},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseOne(c.line, false), expected(c.withoutDirectories));
        EXPECT_EQ(parseOne(c.line, true), expected(c.withDirectories));
    }
}

TEST(RsyncDiffParserTest, KeepsLineOrderAndGivesEachRecordItsOwnId)
{
    // The message line gives no record, so five lines make four. The repeated line is deliberate:
    // duplicates are kept, not merged.
    const QStringList lines = {
        QStringLiteral("sending incremental file list"), QStringLiteral("*deleting  \tOld/x.m8s"),
        QStringLiteral(">f+++++++++\tSongs/a.m8s"),      QStringLiteral(">f+++++++++\tSongs/a.m8s"),
        QStringLiteral(">f.st......\tSamples/kick.wav"),
    };
    const QList<FileDiff> diffs = RsyncDiffParser::parse(lines, false);
    // Must stop the test on failure, because the lines below index up to 3.
    ASSERT_EQ(diffs.size(), 4);
    EXPECT_EQ(diffs[0].path, QStringLiteral("Old/x.m8s"));
    EXPECT_EQ(diffs[3].kind, Kind::modified);
    EXPECT_NE(diffs[1], diffs[2]); // same path and kind, different ids
    // A set drops equal ids, so a size of 4 proves that all four differ. The outer parentheses
    // keep the commas from splitting the macro's arguments.
    EXPECT_EQ((QSet<QUuid>{diffs[0].id, diffs[1].id, diffs[2].id, diffs[3].id}.size()), 4);
    // A copy keeps its id, so it equals its source and must also hash the same, or sets and hashes
    // of records would break.
    const FileDiff copy = diffs[1];
    EXPECT_EQ(copy, diffs[1]);
    EXPECT_EQ(qHash(copy), qHash(diffs[1]));
}

TEST(RsyncDiffParserTest, VersionedParseRefusesOnlyUnsupported)
{
    const QStringList lines = {QStringLiteral(">f+++++++++\tSongs/a.m8s")};
    const QString raw = QStringLiteral("rsync  version 4.0.0  protocol version 33");
    try {
        RsyncDiffParser::parse(lines, RsyncVersion::unsupported(raw), false);
        // Reached only when parse did not throw; without it, a missing error would pass unseen.
        ADD_FAILURE() << "no error";
    } catch (const RsyncParseError &e) {
        EXPECT_EQ(e.kind(), RsyncParseError::Kind::unsupportedVersion);
        // The error carries the version text unchanged, double spaces included.
        EXPECT_EQ(e.raw(), raw);
    }
    for (const RsyncVersion &version :
         {RsyncVersion::systemOrOpenrsync(), RsyncVersion::v31(), RsyncVersion::v32v33()}) {
        SCOPED_TRACE(version.description().toStdString());
        EXPECT_EQ(RsyncDiffParser::parse(lines, version, false).size(), 1);
    }
}

TEST(RsyncDiffParserTest, KindRawValues)
{
    EXPECT_EQ(FileDiff::allKinds, (std::array{Kind::added, Kind::modified, Kind::deleted}));
    for (Kind kind : FileDiff::allKinds)
        EXPECT_EQ(FileDiff::kindFromRawValue(FileDiff::rawValue(kind)), kind);
    // The round trip above would pass with any spelling, so one text is pinned here. The lookup is
    // case-sensitive: "Added" finds nothing.
    EXPECT_EQ(FileDiff::rawValue(Kind::modified), QStringLiteral("modified"));
    EXPECT_EQ(FileDiff::kindFromRawValue(QStringLiteral("Added")), std::nullopt);
}

TEST(RsyncDiffParserTest, RelevantLinesAreThePathsKeptAsNewer)
{
    // These are the lines rsync prints for files that -u left alone. A line counts when it ends in
    // " is newer" with a path before it, so the bare suffix and the .wav name drop out. Messages
    // starting with "rsync:", itemized lines and deletions are refused even with that ending,
    // which leaves three of the eight.
    const QStringList lines = {
        QStringLiteral("Songs/a.m8s is newer"),
        QStringLiteral(" is newer"),
        QStringLiteral("rsync: Songs/b.m8s is newer"),
        QStringLiteral(">f..t......\tSongs/c is newer"),
        QStringLiteral("*deleting  \tSongs/d is newer"),
        QStringLiteral("Samples/my kick is newer.wav"),
        QString::fromUtf8("Samples/caf\u00e9 \u00e9.wav is newer"),
        QStringLiteral("x is newer"),
    };
    EXPECT_EQ(
        RsyncDiffParser::relevantLines(lines),
        (QStringList{QStringLiteral("Songs/a.m8s"),
                     QString::fromUtf8("Samples/caf\u00e9 \u00e9.wav"), QStringLiteral("x")}));
}

TEST(RsyncDiffParserTest, RegularFilesTransferred)
{
    const QString prefix = QStringLiteral("Number of regular files transferred: ");
    const struct {
        const char *name;
        QStringList lines;
        // Empty means no usable count, which is not the same as zero files. Commas are thousands
        // separators, so "1,234" reads as 1234, and of several matching lines the last one wins, 5
        // and not 3. A number beyond 64 bits or one in other than ASCII digits gives nothing.
        std::optional<qint64> expected;
    } cases[] = {
        {"plain", {prefix + u'7'}, 7},
        {"thousands",
         {QStringLiteral("Number of files: 1,300"), prefix + QStringLiteral("1,234")},
         1234},
        {"last line counts", {prefix + u'3', QStringLiteral("x"), prefix + u'5'}, 5},
        {"nothing after the prefix", {prefix}, std::nullopt},
        {"no statistics", {QStringLiteral("Number of files: 3")}, std::nullopt},
        {"too large", {prefix + QStringLiteral("99,999,999,999,999,999,999")}, std::nullopt},
        {"other numerals", {prefix + QString::fromUtf8("\u0661\u0662")}, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RsyncDiffParser::regularFilesTransferred(c.lines), c.expected);
    }
}

} // namespace quillo
