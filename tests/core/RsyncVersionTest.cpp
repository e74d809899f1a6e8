/*
 * Checks how the output of "rsync --version" is turned into a version class, a short program
 * description and error texts. Sample outputs go straight into the parsing functions; small shell
 * scripts and the installed rsync exercise the paths that start a program. Classifying text does
 * not fail: output that is not understood becomes the unsupported kind. Starting a program can
 * fail, and then detect throws while the optional-returning functions give nullopt. The last test
 * also checks that a successful answer is reused until the program file changes.
 */
#include "core/RsyncVersion.h"

#include "core/RsyncBinaryInfo.h"
#include "core/RsyncChoice.h"
#include "core/RsyncLocations.h"
#include "support/TestTree.h"

#include <QFile>

#include <gtest/gtest.h>

#include <stop_token>

namespace quillo {

namespace {

// What real rsync programs print for "--version" (trimmed after the parts we read).
const QString kRsync269 =
    QStringLiteral("rsync  version 2.6.9  protocol version 29\n"
                   "Copyright (C) 1996-2006 by Andrew Tridgell, Wayne Davison, and others.\n"
                   "<http://rsync.samba.org/>\n"
                   "Capabilities: 64-bit files, socketpairs, hard links, symlinks, batchfiles,\n"
                   "              inplace, IPv6, 64-bit system inums, 64-bit internal inums\n");
// The first line names only a protocol; the version stands on the second, so a parser must not
// stop after line one.
const QString kOpenrsync = QStringLiteral("openrsync: protocol version 29\n"
                                          "rsync version 2.6.9 compatible\n");
// Right major version but too old a minor one: it must be classed as unsupported.
const QString kRsync309 =
    QStringLiteral("rsync  version 3.0.9  protocol version 30\n"
                   "Copyright (C) 1996-2011 by Andrew Tridgell, Wayne Davison, and others.\n"
                   "Web site: http://rsync.samba.org/\n"
                   "Capabilities:\n"
                   "    64-bit files, 64-bit inums, 64-bit timestamps, 64-bit long ints,\n"
                   "    socketpairs, hardlinks, symlinks, IPv6, batchfiles, inplace,\n"
                   "    append, ACLs, xattrs, iconv, symtimes\n");
// Has no checksum list, so the program info made from it has a version but no checksum.
const QString kRsync313 =
    QStringLiteral("rsync  version 3.1.3  protocol version 31\n"
                   "Copyright (C) 1996-2018 by Andrew Tridgell, Wayne Davison, and others.\n"
                   "Web site: http://rsync.samba.org/\n"
                   "Capabilities:\n"
                   "    64-bit files, 64-bit inums, 64-bit timestamps, 64-bit long ints,\n"
                   "    socketpairs, hardlinks, symlinks, IPv6, batchfiles, inplace,\n"
                   "    append, ACLs, xattrs, iconv, symtimes, prealloc\n");
// The checksum list comes after other headings and is followed by another list. The first word
// below its heading, xxh128, is the one the info reports.
const QString kRsync327 =
    QStringLiteral("rsync  version 3.2.7  protocol version 31\n"
                   "Copyright (C) 1996-2022 by Andrew Tridgell, Wayne Davison, and others.\n"
                   "Web site: https://rsync.samba.org/\n"
                   "Capabilities:\n"
                   "    64-bit files, 64-bit inums, 64-bit timestamps, 64-bit long ints,\n"
                   "    socketpairs, symlinks, symtimes, hardlinks, hardlink-specials,\n"
                   "    hardlink-symlinks, IPv6, atimes, batchfiles, inplace, append, ACLs,\n"
                   "    xattrs, optional secluded-args, iconv, prealloc, stop-at, no crtimes\n"
                   "Optimizations:\n"
                   "    SIMD-roll, no asm-roll, openssl-crypto, no asm-MD5\n"
                   "Checksum list:\n"
                   "    xxh128 xxh3 xxh64 (xxhash) md5 md4 sha1 none\n"
                   "Compress list:\n"
                   "    zstd lz4 zlibx zlib none\n");
const QString kRsync330 = QStringLiteral("rsync  version 3.3.0  protocol version 31\n"
                                         "Checksum list:\n"
                                         "    xxh128 xxh3 xxh64 (xxhash) md5 md4 sha1 none\n");
const QString kRsync341 = QStringLiteral("rsync  version 3.4.1  protocol version 32\n"
                                         "Copyright (C) 1996-2025 by Andrew Tridgell, Wayne "
                                         "Davison, and others.\n");
// Further lists and a licence text follow the checksum list. Their words must not be taken for the
// version or the checksum.
const QString kRsync350 =
    QStringLiteral("rsync  version 3.5.0  protocol version 32\n"
                   "Copyright (C) 1996-2026 by Andrew Tridgell, Wayne Davison, and others.\n"
                   "Web site: https://rsync.samba.org/\n"
                   "Capabilities:\n"
                   "    64-bit files, 64-bit inums, 64-bit timestamps, 64-bit long ints,\n"
                   "    socketpairs, symlinks, symtimes, hardlinks, hardlink-specials,\n"
                   "    hardlink-symlinks, IPv6, atimes, batchfiles, inplace, append, ACLs,\n"
                   "    ACL-at, xattrs, optional secluded-args, iconv, prealloc, stop-at,\n"
                   "    no crtimes\n"
                   "Optimizations:\n"
                   "    SIMD-roll, no asm-roll, openssl-crypto, no asm-MD5\n"
                   "Checksum list:\n"
                   "    xxh128 xxh3 xxh64 (xxhash) md5 md4 sha1 none\n"
                   "Compress list:\n"
                   "    zstd lz4 zlibx zlib none\n"
                   "Daemon auth list:\n"
                   "    sha512 sha256 sha1 md5 md4\n"
                   "\n"
                   "rsync comes with ABSOLUTELY NO WARRANTY.  This is free software, and you\n"
                   "are welcome to redistribute it under certain conditions.  See the GNU\n"
                   "General Public Licence for details.\n");
// A higher major version than the supported one. It is refused, not treated as the newest known
// kind.
const QString kRsync400 = QStringLiteral("rsync  version 4.0.0  protocol version 33\n"
                                         "Copyright (C) 1996-2030 by Andrew Tridgell, Wayne "
                                         "Davison, and others.\n"
                                         "Web site: https://rsync.samba.org/\n"
                                         "Capabilities:\n"
                                         "    64-bit files, 64-bit inums, 64-bit timestamps,\n"
                                         "    socketpairs, symlinks, symtimes, hardlinks\n");
// A build from a git checkout prints its version with a leading "v".
const QString kRsyncGitBuild =
    QStringLiteral("rsync  version v3.4.1-12-g0123abcd  protocol version 32\n");

// A small program that prints `output` and exits with `status`.
QString stubProgram(test::TestTree &tree, const QString &name, const QString &output, int status)
{
    // Each output line is placed between single quotes in the script, so `output` must not contain
    // one itself.
    QString script = QStringLiteral("#!/bin/sh\n");
    // Output that ends in a line break yields one more, empty line, because split returns the
    // empty text after it.
    for (const QString &line : output.split(u'\n'))
        script += QStringLiteral("printf '%s\\n' '") + line + QStringLiteral("'\n");
    script += QStringLiteral("exit %1\n").arg(status);
    const QString path = tree.writeFile(name, script.toUtf8());
    // A freshly written file has no execute permission, and without it the program would count as
    // not executable.
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
    return path;
}

} // namespace

TEST(RsyncVersionTest, ClassifiesVersionOutputs)
{
    using Kind = RsyncVersion::Kind;
    // Major version 3 is split by its minor number: 0 is unsupported, 1 is v31, 2 and above is
    // v32v33. The minor must be compared as a number, since 12 sorts before 2 as text. One that
    // does not fit a 64-bit integer must end as unsupported instead of wrapping round to some
    // valid value.
    const struct {
        const char *name;
        QString output;
        Kind expected;
    } cases[] = {
        {"2.6.9", kRsync269, Kind::systemOrOpenrsync},
        {"openrsync", kOpenrsync, Kind::systemOrOpenrsync},
        {"3.0.9", kRsync309, Kind::unsupported},
        {"3.1.3", kRsync313, Kind::v31},
        {"3.2.7", kRsync327, Kind::v32v33},
        {"3.3.0", kRsync330, Kind::v32v33},
        {"3.4.1", kRsync341, Kind::v32v33},
        {"3.5.0", kRsync350, Kind::v32v33},
        {"3.12.0", QStringLiteral("rsync  version 3.12.0  protocol version 33\n"), Kind::v32v33},
        {"git build", kRsyncGitBuild, Kind::v32v33},
        {"4.0.0", kRsync400, Kind::unsupported},
        {"1.7.4", QStringLiteral("rsync version 1.7.4 protocol version 17\n"), Kind::unsupported},
        {"minor too large", QStringLiteral("rsync version 3.99999999999999999999\n"),
         Kind::unsupported},
        {"no version line", QStringLiteral("usage: rsync [OPTION]... SRC DEST\n"),
         Kind::unsupported},
        {"empty", QString(), Kind::unsupported},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const RsyncVersion version = RsyncVersion::fromVersionOutput(c.output);
        EXPECT_EQ(version.kind(), c.expected);
        EXPECT_EQ(version.isModern(), c.expected == Kind::v31 || c.expected == Kind::v32v33);
        // The text is kept only for unsupported versions, cut to 200 characters. The known kinds
        // drop it, which lets versions such as 3.2.7 and 3.4.1 compare equal.
        if (c.expected == Kind::unsupported)
            EXPECT_EQ(version.raw(), c.output.left(200));
        else
            EXPECT_TRUE(version.raw().isEmpty());
    }
}

TEST(RsyncVersionTest, DescriptionAndEquality)
{
    EXPECT_EQ(RsyncVersion::v31().description(), QStringLiteral("v31"));
    EXPECT_EQ(RsyncVersion::v32v33().description(), QStringLiteral("v32v33"));
    EXPECT_EQ(RsyncVersion::systemOrOpenrsync().description(), QStringLiteral("systemOrOpenrsync"));

    // raw keeps 200 characters, the description 40; a decomposed é counts as one.
    const QString e = QStringLiteral("e\u0301");
    // The input is 300 letters of two code units each. raw keeps 200 letters, or 400 units, and
    // the description 40 letters, or 80 units. Cutting by code units would keep only 100 and 20.
    const RsyncVersion odd = RsyncVersion::fromVersionOutput(e.repeated(300));
    EXPECT_EQ(odd.raw(), e.repeated(200));
    EXPECT_EQ(odd.description(), QStringLiteral("unsupported(") + e.repeated(40) + u')');
    EXPECT_EQ(RsyncVersion::unsupported(QStringLiteral("x")).description(),
              QStringLiteral("unsupported(x)"));

    // Two unsupported versions are equal only if their texts are, so the text is part of the
    // comparison.
    EXPECT_EQ(RsyncVersion::unsupported(QStringLiteral("a")),
              RsyncVersion::unsupported(QStringLiteral("a")));
    EXPECT_NE(RsyncVersion::unsupported(QStringLiteral("a")),
              RsyncVersion::unsupported(QStringLiteral("b")));
    EXPECT_NE(RsyncVersion::v31(), RsyncVersion::v32v33());
    EXPECT_EQ(RsyncVersion::fromVersionOutput(kRsync341), RsyncVersion::v32v33());
}

TEST(RsyncVersionTest, ErrorTexts)
{
    const RsyncError missing = RsyncError::notExecutable(QStringLiteral("/opt/x/rsync"));
    EXPECT_EQ(missing.kind(), RsyncError::Kind::notExecutable);
    EXPECT_EQ(missing.message(), QStringLiteral("rsync is not executable at /opt/x/rsync"));
    // what() must carry the same text as message(), for handlers that know only the standard
    // exception.
    EXPECT_STREQ(missing.what(), "rsync is not executable at /opt/x/rsync");

    // A negative code is kept and printed with its sign.
    const RsyncError failed = RsyncError::execFailed(QStringLiteral("/usr/bin/rsync"), -1);
    EXPECT_EQ(failed.exitCode(), -1);
    EXPECT_EQ(failed.message(), QStringLiteral("rsync at /usr/bin/rsync exited with code -1"));
}

TEST(RsyncVersionTest, BinaryInfoParsesVersionAndFirstChecksum)
{
    // Without a dotted version number there is no info at all, even if a checksum list is present.
    // With one, the checksum stays empty when the list is absent, is the last line of the output,
    // or is followed by a blank line; the search does not go on to the "x" after that.
    // Indentation, tabs and carriage returns around the heading are ignored.
    const struct {
        const char *name;
        QString output;
        std::optional<RsyncBinaryInfo> expected;
    } cases[] = {
        {"3.5.0", kRsync350, RsyncBinaryInfo{"3.5.0", "xxh128"}},
        {"3.2.7", kRsync327, RsyncBinaryInfo{"3.2.7", "xxh128"}},
        {"2.6.9 has no checksum list", kRsync269, RsyncBinaryInfo{"2.6.9", std::nullopt}},
        {"leading v", QStringLiteral("rsync  version v3.4.1  protocol version 32\n"),
         RsyncBinaryInfo{"3.4.1", std::nullopt}},
        {"checksum list last", QStringLiteral("rsync  version 3.4.1\nChecksum list:"),
         RsyncBinaryInfo{"3.4.1", std::nullopt}},
        {"blank line after the list",
         QStringLiteral("rsync version 3.4.1\n Checksum list:\n \t\nx"),
         RsyncBinaryInfo{"3.4.1", std::nullopt}},
        {"indented heading, CRLF",
         QStringLiteral("rsync version 3.3.0\r\n\tChecksum list:\r\n md5 x"),
         RsyncBinaryInfo{"3.3.0", "md5"}},
        {"openrsync", kOpenrsync, RsyncBinaryInfo{"2.6.9", std::nullopt}},
        {"no dotted number", QStringLiteral("rsync version 3\n"), std::nullopt},
        {"no version line", QStringLiteral("Checksum list:\n md5\n"), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Compares optionals, so a nullopt expectation fails if any info is returned.
        EXPECT_EQ(RsyncBinaryInfo::parse(c.output), c.expected);
    }
}

TEST(RsyncVersionTest, BinaryInfoSummary)
{
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ((RsyncBinaryInfo{"3.2.7", "xxh128"}.summary()),
              QStringLiteral("rsync 3.2.7 \u00B7 checksums xxh128"));
    // Without a checksum the separator is dropped along with the text after it.
    EXPECT_EQ((RsyncBinaryInfo{"3.4.1", std::nullopt}.summary()), QStringLiteral("rsync 3.4.1"));
}

TEST(RsyncVersionTest, ChoiceNamesTheSourceOfTheStoredPath)
{
    using Source = RsyncChoice::Source;
    const QString local = QStringLiteral("/usr/local/bin/rsync");
    const QString bundled = QStringLiteral("/opt/quillo/libexec/rsync");
    // The stored path is compared with the built-in program first, so that source wins when both
    // candidates are the same path. The comparison is on the exact text: a trailing slash already
    // makes the choice custom. An empty stored path does not match a candidate that was not found.
    const struct {
        const char *name;
        QString stored;
        std::optional<QString> builtIn;
        std::optional<QString> homebrew;
        Source expected;
    } cases[] = {
        {"built-in", bundled, bundled, local, Source::builtIn},
        {"local build", local, std::nullopt, local, Source::homebrew},
        {"same path for both", local, local, local, Source::builtIn},
        {"system rsync", QStringLiteral("/usr/bin/rsync"), std::nullopt, local, Source::custom},
        {"exact text only", local + u'/', std::nullopt, local, Source::custom},
        {"nothing found, empty path", QString(), std::nullopt, std::nullopt, Source::custom},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const RsyncChoice choice = RsyncChoice::describe(c.stored, c.builtIn, c.homebrew);
        // Both candidates are passed on unchanged, even if the stored path matches neither.
        EXPECT_EQ(choice, (RsyncChoice{c.expected, c.builtIn, c.homebrew}));
    }
}

// Depends on the machine: the installed rsync must be exactly 3.5.0 with xxh128 first in its
// checksum list. After a system update that changes either, the expectations here have to follow.
TEST(RsyncVersionTest, SystemRsyncIsFullyUsable)
{
    const QString rsync = QString::fromLatin1(kSystemRsyncPath);
    EXPECT_EQ(RsyncVersion::detect(rsync), RsyncVersion::v32v33());
    const std::optional<RsyncBinaryInfo> info = RsyncBinaryInfo::probe(rsync);
    // Must stop the test here, because the next line reads the value.
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(*info, (RsyncBinaryInfo{"3.5.0", "xxh128"}));
    const std::optional<QString> line = rsyncVersionLine(rsync);
    ASSERT_TRUE(line.has_value());
    // The two spaces after "rsync" are part of the real output, so the line is returned without
    // tidying up its inner spaces.
    EXPECT_TRUE(line->startsWith(QLatin1String("rsync  version 3.5.0  protocol version")))
        << line->toStdString();
}

TEST(RsyncVersionTest, ProgramsThatDoNotAnswerProperly)
{
    test::TestTree tree;
    const QString valid = QStringLiteral("rsync  version 3.2.7  protocol version 31");
    // Prints a perfectly good version but fails. The exit status must outweigh the text.
    const QString exitsOne = stubProgram(tree, "exits-one", valid, 1);
    // Starts with an empty line, which readers of the first line have to skip.
    const QString blankFirst = stubProgram(tree, "blank-first", "\n" + kRsync313.trimmed(), 0);
    const QString missing = tree.path("missing");
    // Has the right text but no execute permission; it is never made into a script.
    const QString notExecutable = tree.writeFile("plain", valid.toUtf8());

    // Returns the message of the expected RsyncError. If detect succeeds, the failure is recorded
    // and an empty text returned, so the caller's comparison fails as well. Other exceptions are
    // not caught and end the test.
    const auto detectError = [](const QString &path, std::stop_token stop = {}) {
        try {
            const RsyncVersion version = RsyncVersion::detect(path, stop);
            ADD_FAILURE() << "detected " << version.description().toStdString();
        } catch (const RsyncError &e) {
            return e.message();
        }
        return QString();
    };
    // The script exits with 1, but the error carries -1.
    EXPECT_EQ(detectError(exitsOne), "rsync at " + exitsOne + " exited with code -1");
    EXPECT_EQ(detectError(missing), "rsync is not executable at " + missing);
    EXPECT_EQ(detectError(notExecutable), "rsync is not executable at " + notExecutable);
    std::stop_source cancelled;
    // The stop is requested before detect is called. The program itself would answer properly, so
    // the error can come only from the cancelled token, and it looks the same as a failed run.
    cancelled.request_stop();
    EXPECT_EQ(detectError(kSystemRsyncPath, cancelled.get_token()),
              QStringLiteral("rsync at /usr/bin/rsync exited with code -1"));

    EXPECT_EQ(RsyncVersion::detect(blankFirst), RsyncVersion::v31());
    // Expects the first line that has text, not the empty one before it.
    EXPECT_EQ(rsyncVersionLine(blankFirst), kRsync313.section(u'\n', 0, 0));
    EXPECT_EQ(RsyncBinaryInfo::probe(blankFirst), (RsyncBinaryInfo{"3.1.3", std::nullopt}));

    // The same three programs that make detect throw give nullopt here, so these two functions can
    // be called without a handler.
    for (const QString &path : {exitsOne, missing, notExecutable}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(rsyncVersionLine(path), std::nullopt);
        EXPECT_EQ(RsyncBinaryInfo::probe(path), std::nullopt);
    }
}

TEST(RsyncVersionTest, DetectedOncePerProgramFile)
{
    test::TestTree tree;
    // Appends one line to `calls` at each start, which is how the test sees whether the program
    // really ran.
    const QString calls = tree.path("calls");
    // A program that notes each start, answers `version` and exits with `status`.
    const auto program = [&](const QString &version, int status) {
        // Writes to the same path each time and so replaces the earlier program. The first arg
        // call fills %1 and %2 in one pass, so percent signs in the path are not taken for places
        // to fill; the second fills %3.
        const QString path =
            tree.writeFile("rsync", QStringLiteral("#!/bin/sh\necho >> '%1'\necho '%2'\nexit %3\n")
                                        .arg(calls, version)
                                        .arg(status)
                                        .toUtf8());
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
        return path;
    };
    // One line break per start, so this is the total over all programs written so far.
    const auto starts = [&] { return tree.read("calls").count('\n'); };

    const QString rsync = program("rsync  version 3.2.7  protocol version 31", 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(RsyncVersion::detectOnce(rsync), RsyncVersion::v32v33());
    // Three calls but a single start: the second and third were answered from the stored result.
    EXPECT_EQ(starts(), 1);

    // Another program at the same path is asked again; a failure is not kept.
    program("rsync  version 2.6.9  protocol version 29 and some more", 0);
    EXPECT_EQ(RsyncVersion::detectOnce(rsync), RsyncVersion::systemOrOpenrsync());
    EXPECT_EQ(starts(), 2);
    program("rsync  version 3.1.3  protocol version 31 failing", 1);
    EXPECT_THROW(RsyncVersion::detectOnce(rsync), RsyncError);
    EXPECT_THROW(RsyncVersion::detectOnce(rsync), RsyncError);
    // Two earlier starts plus one for each failing call. Had the failure been stored, the total
    // would be 3; had the old 2.6.9 answer been reused, nothing would have been thrown.
    EXPECT_EQ(starts(), 4);
}

} // namespace quillo
