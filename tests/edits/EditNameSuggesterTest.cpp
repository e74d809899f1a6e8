/*
 * Checks how a new file gets its name: first the suggestion of a free variant, then the rules a
 * chosen target must meet, then what already stands on the card. The first two tests run tables of
 * cases against lists of taken paths, with a version folder on disk where a case asks for it. The
 * last test compares pending edits with a real card folder. Throughout, paths that differ only in
 * letter case count as the same file.
 */
#include "edits/EditNameSuggester.h"

#include "edits/EditPathValidator.h"
#include "support/TestTree.h"

#include "EditFixtures.h"
#include <gtest/gtest.h>

namespace quillo {
namespace {

using EditStagingService::TargetError;

TEST(EditNameSuggesterTest, SuggestsTheFirstFreeVariant)
{
    // The name is built from the source's folder, its name without the last extension, the suffix
    // and a lower-case .wav: loop.final.aif with _slice gives loop.final_slice.wav. If that is
    // taken, numbers follow from 2. Taken paths are compared without case, but a doubled slash in
    // them is not folded.
    const struct {
        const char *name;
        QString source;
        QSet<QString> taken;
        QString suffix;
        QString result;
    } cases[] = {
        {"plain", "/Samples/Kick.WAV", {}, "_trim", "/Samples/Kick_trim.wav"},
        {"taken in other case",
         "/Samples/Kick.WAV",
         {"/samples/kick_trim.wav"},
         "_trim",
         "/Samples/Kick_trim_2.wav"},
        {"doubled slash does not block",
         "/Samples/Kick.wav",
         {"/Samples//Kick_trim.wav"},
         "_trim",
         "/Samples/Kick_trim.wav"},
        {"card root", "/kick.wav", {}, "_edit", "/kick_edit.wav"},
        {"backslash", "Samples\\Kick.wav", {}, "_trim", "/Samples/Kick_trim.wav"},
        {"two extensions",
         "/Samples/loop.final.aif",
         {},
         "_slice",
         "/Samples/loop.final_slice.wav"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(EditNameSuggester::suggestVariantName(c.source, c.taken, c.suffix), c.result)
            << c.name;

    // The plain name and the numbers 2 to 98 are taken, so 99 is the only one left. It is also the
    // last number tried: once it is taken too, the call throws and does not go on to 100.
    QSet<QString> taken{"/Samples/a_slice.wav"};
    for (int n = 2; n <= 98; ++n)
        taken.insert(QStringLiteral("/Samples/a_slice_%1.wav").arg(n));
    EXPECT_EQ(EditNameSuggester::suggestVariantName("/Samples/a.wav", taken, "_slice"),
              "/Samples/a_slice_99.wav");
    taken.insert("/Samples/a_slice_99.wav");
    try {
        EditNameSuggester::suggestVariantName("/Samples/a.wav", taken, "_slice");
        ADD_FAILURE() << "suggested";
    } catch (const EditNameSuggester::Error &error) {
        EXPECT_STREQ(error.what(), "Too many trim variants \u2014 pick a custom name.");
    }
}

TEST(EditNameSuggesterTest, ValidatesANewTarget)
{
    test::TestTree tree;
    // A folder with a .wav name, since a folder in the version blocks a target just as a file
    // does.
    tree.mkdir("version/Samples/folder.wav");
    tree.writeFile("version/Samples/Kits/Snare.wav");
    const QString version = tree.path("version");
    using K = TargetError::Kind;
    const struct {
        const char *name;
        QString target;
        QList<QString> backup;
        QList<QString> pending;
        bool withVersion;
        // Empty when the target is to be accepted.
        std::optional<K> refusal;
    } cases[] = {
        {"any case of folder and extension", "/samples/x.WAV", {}, {}, true, std::nullopt},
        {"not below Samples", "/Songs/x.wav", {}, {}, false, K::outsideSamples},
        {"not a wav", "/Samples/x.aif", {}, {}, false, K::outsideSamples},
        {"a prefix of Samples", "/SamplesOld/x.wav", {}, {}, false, K::outsideSamples},
        {"the source in other case", "/SAMPLES/KICK.wav", {}, {}, false, K::sameAsSource},
        {"in the backup list", "/Samples/a.wav", {"/samples//A.wav"}, {}, false, K::existsInBackup},
        {"a folder of the version", "/Samples/folder.wav", {}, {}, true, K::existsInBackup},
        {"the folder without the version", "/Samples/folder.wav", {}, {}, false, std::nullopt},
        {"a file of the version in other case",
         "/samples/kits/SNARE.wav",
         {},
         {},
         true,
         K::existsInBackup},
        {"pending", "/Samples/p.wav", {}, {"/Samples/P.wav"}, false, K::pendingTarget},
        {"backup checked first",
         "/Samples/p.wav",
         {"/Samples/p.wav"},
         {"/Samples/p.wav"},
         false,
         K::existsInBackup},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The version on disk is looked at only when its folder is passed; /Samples/folder.wav is
        // refused with it and accepted without it.
        const std::optional<QString> folder =
            c.withVersion ? std::optional<QString>(version) : std::nullopt;
        try {
            EditNameSuggester::validateNewTarget(c.target, "/Samples/kick.wav", c.backup, c.pending,
                                                 folder);
            // Reached only when nothing was thrown, so a case that expects a refusal fails here.
            // An unexpected refusal fails in the catch, where a kind never equals an empty
            // optional.
            EXPECT_FALSE(c.refusal);
        } catch (const TargetError &error) {
            EXPECT_EQ(error.kind(), c.refusal);
        }
        // The set form agrees with the list form.
        const QSet<QString> backup(c.backup.begin(), c.backup.end());
        const QSet<QString> pending(c.pending.begin(), c.pending.end());
        try {
            // A plain lookup in the set would miss /samples//A.wav for the target /Samples/a.wav,
            // so this form has to normalise the paths too.
            EditNameSuggester::validateNewTarget(c.target, "/Samples/kick.wav", backup, pending,
                                                 folder);
            EXPECT_FALSE(c.refusal);
        } catch (const TargetError &error) {
            EXPECT_EQ(error.kind(), c.refusal);
        }
    }
    // The trailing slash leaves an empty last component. A malformed path throws the validator's
    // error and not a TargetError, so callers have to expect both.
    EXPECT_THROW(EditNameSuggester::validateNewTarget("/Samples/", "/Samples/kick.wav",
                                                      QList<QString>(), QList<QString>()),
                 EditPathValidator::Error);
    EXPECT_STREQ(TargetError(TargetError::Kind::outsideSamples).what(),
                 "Choose a .wav filename inside /Samples/.");
}

TEST(EditPresenceTest, WhatStandsOnTheCard)
{
    test::TestTree card;
    card.writeFile("Samples/Kick.wav");
    card.mkdir("Samples/folder.wav");
    // With true as the last argument only a file counts; with false a folder does as well, as the
    // next two checks show.
    EXPECT_TRUE(existsOnCard("/samples/KICK.WAV", card.root(), true));
    EXPECT_TRUE(existsOnCard("/Samples/folder.wav", card.root(), false));
    EXPECT_FALSE(existsOnCard("/Samples/folder.wav", card.root(), true));
    EXPECT_FALSE(existsOnCard("/Samples/none.wav", card.root(), false));
    // On disk this path would lead to Kick.wav, but a path with '..' is never reported as present.
    EXPECT_FALSE(existsOnCard("/Samples/../Samples/Kick.wav", card.root(), false));
    // A missing card root gives a plain false here, while presenceOnCard below throws for it.
    EXPECT_FALSE(existsOnCard("/Samples/Kick.wav", card.path("missing"), false));

    const QString ids[] = {test::kFirst, test::kSecond, test::kThird,
                           "44444444-4444-4444-4444-444444444444"};
    // In order: a new file whose name only begins like an existing one, an overwrite in other
    // case, an overwrite of something that is a folder, and a new file whose source is gone from
    // the card.
    const QList<EditEntry> edits = {
        test::trimEdit(ids[0], "/Samples/Kick.wav", "/SAMPLES/kick.WAV2"),
        test::trimEdit(ids[1], "/Samples/KICK.wav"),
        test::trimEdit(ids[2], "/Samples/folder.wav"),
        test::trimEdit(ids[3], "/Samples/gone.wav", "/Samples/free.wav"),
    };
    const QHash<QUuid, SongDelta> presence = presenceOnCard(card.root(), edits);
    // value returns a default SongDelta for an id that is not in the hash, so an edit left out and
    // one with nothing to report read the same.
    EXPECT_FALSE(presence.value(QUuid(ids[0])).targetCollision);
    EXPECT_FALSE(presence.value(QUuid(ids[1])).missingOnCard);
    // An overwrite needs a file to replace, so the folder of that name counts as missing.
    EXPECT_TRUE(presence.value(QUuid(ids[2])).missingOnCard);
    // For a new file only a taken target matters; the missing source /Samples/gone.wav is not
    // reported.
    EXPECT_EQ(presence.value(QUuid(ids[3])), SongDelta{});
    // Differs from Kick.wav on the card only in case, which is enough for a collision.
    const QList<EditEntry> collision = {
        test::trimEdit(ids[0], "/Samples/a.wav", "/samples/kick.wav")};
    EXPECT_TRUE(presenceOnCard(card.root(), collision).value(QUuid(ids[0])).targetCollision);
    EXPECT_THROW(presenceOnCard(card.path("missing"), edits), std::system_error);
}

} // namespace
} // namespace quillo
