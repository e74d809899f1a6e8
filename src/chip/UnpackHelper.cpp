/*
 * Gets archive members out of an external helper program and turns the JSON it prints into
 * entries. Extraction runs the helper first, then decodes its output; decoding only builds file
 * paths under the scratch folder and doesn't check that the files exist. No state is kept between
 * calls. One malformed item makes the whole listing fail, so a caller never gets a partial result.
 */
#include "chip/UnpackHelper.h"

#include "chip/ArchiveFormats.h"
#include "chip/ChipTuneService.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include <cmath>

namespace quillo::UnpackHelper {

namespace {

[[noreturn]] void damaged()
{
    throw ArchiveService::Failure(QString::fromLatin1(ArchiveService::kDamagedText));
}

// Takes both letter cases and gives -1 for anything else, which decodePath() turns into a damaged
// listing.
int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Names that are not valid UTF-8 are read as Latin-1, where each byte is one character, so this
// can't fail: the bytes 63 61 66 E9 become "café".
QString decodeComponent(const QByteArray &bytes)
{
    // Stateless makes a sequence cut off at the end count as an error instead of being held for a
    // next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() is lazy: storing into a QString does the conversion, so hasError() means something
    // only after this line.
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

// The "path" value: hexadecimal bytes, split at each "/" byte, empty pieces dropped.
QStringList decodePath(const QJsonValue &value)
{
    if (!value.isString())
        damaged();
    const QString hex = value.toString();
    if (hex.size() % 2 != 0)
        damaged();
    QByteArray bytes;
    bytes.reserve(hex.size() / 2);
    for (qsizetype i = 0; i < hex.size(); i += 2) {
        const int high = hexDigit(hex[i]);
        const int low = hexDigit(hex[i + 1]);
        if (high < 0 || low < 0)
            damaged();
        bytes.append(char(high * 16 + low));
    }
    QStringList components;
    // Splitting comes before decoding, so each piece picks its own encoding. "4C2F2F41" is the
    // bytes 4C 2F 2F 41 and gives "L" and "A".
    for (const QByteArray &piece : bytes.split('/')) {
        if (!piece.isEmpty())
            components.append(decodeComponent(piece));
    }
    return components;
}

// An optional key: absent and null are both "not there"; any other type is a bad listing.
bool present(const QJsonObject &item, const QString &key)
{
    return item.contains(key) && !item.value(key).isNull();
}

} // namespace

QByteArray run(const ChipTuneService &service, const QStringList &arguments, double timeoutSeconds,
               qsizetype outputCap)
{
    const std::optional<QString> helper = service.findHelperNamed(QStringLiteral("quillo-unpack"));
    if (!helper)
        throw ArchiveService::Failure(QStringLiteral("QUILLO-UNPACK IS MISSING FROM THE APP"));
    return ChipTuneService::runHelper(*helper, arguments, outputCap, timeoutSeconds);
}

std::vector<Entry> decodeListing(const QByteArray &json, const QString &scratch)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        damaged();
    const QJsonValue entries = document.object().value(QStringLiteral("entries"));
    if (!entries.isArray())
        damaged();
    const QDir folder(scratch);
    std::vector<Entry> result;
    for (const auto &value : entries.toArray()) {
        if (!value.isObject())
            damaged();
        const QJsonObject item = value.toObject();
        const QJsonValue kind = item.value(QStringLiteral("kind"));
        if (!kind.isString())
            damaged();
        const QString path = QStringLiteral("path");
        const QString file = QStringLiteral("file");
        // Wrong types fail the listing whatever the kind, as a typed decoder would.
        if (present(item, path) && !item.value(path).isString())
            damaged();
        std::optional<qint64> number;
        if (present(item, file)) {
            const QJsonValue n = item.value(file);
            const double d = n.toDouble();
            if (!n.isDouble() || d != std::floor(d) || std::abs(d) > 9.0e15)
                damaged();
            number = qint64(d);
        }
        Entry entry;
        const QString name = kind.toString();
        if (name == u"file") {
            if (!number)
                damaged();
            entry.kind = Entry::Kind::file;
            entry.file = folder.filePath(QString::number(*number));
            // A missing or null path passes the check above but fails here, since decodePath()
            // accepts only a string.
            entry.path = decodePath(item.value(path));
        } else if (name == u"dir") {
            entry.kind = Entry::Kind::folder;
            entry.path = decodePath(item.value(path));
        } else if (name == u"link") {
            entry.kind = Entry::Kind::link;
        } else {
            // An unknown kind still yields an entry, so the result matches the listing item for
            // item.
            entry.kind = Entry::Kind::unsupported;
        }
        result.push_back(std::move(entry));
    }
    return result;
}

std::vector<Entry> extractLHA(const ChipTuneService &service, const QString &archive,
                              const QString &scratch)
{
    const QByteArray listing =
        run(service, {QStringLiteral("lha"), archive, scratch}, kLHATimeout, kLHAOutputCap);
    return decodeListing(listing, scratch);
}

} // namespace quillo::UnpackHelper
