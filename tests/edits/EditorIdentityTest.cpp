/*
 * Checks which parts of an EditorIdentity decide that two of them stand for the same edit: the
 * file, the pending edit's id and the staging context count, the display name does not. A table
 * changes one deciding part at a time against a shared base.
 */
#include "edits/EditorIdentity.h"

#include <gtest/gtest.h>

namespace quillo {
namespace {

TEST(EditorIdentityTest, TheSameEditIsTheSameFilePendingEditAndStagingContext)
{
    const QUuid pending = QUuid::createUuid();
    const MacStagingContext context{{},
                                    QStringLiteral("/.quillo-mac/F/Song 01 kick.wav"),
                                    QStringLiteral("/Samples/Song/Song 01 kick.wav"),
                                    {}};
    MacStagingContext otherTarget = context;
    otherTarget.defaultTarget = QStringLiteral("/Samples/Other.wav");
    MacStagingContext decomposed = context;
    // The bytes CC 81 are a combining acute after a plain "e"; the composed form below has the
    // single character C3 A9. Both read alike, but a plain QString == would tell them apart.
    decomposed.defaultTarget = QString::fromUtf8("/Samples/Cafe\xCC\x81.wav");
    MacStagingContext composed = context;
    composed.defaultTarget = QString::fromUtf8("/Samples/Caf\xC3\xA9.wav");

    const EditorIdentity base{QStringLiteral("/b/Samples/kick.wav"), QStringLiteral("kick"),
                              pending, context};
    // The rows that expect false leave the display name empty too, which the first row shows to be
    // without effect.
    const struct {
        const char *name;
        EditorIdentity other;
        bool same;
    } cases[] = {
        {"another display name", {base.url, QStringLiteral("KICK"), pending, context}, true},
        {"the same path spelled otherwise",
         {QStringLiteral("/b/Samples/../Samples/./kick.wav"), base.displayName, pending, context},
         true},
        {"another file", {QStringLiteral("/b/Samples/snare.wav"), {}, pending, context}, false},
        {"no pending edit", {base.url, {}, std::nullopt, context}, false},
        {"another pending edit", {base.url, {}, QUuid::createUuid(), context}, false},
        {"no context", {base.url, {}, pending, std::nullopt}, false},
        {"another target", {base.url, {}, pending, otherTarget}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(base.isSameEdit(c.other), c.same);
        // Asked from both sides, since the relation must be symmetric.
        EXPECT_EQ(c.other.isSameEdit(base), c.same);
    }
    EXPECT_TRUE((EditorIdentity{base.url, {}, std::nullopt, std::nullopt})
                    .isSameEdit({base.url, {}, std::nullopt, std::nullopt}));
    EXPECT_TRUE((EditorIdentity{base.url, {}, std::nullopt, decomposed})
                    .isSameEdit({base.url, {}, std::nullopt, composed}))
        << "texts compare by canonical equivalence";
}

} // namespace
} // namespace quillo
