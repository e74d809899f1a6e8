/*
 * Pins down the JSON form of edit entries and manifests, along with the fingerprints and file
 * names used in them. Writing is checked by round trips of a sparse entry and a full one, which
 * depend on equality noticing a lost field, so equality and hashing have a test of their own.
 * Reading is checked by altering a valid object in one place and seeing whether EditJson accepts
 * it or throws DecodingError. The fingerprint and name tests at the end work on plain files and
 * strings.
 */
#include "core/Cancellation.h"
#include "edits/EditJson.h"
#include "edits/EditNames.h"
#include "support/TestTree.h"

#include <QCryptographicHash>

#include "EditFixtures.h"
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace quillo {
namespace {

using test::kFirst;
using test::trimEditJson;

// An entry with the optional fields filled that trimEdit() leaves unset, so that a field lost in
// coding breaks the round trip. Its dates are whole seconds, because writing drops fractions and
// the entry would otherwise not read back equal.
EditEntry fullEntry()
{
    EditEntry entry = test::trimEdit(kFirst, "/.quillo-mac/ABC/kick.wav", "/Samples/kick_new.wav");
    entry.sourceVersionFolder = "mac-folder";
    entry.appliedAt = QDateTime(QDate(2025, 2, 3), QTime(4, 5, 6), Qt::UTC);
    entry.applyError = "failed once";
    entry.kind = EditKind::sampleProcess;
    entry.parameters =
        ProcessParameters{QJsonObject{{"trim", QJsonObject{{"start", 0}}}, {"gain", 1.5}}, 3.25};
    entry.sourceFingerprint =
        FileFingerprint{12, QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC), "ab"};
    // The inner fingerprint has no modification date, which covers the absent form next to the
    // dated one above.
    entry.sourceOrigin = SourceOrigin{
        "/home/u/a b/kick.wav", FileFingerprint{3, std::nullopt, "cd"}, true,
        GeneratorInfo{GeneratorInfo::Kind::sidRender, "/home/u/tune.sid", "song 2, 0-10 s"}};
    return entry;
}

TEST(EditRecordsTest, AnEntryCodesAndReadsBackEqual)
{
    for (const EditEntry &entry : {test::trimEdit(kFirst), fullEntry()}) {
        const QJsonObject object = EditJson::encode(entry);
        EXPECT_EQ(EditJson::decodeEntry(object), entry);
        // Equal entries must hash equally, or a lookup in a QHash or QSet could miss one that was
        // read back.
        EXPECT_EQ(qHash(EditJson::decodeEntry(object)), qHash(entry));
    }
    // Unset optional fields are left out of the object altogether and not written as null.
    const QJsonObject bare = EditJson::encode(test::trimEdit(kFirst));
    for (const char *key : {"appliedAt", "applyError", "sourceFingerprint", "sourceOrigin"})
        EXPECT_FALSE(bare.contains(QLatin1String(key))) << key;
    // Ids are written in upper case. Reading is looser and takes lower case too, as a case in the
    // next test shows.
    EXPECT_EQ(EditJson::encode(fullEntry()).value("id").toString(), kFirst.toUpper());
}

TEST(EditRecordsTest, ReadingIsStrict)
{
    // Returns a valid entry with one key changed. An Undefined value removes the key while Null
    // stores a JSON null, so "missing" and "null" can be tested apart.
    const auto with = [](const char *key, const QJsonValue &value) {
        QJsonObject object = trimEditJson(kFirst);
        if (value.isUndefined())
            object.remove(QLatin1String(key));
        else
            object.insert(QLatin1String(key), value);
        return object;
    };
    const auto trim = [](const QJsonObject &payload) {
        return QJsonObject{{"sampleTrim", payload}};
    };
    const QJsonObject trimPayload{{"start", 0}, {"end", 1}, {"originalDuration", 2}};
    // Has no modification date and still reads, so that part of a fingerprint is optional.
    const QJsonObject withSize = [&] {
        QJsonObject object = trimEditJson(kFirst);
        object.insert("sourceFingerprint", QJsonObject{{"size", 12}, {"sha256", "ab"}});
        return object;
    }();
    // Puts another size into the valid fingerprint. JSON numbers are doubles, so the reader has to
    // check range and fraction itself: 12 reads, while 1.5, 2^64 and the string "12" are refused.
    const auto sized = [&](const QJsonValue &size) {
        QJsonObject object = withSize;
        QJsonObject fingerprint = object.value("sourceFingerprint").toObject();
        fingerprint.insert("size", size);
        object.insert("sourceFingerprint", fingerprint);
        return object;
    };
    const struct {
        const char *name;
        QJsonObject object;
        bool reads;
        // Null means that the exception's type is enough; where a text is given, it has to match
        // exactly.
        const char *message = nullptr;
    } cases[] = {
        {"appliedAt null is pending", with("appliedAt", QJsonValue::Null), true},
        {"unknown key ignored", with("future", 1), true},
        {"fingerprint size", withSize, true},
        {"lower-case id", with("id", "abcdefab-1111-1111-1111-111111111111"), true},
        {"no affectedSongs", with("affectedSongs", QJsonValue::Undefined), false},
        {"affectedSongs null", with("affectedSongs", QJsonValue::Null), false},
        {"no id", with("id", QJsonValue::Undefined), false},
        {"id not a UUID", with("id", "kick"), false},
        {"id a number", with("id", 12), false},
        {"unknown kind", with("kind", "sampleSlice"), false},
        {"unknown mode", with("mode", "Overwrite"), false},
        {"date with fraction", with("createdAt", "2025-01-02T03:04:05.5Z"), false},
        {"date with offset", with("createdAt", "2025-01-02T03:04:05+01:00"), false},
        {"date a number", with("createdAt", 1700000000), false},
        {"no such day", with("createdAt", "2025-02-30T03:04:05Z"), false},
        {"path a number", with("targetRelativePath", 3), false},
        {"song a number", with("affectedSongs", QJsonArray{1}), false},
        {"applyError an object", with("applyError", QJsonObject{}), false},
        {"both case keys",
         with("parameters",
              QJsonObject{{"sampleTrim", trimPayload}, {"sampleProcess", QJsonObject{}}}),
         false, "Invalid number of keys found, expected one."},
        {"no case key", with("parameters", QJsonObject{}), false,
         "Invalid number of keys found, expected one."},
        {"extra key beside the case",
         with("parameters",
              [&] {
                  // The rule of one key counts known case names: sampleTrim beside "other" reads,
                  // whereas sampleTrim beside sampleProcess is refused.
                  QJsonObject p = trim(trimPayload);
                  p.insert("other", 1);
                  return p;
              }()),
         true},
        {"trim without originalDuration", with("parameters", trim({{"start", 0}, {"end", 1}})),
         false},
        {"trim start a string",
         with("parameters", trim({{"start", "0"}, {"end", 1}, {"originalDuration", 2}})), false},
        {"size 1.5", sized(1.5), false},
        {"size 2^64", sized(18446744073709551616.0), false},
        {"size a string", sized("12"), false},
        {"origin without generator",
         with("sourceOrigin",
              QJsonObject{{"macPath", "/x"},
                          {"fingerprint", QJsonObject{{"size", 1}, {"sha256", "a"}}},
                          {"isPlainAdd", false}}),
         true},
        {"generator of unknown kind",
         with("sourceOrigin",
              QJsonObject{
                  {"macPath", "/x"},
                  {"fingerprint", QJsonObject{{"size", 1}, {"sha256", "a"}}},
                  {"isPlainAdd", false},
                  {"generator",
                   QJsonObject{{"kind", "mp3Render"}, {"sourcePath", "/y"}, {"detail", ""}}}}),
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.reads) {
            EXPECT_NO_THROW(EditJson::decodeEntry(c.object));
            continue;
        }
        try {
            EditJson::decodeEntry(c.object);
            // Reached when nothing was thrown. It records the failure and lets the remaining cases
            // run.
            ADD_FAILURE() << "read";
        } catch (const EditJson::DecodingError &error) {
            if (c.message) {
                EXPECT_STREQ(error.what(), c.message);
            }
        }
    }
    // A null date has to end up as no date, which is what marks the edit as pending.
    EXPECT_FALSE(EditJson::decodeEntry(with("appliedAt", QJsonValue::Null)).appliedAt);
    EXPECT_EQ(EditJson::decodeEntry(withSize).sourceFingerprint->size, 12);
}

TEST(EditRecordsTest, EqualityAndHashFollowEveryField)
{
    const EditEntry base = test::trimEdit(kFirst);
    const auto changed = [&](const std::function<void(EditEntry &)> &change) {
        EditEntry copy = base;
        change(copy);
        return copy;
    };
    EXPECT_NE(changed([](EditEntry &e) { e.createdAt = e.createdAt.addSecs(1); }), base);
    // An empty error text is still a value and differs from having no error.
    EXPECT_NE(changed([](EditEntry &e) { e.applyError = ""; }), base);
    EXPECT_NE(changed([](EditEntry &e) { e.affectedSongs.append("/Songs/b.m8s"); }), base);

    // -0.0 and 0.0 compare equal although their bits differ, so the hash must treat them alike.
    // Hashing the raw bytes would break the rule that equal entries have equal hashes.
    const EditEntry minusZero = changed([](EditEntry &e) {
        e.parameters = TrimParameters{-0.0, 1.5, 2};
    });
    const EditEntry plusZero = changed([](EditEntry &e) {
        e.parameters = TrimParameters{0.0, 1.5, 2};
    });
    EXPECT_EQ(minusZero, plusZero);
    EXPECT_EQ(qHash(minusZero), qHash(plusZero));
    // NaN is not equal to itself, and that carries through to the entry, which then differs even
    // from itself.
    const EditEntry nan = changed([](EditEntry &e) {
        e.parameters = TrimParameters{std::numeric_limits<double>::quiet_NaN(), 1, 2};
    });
    EXPECT_NE(nan, nan);

    const FileFingerprint dated{1, QDateTime::fromSecsSinceEpoch(5, Qt::UTC), "a"};
    EXPECT_NE(dated, (FileFingerprint{1, std::nullopt, "a"}));
    // Both sides hold default values, so it is the kind of parameters alone that sets them apart.
    EXPECT_NE(EditParameters(TrimParameters{}), EditParameters(ProcessParameters{}));
}

TEST(EditRecordsTest, TheManifestDocumentIsSortedIndentedAndEscaped)
{
    EditManifest manifest{2, "M8_ABCD1234", {fullEntry(), test::trimEdit(test::kSecond)}};
    // The 678 milliseconds are there to be dropped: the text ends in 03:04:05Z, and reading gives
    // exactly 5 seconds.
    manifest.edits[0].createdAt = QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5, 678), Qt::UTC);
    const QByteArray bytes = EditJson::encodeManifest(manifest);
    // Encoding twice has to give the same bytes, so an unchanged manifest does not change on disk.
    EXPECT_EQ(bytes, EditJson::encodeManifest(manifest));
    EXPECT_TRUE(bytes.startsWith("{\n    \"backupRootName\": \"M8_ABCD1234\",\n    \"edits\": ["))
        << bytes.left(80).toStdString();
    // Slashes are written escaped. Reading takes both forms, as the next test shows.
    EXPECT_TRUE(bytes.contains(R"("sourceRelativePath": "\/.quillo-mac\/ABC\/kick.wav")"));
    EXPECT_TRUE(bytes.contains(R"("createdAt": "2025-01-02T03:04:05Z")"));
    EXPECT_FALSE(bytes.contains("null"));
    // indexOf() finds the first occurrence, which lies in the first entry. That one is the full
    // entry, so appliedAt is there to be found, and rising positions mean sorted keys.
    const qsizetype order[] = {bytes.indexOf("\"affectedSongs\""), bytes.indexOf("\"appliedAt\""),
                               bytes.indexOf("\"createdAt\""), bytes.indexOf("\"parameters\""),
                               bytes.indexOf("\"targetRelativePath\"")};
    EXPECT_TRUE(std::is_sorted(std::begin(order), std::end(order)));

    const EditManifest read = EditJson::decodeManifest(bytes);
    EXPECT_EQ(read.backupRootName, "M8_ABCD1234");
    ASSERT_EQ(read.edits.size(), 2);
    EXPECT_EQ(read.edits[0].createdAt, QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC));
    // The second entry can be compared whole. The first cannot, because its creation time lost the
    // milliseconds.
    EXPECT_EQ(read.edits[1], manifest.edits[1]);

    // JSON has no form for NaN or infinity, so encoding throws and does not write a null or a
    // made-up number. The check also covers values inside the free-form process parameters.
    manifest.edits[1].parameters = TrimParameters{std::nan(""), 1, 2};
    EXPECT_THROW(EditJson::encodeManifest(manifest), EditJson::EncodingError);
    manifest.edits[1].parameters =
        ProcessParameters{{{"gain", std::numeric_limits<double>::infinity()}}, 1};
    EXPECT_THROW(EditJson::encodeManifest(manifest), EditJson::EncodingError);
}

TEST(EditRecordsTest, ADocumentReadsWholeOrNotAtAll)
{
    // Placed behind a valid entry below: a single bad entry makes the whole document unreadable,
    // and the good one is not returned alone.
    QJsonObject noID = trimEditJson(test::kSecond);
    noID.remove("id");
    // Unknown top-level keys are ignored and schema version 1 reads as well as 2, but the version
    // has to be a whole number: "2" and 2.5 are refused.
    const struct {
        const char *name;
        QByteArray text;
        bool reads;
    } cases[] = {
        {"empty edits", test::manifestJson(1, "X", {}), true},
        {"extra top-level key", R"({"schemaVersion":2,"backupRootName":"X","edits":[],"n":1})",
         true},
        {"escaped and plain slashes", R"({"schemaVersion":2,"backupRootName":"a\/b/c","edits":[]})",
         true},
        {"no edits", R"({"schemaVersion":2,"backupRootName":"X"})", false},
        {"one entry without id", test::manifestJson(2, "X", {trimEditJson(kFirst), noID}), false},
        {"schema a string", R"({"schemaVersion":"2","backupRootName":"X","edits":[]})", false},
        {"schema 2.5", R"({"schemaVersion":2.5,"backupRootName":"X","edits":[]})", false},
        {"an array", "[]", false},
        {"not JSON", "{", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.reads)
            EXPECT_NO_THROW(EditJson::decodeManifest(c.text));
        else
            EXPECT_THROW(EditJson::decodeManifest(c.text), EditJson::DecodingError);
    }
    // Picks the case with escaped and plain slashes by its position, so the order of the table
    // matters here.
    EXPECT_EQ(EditJson::decodeManifest(cases[2].text).backupRootName, "a/b/c");
}

TEST(FileFingerprintTest, DigestsWhatItReads)
{
    test::TestTree tree;
    // The sizes sit at the edges of reading in chunks of 1 MiB: nothing to read, exactly 1,048,576
    // bytes, and one byte more, which needs a second, tiny read.
    const struct {
        const char *name;
        qint64 size;
    } cases[] = {{"empty", 0}, {"one chunk", 1 << 20}, {"one chunk and a byte", (1 << 20) + 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = tree.writeFileOfSize(c.name, c.size);
        const FileFingerprint print = FileFingerprint::compute(path);
        EXPECT_EQ(print.size, c.size);
        EXPECT_EQ(print.sha256,
                  QCryptographicHash::hash(tree.read(c.name), QCryptographicHash::Sha256).toHex());
        EXPECT_TRUE(print.modified.has_value());
    }
    EXPECT_THROW(FileFingerprint::compute(tree.path("missing")), std::system_error);
    // The stop is requested before the call, and the file, made in the loop above, is empty.
    // Cancelling therefore has to work even when there is no data to read.
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(FileFingerprint::compute(tree.path("empty"), stop.get_token()), Cancelled);
}

TEST(EditNamesTest, SanitizedFileNames)
{
    // Trailing dots and spaces are cut, and a name with nothing left becomes "_": that is how ".
    // ." ends up there, while the leading space of " .lead" stays. Forbidden characters are
    // replaced one for one, so seven of them give seven underscores. The pair \r\n counts as one
    // character and gives one underscore, but \n\r gives two.
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {"", "_"},
        {".", "_"},
        {"..", "_"},
        {". .", "_"},
        {"a:b/c", "a_b_c"},
        {"name. ", "name"},
        {" .lead", " .lead"},
        {"tab\there", "tab_here"},
        {"cr\r\nlf", "cr_lf"},
        {"lf\n\rcr", "lf__cr"},
        {"*?\"<>|\\", "_______"},
        {QString("del\x7f") + QChar(0xe9), QString("del\x7f") + QChar(0xe9)},
        // Scalars that change how a name reads without showing: C1 controls, bidi overrides,
        // zero-width characters, a tag character outside the first plane.
        {QString::fromUtf8("rtl\u202Egnp.wav"), "rtl_gnp.wav"},
        {QString::fromUtf8("next\u0085line\u009B.wav"), "next_line_.wav"},
        {QString::fromUtf8("zero\u200Bwidth\uFEFF.wav"), "zero_width_.wav"},
        {QString::fromUtf8("tag\U000E0041.wav"), "tag_.wav"},
        {QString::fromUtf8("caf\u00E9 \U0001F941.wav"),
         QString::fromUtf8("caf\u00E9 \U0001F941.wav")},
    };
    // The tag character takes two UTF-16 units in a QString yet yields one underscore, so whole
    // code points are replaced. The drum emoji also takes two units and is kept, so lying outside
    // the first plane is no reason for replacement.
    for (const auto &c : cases)
        EXPECT_EQ(sanitizedFileName(c.in), c.out) << c.in.toStdString();
}

TEST(EditNamesTest, MacPlaceholderPaths)
{
    // Given in lower case; the path has to hold it in upper case and without braces.
    const QUuid folder = QUuid::fromString(QStringLiteral("abcdefab-1234-1234-1234-1234567890ab"));
    const QString prefix = "/.quillo-mac/ABCDEFAB-1234-1234-1234-1234567890AB";
    // An empty path still needs a file name, so it gets the same "_" as an empty name.
    EXPECT_EQ(macPlaceholderPath(folder, ""), prefix + "/_");
    // Empty parts from doubled, leading or trailing slashes are dropped and do not turn into "_".
    EXPECT_EQ(macPlaceholderPath(folder, "//a//b.wav/"), prefix + "/a/b.wav");
    // Each part is cleaned like a file name: ".." becomes "_", so the result cannot climb out of
    // its folder, and "x:y.wav" becomes "x_y.wav".
    EXPECT_EQ(macPlaceholderPath(folder, "../x:y.wav"), prefix + "/_/x_y.wav");
}

} // namespace
} // namespace quillo
