#include "edits/EditPathValidator.h"

#include "core/Cancellation.h"
#include "support/TestTree.h"

#include <gtest/gtest.h>

#include <system_error>

namespace quillo {
namespace {

using test::TestTree;

constexpr qsizetype kMiB = 1024 * 1024;

struct ContentsCase {
    const char *name;
    QByteArray first;
    QByteArray second;
    bool same;
};

QByteArray pattern(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 31 + 7) & 0xff);
    return bytes;
}

QByteArray withLastByteFlipped(QByteArray bytes)
{
    bytes[bytes.size() - 1] = static_cast<char>(~bytes.back());
    return bytes;
}

TEST(EditPathValidatorTest, VerifySameContentsComparesEveryByte)
{
    const ContentsCase cases[] = {
        {"empty", {}, {}, true},
        {"one MiB", pattern(kMiB), pattern(kMiB), true},
        {"one MiB and a byte", pattern(kMiB + 1), pattern(kMiB + 1), true},
        {"last byte differs", pattern(kMiB + 1), withLastByteFlipped(pattern(kMiB + 1)), false},
        {"prefix", pattern(kMiB), pattern(kMiB + 1), false},
        {"longer first", pattern(10), pattern(9), false},
    };
    TestTree tree;
    for (const ContentsCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString a = tree.writeFile("a.bin", c.first);
        const QString b = tree.writeFile("b.bin", c.second);
        if (c.same) {
            EXPECT_NO_THROW(EditPathValidator::verifySameContents(a, b));
        } else {
            try {
                EditPathValidator::verifySameContents(a, b);
                ADD_FAILURE() << "no difference reported";
            } catch (const EditPathError &error) {
                EXPECT_EQ(error.kind(), EditPathError::Kind::contentsDiffer);
                EXPECT_STREQ(error.what(), "Copied content does not match the source file.");
            }
        }
    }
}

TEST(EditPathValidatorTest, VerifySameContentsReportsMissingFilesAndCancellation)
{
    TestTree tree;
    const QString a = tree.writeFile("a.bin", "same");
    const QString b = tree.writeFile("b.bin", "same");
    EXPECT_THROW(EditPathValidator::verifySameContents(a, tree.path("missing")), std::system_error);
    EXPECT_THROW(EditPathValidator::verifySameContents(tree.path("missing"), b), std::system_error);

    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(EditPathValidator::verifySameContents(a, b, stop.get_token()), Cancelled);
}

} // namespace
} // namespace quillo
