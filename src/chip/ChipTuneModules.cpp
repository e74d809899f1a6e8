/*
 * Handles tracker modules from file name to rendered audio. moduleFormat judges a name without
 * opening the file. moduleInfo runs the render helper's info command and passes its JSON to
 * decodeModuleInfo, which reads it through strict typed getters; these throw ChipJsonMismatch,
 * which is turned there into the one Failure a caller sees. renderModule builds its command line
 * with moduleRenderArguments and runs the same helper, removing the output if the run fails.
 */
#include "chip/ChipFileNames.h"
#include "chip/ChipTuneService.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace quillo {

namespace {

constexpr double kInfoTimeout = 15;
constexpr double kRenderExtraTime = 10;

// A member of the wrong type, or a missing required one.
struct ChipJsonMismatch {
};

// Serves as the base of the typed getters: a missing key throws here, while an explicit JSON null
// gets through and is then refused by their type checks.
QJsonValue chipJsonMember(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined())
        throw ChipJsonMismatch();
    return value;
}

QString chipJsonString(const QJsonObject &object, const char *key)
{
    const QJsonValue value = chipJsonMember(object, key);
    if (!value.isString())
        throw ChipJsonMismatch();
    return value.toString();
}

double chipJsonNumber(const QJsonObject &object, const char *key)
{
    const QJsonValue value = chipJsonMember(object, key);
    if (!value.isDouble())
        throw ChipJsonMismatch();
    return value.toDouble();
}

// JSON numbers are read as doubles, so 3.0 is taken as 3 while 3.5 is refused. The range test has
// to come before the cast, because converting an out-of-range double to qint64 is undefined
// behaviour.
qint64 chipJsonInteger(const QJsonObject &object, const char *key)
{
    const double number = chipJsonNumber(object, key);
    // 2^63 is the first double beyond qint64.
    if (std::trunc(number) != number || number < -9.2233720368547758e18 ||
        number >= 9.2233720368547758e18)
        throw ChipJsonMismatch();
    return qint64(number);
}

bool chipJsonBool(const QJsonObject &object, const char *key)
{
    const QJsonValue value = chipJsonMember(object, key);
    if (!value.isBool())
        throw ChipJsonMismatch();
    return value.toBool();
}

ModuleSample chipDecodeSample(const QJsonValue &element)
{
    if (!element.isObject())
        throw ChipJsonMismatch();
    const QJsonObject object = element.toObject();
    ModuleSample sample;
    sample.index = chipJsonInteger(object, "index");
    sample.name = chipJsonString(object, "name");
    sample.frames = chipJsonInteger(object, "frames");
    sample.rate = chipJsonInteger(object, "rate");
    sample.bits = chipJsonInteger(object, "bits");
    sample.channels = chipJsonInteger(object, "channels");
    // The bounds count only for a looping sample, and only as a non-empty range.
    if (chipJsonBool(object, "loop") && object.contains(QLatin1String("loopStart"))) {
        const qint64 start = chipJsonInteger(object, "loopStart");
        if (object.contains(QLatin1String("loopEnd"))) {
            const qint64 end = chipJsonInteger(object, "loopEnd");
            // Equal or reversed bounds, such as 100 and 100, leave the sample without a loop
            // instead of failing the decode; a start without an end does the same.
            if (start < end)
                sample.loop = ModuleSample::Loop{start, end};
        }
    }
    if (object.contains(QLatin1String("pingPong")))
        sample.pingPong = chipJsonBool(object, "pingPong");
    return sample;
}

QString chipSeconds(double seconds)
{
    return QString::asprintf("%.3f", seconds);
}

} // namespace

std::optional<QString> ChipTuneService::moduleFormat(const QString &fileName)
{
    const QString name = fileName.toLower();
    const qsizetype lastDot = name.lastIndexOf(u'.');
    // A name whose only dot comes first, like .mod, has no extension here. An extension wins over
    // a prefix: mod.tune.xm gives xm.
    if (lastDot > 0) {
        const QString extension = name.mid(lastDot + 1);
        if (moduleExtensions().contains(extension))
            return extension;
    }
    // An Amiga name: format prefix, dot, title.
    const qsizetype firstDot = name.indexOf(u'.');
    if (firstDot <= 0)
        return std::nullopt;
    const QString prefix = name.left(firstDot);
    // For mod.title the prefix is mod and the rest is title. A second dot, as in mod.my.song, or a
    // rest that names another file type, as in mod.txt or mod.wav, gives no format.
    const QString rest = name.mid(firstDot + 1);
    if (!moduleExtensions().contains(prefix) || rest.isEmpty() || rest.contains(u'.') ||
        notModuleSuffixes().contains(rest) || audioFileExtensions().contains(rest) ||
        archiveExtensions().contains(rest))
        return std::nullopt;
    return prefix;
}

ModuleInfo ChipTuneService::decodeModuleInfo(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    try {
        if (error.error != QJsonParseError::NoError || !document.isObject())
            throw ChipJsonMismatch();
        const QJsonObject object = document.object();
        ModuleInfo info;
        info.title = chipJsonString(object, "title");
        info.type = chipJsonString(object, "type");
        info.channels = chipJsonInteger(object, "channels");
        info.duration = chipJsonNumber(object, "duration");
        const QJsonValue samples = chipJsonMember(object, "samples");
        if (!samples.isArray())
            throw ChipJsonMismatch();
        // One malformed sample throws out of the loop, so the caller gets either the full list or
        // a Failure, never part of it.
        for (const auto &element : samples.toArray())
            info.samples.push_back(chipDecodeSample(element));
        return info;
    } catch (const ChipJsonMismatch &) {
        throw Failure(QStringLiteral("NOT A MODULE QUILLO CAN READ"));
    }
}

ModuleInfo ChipTuneService::moduleInfo(const QString &path) const
{
    return decodeModuleInfo(
        runRenderHelper({QStringLiteral("info"), path}, kFactsOutputCap, kInfoTimeout));
}

QStringList ChipTuneService::moduleRenderArguments(const QString &path, const QString &output,
                                                   const ModuleRenderRequest &request)
{
    // The order is fixed. A start of 1.5, a length of 400 and muted channels 0 and 3 end the list
    // with 1.500, 300.000, 44100 and "0,3"; with nothing muted the last argument is left off.
    QStringList arguments{QStringLiteral("render"),
                          path,
                          output,
                          chipSeconds(std::max(request.start, 0.0)),
                          chipSeconds(std::min(request.length, kLongestRender)),
                          QStringLiteral("44100")};
    if (!request.mutedChannels.empty()) {
        QStringList channels;
        for (const int channel : request.mutedChannels)
            channels << QString::number(channel);
        arguments << channels.join(u',');
    }
    return arguments;
}

void ChipTuneService::renderModule(const QString &path, const QString &output,
                                   const ModuleRenderRequest &request) const
{
    renderRemovingOnFailure(output, [&] {
        // A request for 30 seconds gives the helper 40 seconds to finish before runHelper throws
        // and the partial file is deleted.
        runRenderHelper(moduleRenderArguments(path, output, request), kRenderOutputCap,
                        request.length + kRenderExtraTime);
    });
}

QString ChipTuneService::temporaryWAVPath()
{
    // The random UUID keeps renders that run at the same time from writing to one file.
    return QDir(QDir::tempPath())
        .filePath(QStringLiteral("quillo-chip-") +
                  QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                  QStringLiteral(".wav"));
}

} // namespace quillo
