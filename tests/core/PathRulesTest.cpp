/*
 * Pins down the rules for paths on a card, in containers and in manifests, mostly as tables of
 * inputs with the answer expected for each. The first tests work on text alone: containment,
 * faults by strictness, normal form, comparison keys and plain names. The ones that use a TestTree
 * create real folders and symbolic links, because there the answer depends on what a link points
 * to. Where two functions answer the same question, both are run on the same row so that they
 * cannot drift apart.
 */
#include "core/PathRules.h"

#include "support/TestTree.h"

#include <QDir>

#include <gtest/gtest.h>

#include <optional>

namespace quillo {
namespace {

using test::TestTree;

TEST(PathRulesTest, AtOrBelow)
{
    // Whole components are compared after "." and ".." are worked out, not leading characters:
    // "/ab" is not below "/a", and "/a/b/../../c" comes down to "/c", which is outside. A relative
    // path is never below "/", though "a/b" is below "a", and an empty path or root gives false.
    const struct {
        const char *path;
        const char *root;
        bool expected;
    } cases[] = {
        {"/a/b", "/a", true},
        {"/a", "/a", true},
        {"/a/", "/a", true},
        {"/a/b", "/a/", true},
        {"/ab", "/a", false},
        {"/a", "/a/b", false},
        {"/a/b/../../c", "/a", false},
        {"/a/./b", "/a/b", true},
        {"/a//b", "/a/b", true},
        {"/", "/", true},
        {"/anything/at/all", "/", true},
        {"/x", "//", true},
        {"relative", "/", false},
        {"a/b", "a", true},
        {"", "/", false},
        {"/a", "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.path) + " in " + c.root);
        EXPECT_EQ(PathRules::isAtOrBelow(QString::fromUtf8(c.path), QString::fromUtf8(c.root)),
                  c.expected);
    }
}

TEST(PathRulesTest, RelativePathsStayInsideTheirRoot)
{
    // rootRelative drops one leading "/" and then applies the same check, so "/Samples/kick.wav"
    // passes it while isContainedRelativePath refuses it. "//etc/passwd" is still rooted after the
    // drop and is refused by both. A backslash counts as a separator when looking for "..", but an
    // accepted path comes back with its backslashes and doubled slashes untouched.
    const struct {
        QString path;
        bool contained;     // isContainedRelativePath
        const char *rooted; // rootRelative, nullptr when refused
    } cases[] = {
        {"Samples/kick.wav", true, "Samples/kick.wav"},
        {"/Samples/kick.wav", false, "Samples/kick.wav"}, // one "/" stands for the root
        {"Samples/a..b.wav", true, "Samples/a..b.wav"},
        {".hidden", true, ".hidden"},
        {"...", true, "..."},
        {"a\\b", true, "a\\b"},
        {"", false, nullptr},
        {"/", false, nullptr},
        {"//etc/passwd", false, nullptr},
        {"..", false, nullptr},
        {"../x", false, nullptr},
        {"Samples/../../x", false, nullptr},
        {"./x", false, nullptr},
        {"Songs/.", false, nullptr},
        {"Songs//a.m8s", true, "Songs//a.m8s"},
        {"Songs/", true, "Songs/"},
        {"/Samples//kick.wav", false, "Samples//kick.wav"},
        {"\\etc\\passwd", false, nullptr},
        {"..\\x", false, nullptr},
        {"a\\..\\..\\x", false, nullptr},
        {"a\\\\b", true, "a\\\\b"},
        {"Samples/ .. /x", false, nullptr},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b"), false, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(PathRules::isContainedRelativePath(c.path), c.contained);
        EXPECT_EQ(PathRules::rootRelative(c.path),
                  c.rooted ? std::optional(QString::fromUtf8(c.rooted)) : std::nullopt);
    }
}

TEST(PathRulesTest, ContainerAndManifestStrictness)
{
    using Fault = std::optional<PathRules::PathFault>;
    using enum PathRules::PathFault;
    const struct {
        QString path;
        // The looser rule: empty components inside or at the end pass, and only a wholly empty
        // path is reported as emptyComponent. Backslashes separate components, so "a\..\x" is
        // traversal while "a\b" is fine.
        Fault container;
        // The stricter rule refuses each empty component, which is why "/Samples" gives
        // emptyComponent here and rooted above. Any backslash is reported as traversal, and a
        // component starting with a letter and a colon as driveLetter: "a:b.wav" is refused,
        // "1:2.wav" is not. Order matters when a path has several faults: "C:/../x" gives
        // driveLetter, and a null byte comes before everything else.
        Fault manifest;
    } cases[] = {
        {"Samples/kick.wav", {}, {}},
        {"Samples/1:2.wav", {}, {}},
        {"Samples/C", {}, {}},
        {"..a/b..", {}, {}},
        {"", emptyComponent, emptyComponent},
        {"Samples//kick.wav", {}, emptyComponent},
        {"Samples/", {}, emptyComponent},
        {"/Samples", rooted, emptyComponent},
        {"\\Samples", rooted, traversal},
        {"C:/kick.wav", {}, driveLetter},
        {"Samples/a:b.wav", {}, driveLetter},
        {"C:/../x", traversal, driveLetter},
        {"Samples/../kick.wav", traversal, traversal},
        {"./kick.wav", traversal, traversal},
        {"Samples/ .. /x", traversal, traversal},
        // Trimmed as QString trims: any white space, none inside.
        {"\t.\n/x", traversal, traversal},
        {QChar(0x2003) + QStringLiteral("..") + QChar(0x00A0), traversal, traversal},
        {"Samples/. ./x", {}, {}},
        {"Samples/ .a/ a./ /x", {}, {}},
        {"a\\b", {}, traversal},
        {"a\\..\\x", traversal, traversal},
        {QStringLiteral("a/") + QChar(0), nullByte, nullByte},
        {QStringLiteral("/") + QChar(0), nullByte, nullByte},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(PathRules::relativePathFault(c.path, PathRules::Strictness::container),
                  c.container);
        EXPECT_EQ(PathRules::relativePathFault(c.path, PathRules::Strictness::manifest),
                  c.manifest);
        // This tests whether the optional is empty, not the value of the fault in it: the
        // yes-or-no form must accept exactly the paths without a fault.
        EXPECT_EQ(PathRules::isContainedRelativePath(c.path, PathRules::Strictness::manifest),
                  !c.manifest);
    }
}

TEST(PathRulesTest, CardPathNormalFormAndKey)
{
    EXPECT_EQ(PathRules::normalCardPath({}), QStringLiteral("/"));
    EXPECT_EQ(PathRules::normalCardPath(QStringLiteral("///")), QStringLiteral("/"));
    EXPECT_EQ(PathRules::normalCardPath(QStringLiteral("Samples\\\\Kits\\")),
              QStringLiteral("/Samples/Kits"));
    EXPECT_EQ(PathRules::normalCardPath(QStringLiteral("/a////b//")), QStringLiteral("/a/b"));
    // An "e" followed by a combining accent is composed into the single character, so both
    // spellings of a name get one normal form.
    EXPECT_EQ(PathRules::normalCardPath(QStringLiteral("/Cafe\u0301")),
              QStringLiteral("/Caf\u00e9"));

    // The comparison ignores case on top of the normal form, and by folding rather than plain
    // lower-casing: final sigma U+03C2 and capital sigma U+03A3 count as the same letter.
    const struct {
        QString a;
        QString b;
        bool same;
    } cases[] = {
        {"/Samples/Kick.wav", "/samples/KICK.WAV", true},
        {"", "/", true},
        {"Samples\\Kick.wav", "/Samples/Kick.wav", true},
        {"/Cafe\u0301.wav", "/CAF\u00c9.wav", true},
        {"/\u03c2.wav", "/\u03a3.wav", true},
        {"/Samples/Kick.wav", "/Samples/Kick2.wav", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.a + u' ' + c.b).toStdString());
        EXPECT_EQ(PathRules::sameCardPath(c.a, c.b), c.same);
        // Keys must be equal exactly when sameCardPath says so; otherwise a lookup by key would
        // disagree with a direct comparison.
        EXPECT_EQ(PathRules::cardPathKey(c.a) == PathRules::cardPathKey(c.b), c.same);
    }
}

TEST(PathRulesTest, CardRelativePathFollowsLinks)
{
    TestTree tree;
    const QString card = tree.mkdir(QStringLiteral("CARD"));
    tree.writeFile(QStringLiteral("CARD/Samples/kick.wav"));
    // CARD2 begins with the same text as CARD, so a comparison by string prefix would wrongly
    // place this file on the card.
    tree.writeFile(QStringLiteral("CARD2/kick.wav"));
    tree.symlink(card + QStringLiteral("/Samples"), QStringLiteral("elsewhere"));

    EXPECT_EQ(PathRules::cardRelativePath(card, card), QStringLiteral("/"));
    EXPECT_EQ(PathRules::cardRelativePath(card + QStringLiteral("/Samples/kick.wav"), card),
              QStringLiteral("/Samples/kick.wav"));
    EXPECT_EQ(PathRules::cardRelativePath(tree.path(QStringLiteral("CARD2/kick.wav")), card),
              std::nullopt);
    // The link lies outside the card but leads to its Samples folder, so it must be resolved
    // before the path is compared with the card's root.
    EXPECT_EQ(PathRules::cardRelativePath(tree.path(QStringLiteral("elsewhere/kick.wav")), card),
              QStringLiteral("/Samples/kick.wav"));
}

TEST(PathRulesTest, PlainNames)
{
    // A plain name is one component: not empty, not "." or "..", and without a slash, backslash or
    // null byte. Dots elsewhere do no harm, as in ".edits" and "a..b".
    const std::pair<QString, bool> cases[] = {
        {"backup-2024-01-02-030405", true},
        {"mac-folder", true},
        {".edits", true},
        {"a..b", true},
        {"", false},
        {".", false},
        {"..", false},
        {"a/b", false},
        {"a\\b", false},
        {QStringLiteral("a") + QChar(0), false},
    };
    for (const auto &[name, plain] : cases) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(PathRules::isPlainName(name), plain);
    }
}

// Paths made of names that are bytes: the name at fault is found and shown as the browser
// shows it, and the bytes come back whole.
TEST(PathRulesTest, NamesThatAreNotUtf8)
{
    struct Case {
        const char *what;
        QByteArray bytes; // the path as the file system has it
        // The first component that is not valid UTF-8, or nothing when all are valid. Each
        // undecodable byte is shown as its own U+FFFD, so the two bytes of the cut sequence give
        // two.
        std::optional<QString> atFault;
    };
    const QList<Case> cases{
        {"ASCII", "/home/u/Samples/kick.wav", std::nullopt},
        {"UTF-8", "/home/u/caf\xc3\xa9/\xf0\x9f\xa5\x81.wav", std::nullopt},
        {"a folder", "/home/u/Bad\xff/kick.wav", QStringLiteral("Bad\uFFFD")},
        {"the file", "/home/u/Samples/kick\xe9.wav", QStringLiteral("kick\uFFFD.wav")},
        {"the first of two", "/a\xfe/b\xff", QStringLiteral("a\uFFFD")},
        {"a cut sequence", "/x/\xe2\x82", QStringLiteral("\uFFFD\uFFFD")},
        {"an overlong slash", "/x/\xc0\xaf", QStringLiteral("\uFFFD\uFFFD")},
        {"an encoded surrogate", "/x/\xed\xb2\x80", QStringLiteral("\uFFFD\uFFFD\uFFFD")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QStringList parts;
        // Each component goes through pathComponent because an ordinary decode would turn bad
        // bytes into U+FFFD for good, and pathBytes could not restore them. The leading "/" yields
        // an empty first part, which the join turns back into the slash.
        for (const QByteArray &part : c.bytes.split('/'))
            parts << PathRules::pathComponent(part.constData(), std::size_t(part.size()));
        const QString path = parts.join(u'/');
        EXPECT_EQ(PathRules::pathBytes(path), c.bytes);
        EXPECT_EQ(PathRules::nameNotUtf8(path), c.atFault);
        if (c.atFault) {
            try {
                PathRules::checkUtf8Names(path);
                ADD_FAILURE() << "not refused";
            } catch (const PathRules::NameNotUtf8Error &error) {
                EXPECT_EQ(error.text(),
                          *c.atFault + QStringLiteral(": the name is not valid UTF-8"));
                EXPECT_EQ(error.name(), *c.atFault);
            }
        } else {
            EXPECT_NO_THROW(PathRules::checkUtf8Names(path));
            // For valid names the special decoding must make no difference, so such paths still
            // equal ordinarily decoded strings.
            EXPECT_EQ(path, QString::fromUtf8(c.bytes));
        }
    }
}

TEST(PathRulesTest, CanonicalPathResolvesLinksAsFarAsThePathExists)
{
    TestTree tree;
    tree.mkdir("real/sub");
    tree.symlink(tree.path("real/sub"), "link");
    tree.symlink(tree.path("nowhere"), "dangling");
    // The target is relative to the folder holding the link, so this leads through "link" to a
    // name that does not exist in real/sub. Like "dangling", it cannot be resolved and keeps its
    // own name in the result.
    tree.symlink("link/missing", "into-missing");
    const struct {
        const char *path;
        QString expected;
    } cases[] = {
        {"real/sub", tree.path("real/sub")},
        {"link", tree.path("real/sub")},
        {"link/", tree.path("real/sub")},
        {"link/./x/../y/z", tree.path("real/sub/y/z")},
        {"link/missing/", tree.path("real/sub/missing")},
        // ".." after a link leaves the link's target, not the folder holding the link.
        {"link/../other", tree.path("real/other")},
        {"dangling/x", tree.path("dangling/x")},
        {"into-missing/x", tree.path("into-missing/x")},
    };
    // Links are resolved for the part that exists and the rest is settled as text:
    // "link/./x/../y/z" becomes real/sub, then "x" and ".." cancel although x does not exist,
    // leaving real/sub/y/z.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(PathRules::canonicalPath(tree.path(QString::fromUtf8(c.path))), c.expected);
    }
    EXPECT_EQ(PathRules::canonicalPath("/"), "/");
    // An empty path stays empty and is not taken as the current folder, unlike in standardized().
    EXPECT_EQ(PathRules::canonicalPath(QString()), QString());

    // The current folder belongs to the whole process, so it is saved here and put back at the end
    // for the tests that follow.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(tree.path("link")));
    EXPECT_EQ(PathRules::canonicalPath("missing/../y"), tree.path("real/sub/y"));
    QDir::setCurrent(previous);
}

TEST(PathRulesTest, StandardizedPathIsLexicalAndKeepsLinks)
{
    TestTree tree;
    tree.mkdir("real/sub");
    tree.symlink(tree.path("real/sub"), "link");
    // Nothing is looked up on disk: "link" stays in the result, "x" and ".." cancel, and the
    // trailing slash goes.
    EXPECT_EQ(PathRules::standardized(tree.path("link/./x/../y/")), tree.path("link/y"));
    // ".." takes the name before it away, link or not.
    EXPECT_EQ(PathRules::standardized(tree.path("link/../other")), tree.path("other"));
    EXPECT_EQ(PathRules::standardized("/"), "/");

    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(tree.path("real")));
    // Read back rather than built from the tree, since the system may report the folder with links
    // in its path resolved.
    const QString current = QDir::currentPath();
    EXPECT_EQ(PathRules::standardized("sub/../z"), current + "/z");
    EXPECT_EQ(PathRules::standardized(QString()), current);
    QDir::setCurrent(previous);
}

} // namespace
} // namespace quillo
