/*
 * Turns device replies, coded text, changelog lines and file names into version values, and
 * compares, hashes and prints those values. The parsers share one strict shape: split the text or
 * match it whole, pass each number through readDigits(), and return nothing as soon as one part
 * does not fit, so a half-filled version never gets out. The model helpers tie the enum to its
 * spellings in file names and archive folders.
 */
#include "firmware/FirmwareVersion.h"

#include <QRegularExpression>
#include <QStringList>

namespace quillo {

namespace {

// Tests the characters itself because toLongLong() alone would also take a sign or surrounding
// spaces, such as "+6". Leading zeros pass, so "007" gives 7; a run too long for qint64 gives
// nothing.
std::optional<qint64> readDigits(const QString &piece)
{
    if (piece.isEmpty())
        return std::nullopt;
    for (const QChar c : piece) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = piece.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<FirmwareVersion> FirmwareVersion::fromDotted(const QString &text)
{
    // Empty parts are kept so that "6..1" still yields three pieces and fails on the empty one,
    // instead of shrinking to two.
    const QStringList pieces = text.split(u'.', Qt::KeepEmptyParts);
    if (pieces.size() != 3)
        return std::nullopt;
    FirmwareVersion version;
    qint64 *fields[] = {&version.major, &version.minor, &version.patch};
    for (int i = 0; i < 3; ++i) {
        const std::optional<qint64> value = readDigits(pieces[i]);
        if (!value)
            return std::nullopt;
        *fields[i] = *value;
    }
    return version;
}

std::optional<FirmwareVersion> FirmwareVersion::fromCoded(const QString &text)
{
    // Runs of spaces collapse here, so "4.1.0   B" gives two pieces. "4.1.0B" stays one piece and
    // fails later, as "0B" is not a number.
    const QStringList pieces = text.split(u' ', Qt::SkipEmptyParts);
    if (pieces.isEmpty() || pieces.size() > 2)
        return std::nullopt;
    std::optional<FirmwareVersion> version = fromDotted(pieces[0]);
    if (!version)
        return std::nullopt;
    if (pieces.size() == 2) {
        const QString &letter = pieces[1];
        if (letter.size() != 1 || letter[0] < u'A' || letter[0] > u'Z')
            return std::nullopt;
        version->letter = letter[0];
    }
    return version;
}

std::optional<FirmwareVersion> FirmwareVersion::fromChangelogLine(QString line)
{
    if (line.startsWith(QChar(0xFEFF)))
        line.remove(0, 1);
    // The pattern must cover the whole line, so a carriage return left after the version would
    // make an untitled entry fail.
    while (line.endsWith(u'\r'))
        line.chop(1);
    // For "2024-05-01 - Version 4.1.0 A&B - Title" the groups are 4, 1, 0 and "A&B"; without
    // letters the fourth group is empty.
    static const QRegularExpression entry(QRegularExpression::anchoredPattern(QStringLiteral(
        R"(\d{4}-\d{2}-\d{2} - Version (\d{1,3})\.(\d{1,3})\.(\d{1,3})(?: ?([A-Z](?:&[A-Z])?))?(?: - .+)?)")));
    const QRegularExpressionMatch match = entry.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    FirmwareVersion version;
    qint64 *fields[] = {&version.major, &version.minor, &version.patch};
    for (int i = 0; i < 3; ++i) {
        // The pattern's digits include other scripts' digits, which do not read as numbers.
        const std::optional<qint64> value = readDigits(match.captured(i + 1));
        if (!value)
            return std::nullopt;
        *fields[i] = *value;
    }
    const QString letters = match.captured(4);
    // Only a pair has three characters. "A&B" passes, while "B&A" and "A&A" are refused.
    if (letters.size() == 3 && !(letters[0] < letters[2]))
        return std::nullopt;
    if (!letters.isEmpty())
        version.letter = letters.back();
    return version;
}

std::optional<FirmwareVersion> FirmwareVersion::latestInChangelog(const QString &changelog)
{
    static const QRegularExpression breaks(
        QStringLiteral(R"(\r\n|[\n\v\f\r\x{85}\x{2028}\x{2029}])"));
    const QStringList lines = changelog.split(breaks, Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        // A byte order mark alone on its line is not whitespace to trimmed(), so it is skipped by
        // its own test.
        if (line.trimmed().isEmpty() || line == QString(QChar(0xFEFF)))
            continue;
        // The first line with text decides. If it is no entry the answer is nothing, rather than
        // the version of an older entry further down.
        return fromChangelogLine(line);
    }
    return std::nullopt;
}

QString FirmwareVersion::description() const
{
    QString text = QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(patch);
    if (letter)
        text += u' ' + *letter;
    return text;
}

size_t qHash(const FirmwareVersion &version, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, version.major);
    seed = combine(seed, version.minor);
    seed = combine(seed, version.patch);
    // Whether there is a letter is hashed as well, covering the same four fields as operator==.
    seed = combine(seed, version.letter.has_value());
    if (version.letter)
        seed = combine(seed, version.letter->unicode());
    return seed;
}

QString firmwareModelRawValue(FirmwareModel model)
{
    return model == FirmwareModel::model01 ? QStringLiteral("MODEL01") : QStringLiteral("MODEL02");
}

// The comparison is exact, so "model01" in lower case gives nothing.
std::optional<FirmwareModel> firmwareModelFromRawValue(const QString &raw)
{
    for (const FirmwareModel model : kFirmwareModels) {
        if (raw == firmwareModelRawValue(model))
            return model;
    }
    return std::nullopt;
}

QString firmwareModelFolderName(FirmwareModel model)
{
    return model == FirmwareModel::model01 ? QStringLiteral("Model01") : QStringLiteral("Model02");
}

std::optional<FirmwareBinName> FirmwareBinName::fromFileName(const QString &fileName)
{
    const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral(R"(M8_V(\d{1,3})_(\d{1,3})_(\d{1,3})([A-Z])?_(MODEL01|MODEL02)\.bin)")));
    const QRegularExpressionMatch match = pattern.match(fileName);
    if (!match.hasMatch())
        return std::nullopt;
    FirmwareBinName name;
    qint64 *fields[] = {&name.version.major, &name.version.minor, &name.version.patch};
    for (int i = 0; i < 3; ++i) {
        const std::optional<qint64> value = readDigits(match.captured(i + 1));
        if (!value)
            return std::nullopt;
        *fields[i] = *value;
    }
    if (const QString letter = match.captured(4); !letter.isEmpty())
        name.version.letter = letter[0];
    // The dereference cannot fail: the pattern lets through only the two spellings that
    // firmwareModelRawValue() produces.
    name.model = *firmwareModelFromRawValue(match.captured(5));
    return name;
}

std::strong_ordering operator<=>(const FirmwareVersion &a, const FirmwareVersion &b)
{
    if (const auto order = a.major <=> b.major; std::is_neq(order))
        return order;
    if (const auto order = a.minor <=> b.minor; std::is_neq(order))
        return order;
    if (const auto order = a.patch <=> b.patch; std::is_neq(order))
        return order;
    // The numbers are equal from here on. The resulting order is 4.1.0, 4.1.0 A, 4.1.0 B, 4.1.1.
    if (a.letter.has_value() != b.letter.has_value())
        return a.letter.has_value() ? std::strong_ordering::greater : std::strong_ordering::less;
    if (!a.letter)
        return std::strong_ordering::equal;
    return a.letter->unicode() <=> b.letter->unicode();
}

} // namespace quillo
