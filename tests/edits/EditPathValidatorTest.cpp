/*
 * Checks the path rules and the byte comparison that edits rely on. Path cases go through a helper
 * that turns a thrown error into its kind, so accepted and refused paths share one table. Single
 * names are checked without a table, and the comparisons run on real files in a temporary tree,
 * where a difference, a cancellation and a failed read each surface as a different exception type.
 */
#include "edits/EditPathValidator.h"

#include "core/Cancellation.h"
#include "support/TestTree.h"

#include <gtest/gtest.h>

#include <optional>
#include <system_error>

namespace quillo::edit_path_validator {
namespace {

using test::TestTree;
using Kind = EditPathValidator::Error::Kind;

// Returns nullopt when the path is accepted. A refusal must also carry the path unchanged as its
// payload; exceptions of other types pass through to the test.
std::optional<Kind> validationOf(const QString &path)
{
    try {
        EditPathValidator::validate(path);
        return std::nullopt;
    } catch (const EditPathValidator::Error &error) {
        EXPECT_EQ(error.payload(), path);
        return error.kind();
    }
}

TEST(EditPathValidatorTest, ValidateTakesTheFirstFailingRule)
{
    // Some rows break two rules and so pin their order: "Samples" plus a null character is also
    // not rooted, yet reports nullByte. A colon counts as a drive letter after a letter, as in
    // "a:b.wav", but not after a digit, as in "1:2.wav". Spaces around ".." do not hide it, while
    // "..a" is an ordinary name.
    const std::pair<QString, std::optional<Kind>> cases[] = {
        {QStringLiteral("/Samples/kick.wav"), std::nullopt},
        {QStringLiteral("/Samples/C"), std::nullopt},
        {QStringLiteral("/Samples/1:2.wav"), std::nullopt},
        {QStringLiteral("/..a"), std::nullopt},
        {QStringLiteral("Samples/kick.wav"), Kind::notRooted},
        {QString(), Kind::notRooted},
        {QStringLiteral("Samples") + QChar(0), Kind::nullByte},
        {QStringLiteral("/"), Kind::emptyComponent},
        {QStringLiteral("/Samples/"), Kind::emptyComponent},
        {QStringLiteral("/Samples//kick.wav"), Kind::emptyComponent},
        {QStringLiteral("/Samples/../kick.wav"), Kind::containsTraversal},
        {QStringLiteral("/./kick.wav"), Kind::containsTraversal},
        {QStringLiteral("/Samples/ .. /kick.wav"), Kind::containsTraversal},
        {QStringLiteral("/Samples/a\\b.wav"), Kind::containsTraversal},
        {QStringLiteral("/C:/kick.wav"), Kind::driveLetter},
        {QStringLiteral("/Samples/a:b.wav"), Kind::driveLetter},
    };
    for (const auto &[path, kind] : cases) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(validationOf(path), kind);
    }
    try {
        EditPathValidator::validate(QStringLiteral("/a/./b"));
    } catch (const EditPathValidator::Error &error) {
        // A single "." shares the kind and the wording of "..", so the text names ".." even though
        // this path has none.
        EXPECT_EQ(error.text(), QStringLiteral("Path contains '..': /a/./b"));
    }
}

TEST(EditPathValidatorTest, Components)
{
    // A component is one name, so either slash is refused inside it, as are an empty name and a
    // null character.
    for (const QString &bad :
         {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a/b"),
          QStringLiteral("a\\b"), QStringLiteral("a") + QChar(0)})
        EXPECT_THROW(EditPathValidator::validateComponent(bad), EditPathValidator::Error);
    EXPECT_NO_THROW(EditPathValidator::validateComponent(QStringLiteral("..a")));
    EXPECT_NO_THROW(EditPathValidator::validateComponent(QStringLiteral("MyCard_1A2B3C4D")));
}

TEST(EditPathValidatorTest, VerifySameContents)
{
    TestTree tree;
    const QByteArray mib(1 << 20, 'x');
    // Each call writes the same two names again, so a pair from an earlier call sees the newer
    // bytes.
    const auto both = [&](const QByteArray &a, const QByteArray &b) {
        return std::pair{tree.writeFile(QStringLiteral("a"), a),
                         tree.writeFile(QStringLiteral("b"), b)};
    };
    // Covers empty files, exactly 1 MiB and one byte more, so the last case ends in a single odd
    // byte.
    for (const QByteArray &same : {QByteArray(), mib, mib + 'y'}) {
        const auto [a, b] = both(same, same);
        EXPECT_NO_THROW(EditPathValidator::verifySameContents(a, b));
    }
    QByteArray lastDiffers = mib + 'y';
    lastDiffers.back() = 'z';
    // The first differs only in byte 1,048,577 at equal length; the second is a pure prefix, one
    // byte shorter.
    for (const QByteArray &other : {lastDiffers, mib}) {
        const auto [a, b] = both(mib + 'y', other);
        EXPECT_THROW(EditPathValidator::verifySameContents(a, b), EditPathValidator::Error);
    }
    const auto [a, b] = both(mib, mib);
    std::stop_source stopped;
    stopped.request_stop();
    // The files are equal here, so only the stop request can make this throw.
    EXPECT_THROW(EditPathValidator::verifySameContents(a, b, stopped.get_token()), Cancelled);
    // A copy just written is compared the same way, as its drive holds it.
    EXPECT_NO_THROW(EditPathValidator::verifyCopiedContents(a, b));
    const auto [c, d] = both(mib, lastDiffers);
    EXPECT_THROW(EditPathValidator::verifyCopiedContents(c, d), EditPathValidator::Error);
    // A file that cannot be opened is a system error, kept apart from the validator's own error
    // for differing contents.
    EXPECT_THROW(EditPathValidator::verifySameContents(a, tree.path(QStringLiteral("none"))),
                 std::system_error);
}

} // namespace
} // namespace quillo::edit_path_validator
