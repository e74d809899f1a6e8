/*
 * Covers the cleaning of file names and the fingerprint of a file: its size, modification date and
 * SHA-256. The fingerprint is computed from files of a test tree, compared with values worked out
 * separately, then taken through JSON and back. Cancelling, paths that cannot be read as files and
 * malformed JSON each have an exception type of their own.
 */
#include "edits/FileFingerprint.h"

#include "core/Cancellation.h"
#include "edits/FileNaming.h"
#include "support/TestTree.h"

#include <QCryptographicHash>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <system_error>

namespace quillo {
namespace {

TEST(FileNamingTest, SanitizedFileNames)
{
    struct Case {
        QString in;
        QString out;
    };
    // A CR LF pair gives one underscore, not two. Dots and spaces go from the end only, and a name
    // with nothing left becomes "_", so "..." does not end as an empty name.
    for (const Case &c : std::initializer_list<Case>{
             {QStringLiteral("Song: Intro.wav"), QStringLiteral("Song_ Intro.wav")},
             {QStringLiteral("a*b?c\"d<e>f|g\\h/i"), QStringLiteral("a_b_c_d_e_f_g_h_i")},
             {QStringLiteral("two\r\nlines\rand\ttab\x01"), QStringLiteral("two_lines_and_tab_")},
             {QStringLiteral("name. . ."), QStringLiteral("name")},
             {QStringLiteral(" lead stays"), QStringLiteral(" lead stays")},
             {QString(), QStringLiteral("_")},
             {QStringLiteral("."), QStringLiteral("_")},
             {QStringLiteral(".."), QStringLiteral("_")},
             {QStringLiteral("..."), QStringLiteral("_")},
             {QStringLiteral(".hidden"), QStringLiteral(".hidden")},
             {QStringLiteral("Ünïcödé ♪.wav"), QStringLiteral("Ünïcödé ♪.wav")},
         }) {
        EXPECT_EQ(sanitizedFileName(c.in), c.out) << c.in.toStdString();
    }
}

TEST(FileFingerprintTest, ComputesSizeDateAndDigest)
{
    test::TestTree tree;
    QByteArray content;
    // The odd 17 bytes leave a short last block for a reader that works in power-of-two blocks,
    // and that block must reach the digest too.
    for (int i = 0; i < 3 * 1048576 + 17; ++i)
        content.append(static_cast<char>(i * 7));
    const QString path = tree.writeFile(QStringLiteral("big.wav"), content);
    // The 250 ms show that compute() keeps fractions of a second, which the JSON text drops.
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC).addMSecs(250);
    tree.setModified(QStringLiteral("big.wav"), when);

    const FileFingerprint fingerprint = FileFingerprint::compute(path);
    EXPECT_EQ(fingerprint.size, content.size());
    EXPECT_EQ(fingerprint.modified, when);
    EXPECT_EQ(
        fingerprint.sha256,
        QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()));
    // This is the SHA-256 of no bytes: an empty file is hashed like any other.
    EXPECT_EQ(FileFingerprint::compute(tree.writeFile(QStringLiteral("empty"))).sha256,
              QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));

    // Stopped before the call, so the exception does not hang on timing.
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(FileFingerprint::compute(path, stop.get_token()), Cancelled);
    EXPECT_THROW(FileFingerprint::compute(tree.path(QStringLiteral("missing"))), std::system_error);
    EXPECT_THROW(FileFingerprint::compute(tree.mkdir(QStringLiteral("folder"))), std::system_error);
}

TEST(FileFingerprintTest, JsonRoundTripAndRefusals)
{
    FileFingerprint fingerprint{42, QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC),
                                QString(64, u'a')};
    const QJsonObject json = toJson(fingerprint);
    EXPECT_EQ(json.value(QStringLiteral("modified")).toString(),
              QStringLiteral("2023-11-14T22:13:20Z"));
    EXPECT_EQ(fileFingerprintFromJson(json), fingerprint);
    // An unknown date leaves its key out, and a missing key reads back as no date.
    fingerprint.modified.reset();
    EXPECT_FALSE(toJson(fingerprint).contains(QStringLiteral("modified")));
    EXPECT_EQ(fileFingerprintFromJson(toJson(fingerprint)), fingerprint);

    // Fractions are dropped on writing.
    EXPECT_EQ(isoDateText(QDateTime::fromMSecsSinceEpoch(1700000000999, Qt::UTC)),
              QStringLiteral("2023-11-14T22:13:20Z"));
    // In turn: no size, a fractional size, no digest, a date that does not parse, a date of the
    // wrong type, and no object at all. A date may be absent, but a bad one is an error.
    for (const char *bad : {R"({"sha256": "x"})", R"({"size": 1.5, "sha256": "x"})",
                            R"({"size": 1})", R"({"size": 1, "sha256": "x", "modified": "May"})",
                            R"({"size": 1, "sha256": "x", "modified": 3})", "[]"}) {
        const QJsonDocument document = QJsonDocument::fromJson(bad);
        const QJsonValue value =
            document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
        EXPECT_THROW(fileFingerprintFromJson(value), FileFingerprintJsonError) << bad;
    }
}

} // namespace
} // namespace quillo
