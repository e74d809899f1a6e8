/*
 * Writes recipes, inserts, tunings and time signatures as JSON objects and reads them back. Small
 * helpers carry the policy for all records: a missing or null key is absent, a value of the wrong
 * kind throws RecipeJsonError naming its key, and numbers must be finite to be written. Records
 * are nested by handing a reader or writer function to the list and optional helpers, so an error
 * deep inside ends the whole read. Readers build a local value and return it only when complete,
 * so a failed read leaves no half-filled result behind.
 */
#include "samples/RecipeJson.h"

#include <QByteArray>
#include <QJsonArray>
#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillo::RecipeJson {
namespace {

// Never returns, which lets callers go on to use a value straight after their check without
// another branch.
[[noreturn]] void fail(const QString &text)
{
    throw RecipeJsonError(text.toStdString());
}

QString keyText(const char *key)
{
    return QLatin1Char('"') + QLatin1String(key) + QLatin1Char('"');
}

// The value under `key`, or nothing when the key is missing or null.
std::optional<QJsonValue> present(const QJsonObject &object, const char *key)
{
    // QJsonObject gives an undefined value for a missing key. Folding null into the same case
    // means a key can be cleared by writing null.
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return value;
}

// An explicit null fails here just like a missing key, because present treats them alike.
QJsonValue required(const QJsonObject &object, const char *key)
{
    const std::optional<QJsonValue> value = present(object, key);
    if (!value)
        fail(QStringLiteral("No value for required key %1").arg(keyText(key)));
    return *value;
}

[[noreturn]] void mismatch(const char *key, const char *expected)
{
    fail(QStringLiteral("Expected %1 for key %2").arg(QLatin1String(expected), keyText(key)));
}

double asDouble(const QJsonValue &value, const char *key)
{
    if (!value.isDouble())
        mismatch(key, "a number");
    return value.toDouble();
}

std::optional<double> optionalDouble(const QJsonObject &object, const char *key)
{
    const std::optional<QJsonValue> value = present(object, key);
    if (!value)
        return std::nullopt;
    return asDouble(*value, key);
}

double doubleOr(const QJsonObject &object, const char *key, double fallback)
{
    return optionalDouble(object, key).value_or(fallback);
}

bool boolOr(const QJsonObject &object, const char *key, bool fallback)
{
    const std::optional<QJsonValue> value = present(object, key);
    if (!value)
        return fallback;
    // The numbers 0 and 1 are not taken for booleans; they fail like any other wrong kind.
    if (!value->isBool())
        mismatch(key, "a boolean");
    return value->toBool();
}

std::string asText(const QJsonValue &value, const char *key)
{
    if (!value.isString())
        mismatch(key, "a string");
    return value.toString().toStdString();
}

std::uint32_t requiredCode(const QJsonObject &object, const char *key)
{
    const double number = asDouble(required(object, key), key);
    // Accepts 0 to 4294967295, which a double holds exactly. 4294967296, -1 and 1.5 are refused
    // before the cast, which would be undefined or lose the fraction.
    if (!(number >= 0) || number > std::numeric_limits<std::uint32_t>::max() ||
        number != std::floor(number))
        mismatch(key, "an unsigned 32-bit integer");
    return static_cast<std::uint32_t>(number);
}

QJsonObject asObject(const QJsonValue &value, const char *what)
{
    // Without this check toObject would give an empty object, and a record made of optional keys
    // would read as all defaults.
    if (!value.isObject())
        fail(QStringLiteral("Expected an object for %1").arg(QLatin1String(what)));
    return value.toObject();
}

// A JSON number; refuses what Qt would silently write as null.
QJsonValue number(double value, const char *key)
{
    if (!std::isfinite(value))
        fail(QStringLiteral("Cannot write the non-finite number %1 for key %2")
                 .arg(value)
                 .arg(keyText(key)));
    return value;
}

// Strings such as effect names and uris are held as UTF-8. The overload below takes a string_view
// as Latin-1, so the argument's type decides the decoding.
QString text(const std::string &utf8)
{
    return QString::fromStdString(utf8);
}

// The size is passed along because a string_view need not end in a null character.
QString text(std::string_view latin1)
{
    return QString::fromLatin1(latin1.data(), static_cast<qsizetype>(latin1.size()));
}

void insertIfPresent(QJsonObject &object, const char *key, const std::optional<double> &value)
{
    // An absent value writes no key at all, and optionalDouble reads that back as absent.
    if (value)
        object.insert(QLatin1String(key), number(*value, key));
}

template <typename Enum, std::size_t N>
void insertIfPresent(QJsonObject &object, const char *key, const std::optional<Enum> &value,
                     const std::array<RawCase<Enum>, N> &cases)
{
    if (value)
        object.insert(QLatin1String(key), text(rawOf(cases, *value)));
}

// An enumeration read leniently: whatever names no case reads as absent.
template <typename Enum, std::size_t N>
std::optional<Enum> lenientCase(const QJsonObject &object, const char *key,
                                const std::array<RawCase<Enum>, N> &cases)
{
    // Unlike the strict helpers, this one does not throw on a wrong kind or an unknown name, so
    // one unfamiliar style does not stop the whole recipe from loading. The unknown name is not
    // kept, and the next write omits the key.
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        return std::nullopt;
    return caseOf(cases, value.toString().toStdString());
}

QJsonArray rangeJson(const ClosedRange &range, const char *key)
{
    return QJsonArray{number(range.lower, key), number(range.upper, key)};
}

// An array whose first two elements are numbers with lower ≤ upper.
ClosedRange asRange(const QJsonValue &value, const char *key)
{
    // toArray gives an empty array for any other kind, so the tests below can share one message.
    // Elements after the second are ignored: [0.5, 2, 9] reads as 0.5 to 2.
    const QJsonArray array = value.toArray();
    if (!value.isArray() || array.size() < 2 || !array.at(0).isDouble() || !array.at(1).isDouble())
        mismatch(key, "an array of two numbers");
    const ClosedRange range{array.at(0).toDouble(), array.at(1).toDouble()};
    // Equal bounds pass, so an empty range such as [2, 2] is accepted while [2, 1] throws.
    if (!(range.lower <= range.upper))
        fail(QStringLiteral("Range for key %1 has its lower bound above its upper bound")
                 .arg(keyText(key)));
    return range;
}

// A missing list and an empty one read the same. Order is kept, and the first element that `read`
// refuses ends the whole list by its exception.
template <typename Record>
std::vector<Record> listOr(const QJsonObject &object, const char *key,
                           Record (*read)(const QJsonValue &))
{
    std::vector<Record> list;
    const std::optional<QJsonValue> value = present(object, key);
    if (!value)
        return list;
    if (!value->isArray())
        mismatch(key, "an array");
    const QJsonArray array = value->toArray();
    list.reserve(static_cast<std::size_t>(array.size()));
    for (const QJsonValue element : array)
        list.push_back(read(element));
    return list;
}

// The array keeps the list's order, so listOr with the matching reader restores the same sequence.
template <typename Record>
QJsonArray listJson(const std::vector<Record> &list, QJsonObject (*write)(const Record &))
{
    QJsonArray array;
    for (const Record &element : list)
        array.append(write(element));
    return array;
}

// Absence is decided by the key alone: {} under "compressor" is a compressor with default
// settings, whereas null or no key means none.
template <typename Record>
std::optional<Record> optionalRecord(const QJsonObject &object, const char *key,
                                     Record (*read)(const QJsonValue &))
{
    const std::optional<QJsonValue> value = present(object, key);
    if (!value)
        return std::nullopt;
    return read(*value);
}

// Every field is written even at its default, so the stored slice does not depend on the fallbacks
// of the reader.
QJsonObject sliceJson(const SampleSlice &slice)
{
    return QJsonObject{
        {"position", number(slice.position, "position")},
        {"gainDB", number(slice.gainDB, "gainDB")},
        {"reverse", slice.reverse},
        {"normalize", slice.normalize},
        {"fadeIn", number(slice.fadeIn, "fadeIn")},
        {"fadeOut", number(slice.fadeOut, "fadeOut")},
        {"fadeInCurve", number(slice.fadeInCurve, "fadeInCurve")},
        {"fadeOutCurve", number(slice.fadeOutCurve, "fadeOutCurve")},
    };
}

SampleSlice sliceFromJson(const QJsonValue &value)
{
    const QJsonObject object = asObject(value, "a slice");
    // Only the position is required. The other fallbacks leave the slice plain: no gain, no fades,
    // played forwards and not normalized.
    SampleSlice slice;
    slice.position = asDouble(required(object, "position"), "position");
    slice.gainDB = doubleOr(object, "gainDB", 0);
    slice.reverse = boolOr(object, "reverse", false);
    slice.normalize = boolOr(object, "normalize", false);
    slice.fadeIn = doubleOr(object, "fadeIn", 0);
    slice.fadeOut = doubleOr(object, "fadeOut", 0);
    slice.fadeInCurve = doubleOr(object, "fadeInCurve", 0);
    slice.fadeOutCurve = doubleOr(object, "fadeOutCurve", 0);
    return slice;
}

QJsonObject loopRegionJson(const SampleLoopRegion &region)
{
    return QJsonObject{{"start", number(region.start, "start")},
                       {"end", number(region.end, "end")}};
}

SampleLoopRegion loopRegionFromJson(const QJsonValue &value)
{
    const QJsonObject object = asObject(value, "the loop region");
    // A region that is present must name both ends; neither has a fallback. Leaving out the region
    // itself is decided by the recipe reader.
    return SampleLoopRegion{asDouble(required(object, "start"), "start"),
                            asDouble(required(object, "end"), "end")};
}

QJsonObject stretchJson(const SampleLeadIn::Stretch &stretch)
{
    QJsonObject object{
        {"start", number(stretch.start, "start")},
        {"end", number(stretch.end, "end")},
        {"reverse", stretch.reverse},
        {"gainDB", number(stretch.gainDB, "gainDB")},
        {"followsNormalize", stretch.followsNormalize},
    };
    // Absent means the stretch carries no range of its own for normalizing, so no key is written,
    // and the reader leaves the field empty again.
    if (stretch.normalizing)
        object.insert(QStringLiteral("normalizing"),
                      rangeJson(*stretch.normalizing, "normalizing"));
    return object;
}

SampleLeadIn::Stretch stretchFromJson(const QJsonValue &value)
{
    const QJsonObject object = asObject(value, "a lead-in stretch");
    SampleLeadIn::Stretch stretch;
    stretch.start = asDouble(required(object, "start"), "start");
    stretch.end = asDouble(required(object, "end"), "end");
    stretch.reverse = boolOr(object, "reverse", false);
    stretch.gainDB = doubleOr(object, "gainDB", 0);
    // Goes through asRange, so a reversed range here throws, while start and end above are read as
    // two separate numbers.
    if (const std::optional<QJsonValue> range = present(object, "normalizing"))
        stretch.normalizing = asRange(*range, "normalizing");
    stretch.followsNormalize = boolOr(object, "followsNormalize", false);
    return stretch;
}

QJsonObject leadInJson(const SampleLeadIn &leadIn)
{
    return QJsonObject{{"stretches", listJson(leadIn.stretches, &stretchJson)}};
}

SampleLeadIn leadInFromJson(const QJsonValue &value)
{
    const QJsonObject object = asObject(value, "the lead-in");
    // Called only for its exception: listOr alone would read a missing list as empty and let {}
    // pass as a lead-in. An empty array is still accepted.
    required(object, "stretches");
    return SampleLeadIn{listOr(object, "stretches", &stretchFromJson)};
}

QJsonObject effectJson(const SampleEffect &effect)
{
    // Forwards to the public overload, so inserts within a recipe and inserts stored by themselves
    // share one format.
    return toJson(effect);
}

} // namespace

QJsonObject toJson(const SampleEffect &effect)
{
    QJsonObject object{
        {"type", static_cast<qint64>(effect.type)},
        {"subtype", static_cast<qint64>(effect.subtype)},
        {"manufacturer", static_cast<qint64>(effect.manufacturer)},
        {"name", text(effect.name)},
        {"manufacturerName", text(effect.manufacturerName)},
        {"bypass", effect.bypass},
        {"inputGainDB", number(effect.inputGainDB, "inputGainDB")},
        {"outputGainDB", number(effect.outputGainDB, "outputGainDB")},
        {"targetPeakDB", number(effect.targetPeakDB, "targetPeakDB")},
    };
    // JSON has no binary type, so the state travels as Base64 text, growing by about a third: 300
    // bytes become 400 characters. The bytes are written unchanged and not interpreted.
    if (effect.state) {
        const QByteArray bytes(reinterpret_cast<const char *>(effect.state->data()),
                               static_cast<qsizetype>(effect.state->size()));
        object.insert(QStringLiteral("state"), QString::fromLatin1(bytes.toBase64()));
    }
    if (effect.uri)
        object.insert(QStringLiteral("uri"), text(*effect.uri));
    return object;
}

SampleEffect sampleEffectFromJson(const QJsonValue &value)
{
    const QJsonObject object = asObject(value, "an insert");
    SampleEffect effect;
    // The three codes and the name identify the insert and are required; everything after them has
    // a fallback or may stay absent.
    effect.type = requiredCode(object, "type");
    effect.subtype = requiredCode(object, "subtype");
    effect.manufacturer = requiredCode(object, "manufacturer");
    effect.name = asText(required(object, "name"), "name");
    if (const std::optional<QJsonValue> maker = present(object, "manufacturerName"))
        effect.manufacturerName = asText(*maker, "manufacturerName");
    if (const std::optional<QJsonValue> state = present(object, "state")) {
        // Tested here and not through asText so that the message asks for Base64 whichever way the
        // value is wrong.
        if (!state->isString())
            mismatch("state", "a Base64 string");
        // By default Qt skips characters outside the Base64 alphabet, which would turn a damaged
        // text into a different state. Aborting makes it an error. Characters beyond Latin-1
        // become "?" in toLatin1, which is not in the alphabet either, so they fail too.
        const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
            state->toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            mismatch("state", "a Base64 string");
        effect.state.emplace(decoded.decoded.begin(), decoded.decoded.end());
    }
    effect.bypass = boolOr(object, "bypass", false);
    // Gains out of range are pulled in, not refused: 30 reads as 24 and -40 as -24. The target
    // peak below is taken as it stands.
    effect.inputGainDB = std::clamp(doubleOr(object, "inputGainDB", 0), -24.0, 24.0);
    effect.outputGainDB = std::clamp(doubleOr(object, "outputGainDB", 0), -24.0, 24.0);
    effect.targetPeakDB = doubleOr(object, "targetPeakDB", -12);
    if (const std::optional<QJsonValue> uri = present(object, "uri"))
        effect.uri = asText(*uri, "uri");
    return effect;
}

QJsonObject toJson(const CompressorSettings &settings)
{
    // These five settings have plain values and are written each time. The ones below are
    // optional, and a missing key keeps "not set" distinct from a set value that equals the
    // default.
    QJsonObject object{
        {"thresholdDB", number(settings.thresholdDB, "thresholdDB")},
        {"ratio", number(settings.ratio, "ratio")},
        {"attackMS", number(settings.attackMS, "attackMS")},
        {"releaseMS", number(settings.releaseMS, "releaseMS")},
        {"kneeDB", number(settings.kneeDB, "kneeDB")},
    };
    insertIfPresent(object, "makeupDB", settings.makeupDB);
    insertIfPresent(object, "style", settings.style, kCompressorStyles);
    insertIfPresent(object, "holdMS", settings.holdMS);
    insertIfPresent(object, "sidechainHPFHz", settings.sidechainHPFHz);
    insertIfPresent(object, "mix", settings.mix);
    insertIfPresent(object, "busRelease", settings.busRelease, kCompressorBusReleases);
    return object;
}

CompressorSettings compressorSettingsFromJson(const QJsonValue &value)
{
    const QJsonObject object = asObject(value, "the compressor");
    CompressorSettings settings;
    // The fallback is the value the new settings already hold, so the defaults live in
    // CompressorSettings alone and a change there reaches recipes that lack the key.
    settings.thresholdDB = doubleOr(object, "thresholdDB", settings.thresholdDB);
    settings.ratio = doubleOr(object, "ratio", settings.ratio);
    settings.attackMS = doubleOr(object, "attackMS", settings.attackMS);
    settings.releaseMS = doubleOr(object, "releaseMS", settings.releaseMS);
    settings.kneeDB = doubleOr(object, "kneeDB", settings.kneeDB);
    settings.makeupDB = optionalDouble(object, "makeupDB");
    // The two enumerations are read leniently, so an unknown style leaves the field empty, while a
    // number of the wrong kind in any other setting throws.
    settings.style = lenientCase(object, "style", kCompressorStyles);
    settings.holdMS = optionalDouble(object, "holdMS");
    settings.sidechainHPFHz = optionalDouble(object, "sidechainHPFHz");
    settings.mix = optionalDouble(object, "mix");
    settings.busRelease = lenientCase(object, "busRelease", kCompressorBusReleases);
    return settings;
}

QJsonObject toJson(const TapeSettings &settings)
{
    // Drive, tone and mix are written each time; the optional settings below appear only when set,
    // so the reader can tell an unset speed or mode from a chosen one.
    QJsonObject object{
        {"driveDB", number(settings.driveDB, "driveDB")},
        {"tone", number(settings.tone, "tone")},
        {"mix", number(settings.mix, "mix")},
    };
    insertIfPresent(object, "speed", settings.speed, kTapeSpeeds);
    insertIfPresent(object, "biasDB", settings.biasDB);
    insertIfPresent(object, "mode", settings.mode, kTapeModes);
    insertIfPresent(object, "wowFlutter", settings.wowFlutter);
    insertIfPresent(object, "hiss", settings.hiss);
    insertIfPresent(object, "dropouts", settings.dropouts);
    return object;
}

TapeSettings tapeSettingsFromJson(const QJsonValue &value)
{
    const QJsonObject object = asObject(value, "the tape");
    TapeSettings settings;
    // As with the compressor, a missing key keeps the default that TapeSettings was constructed
    // with.
    settings.driveDB = doubleOr(object, "driveDB", settings.driveDB);
    settings.tone = doubleOr(object, "tone", settings.tone);
    settings.mix = doubleOr(object, "mix", settings.mix);
    settings.speed = lenientCase(object, "speed", kTapeSpeeds);
    settings.biasDB = optionalDouble(object, "biasDB");
    settings.mode = lenientCase(object, "mode", kTapeModes);
    settings.wowFlutter = optionalDouble(object, "wowFlutter");
    settings.hiss = optionalDouble(object, "hiss");
    settings.dropouts = optionalDouble(object, "dropouts");
    return settings;
}

QJsonObject toJson(const SampleProcessing &recipe)
{
    // The plain fields form the fixed part of the object, with empty lists written as empty
    // arrays. Optional fields follow one by one, because each adds its key only when it holds a
    // value.
    QJsonObject object{
        {"trim", rangeJson(recipe.trim, "trim")},
        {"fadeIn", number(recipe.fadeIn, "fadeIn")},
        {"fadeOut", number(recipe.fadeOut, "fadeOut")},
        {"fadeInCurve", number(recipe.fadeInCurve, "fadeInCurve")},
        {"fadeOutCurve", number(recipe.fadeOutCurve, "fadeOutCurve")},
        {"gainDB", number(recipe.gainDB, "gainDB")},
        {"normalize", recipe.normalize},
        {"reverse", recipe.reverse},
        {"loopWholeSample", recipe.loopWholeSample},
        {"limit", recipe.limit},
        {"slices", listJson(recipe.slices, &sliceJson)},
        {"effects", listJson(recipe.effects, &effectJson)},
        {"effectTail", recipe.effectTail},
    };
    insertIfPresent(object, "inputGainDB", recipe.inputGainDB);
    if (recipe.loopRegion)
        object.insert(QStringLiteral("loopRegion"), loopRegionJson(*recipe.loopRegion));
    insertIfPresent(object, "limiterCeilingDB", recipe.limiterCeilingDB);
    insertIfPresent(object, "limiterReleaseMS", recipe.limiterReleaseMS);
    if (recipe.limiterAutoRelease)
        object.insert(QStringLiteral("limiterAutoRelease"), *recipe.limiterAutoRelease);
    insertIfPresent(object, "limiterStyle", recipe.limiterStyle, kLimiterStyles);
    // The key's presence is what switches the stage on again after reading: ProcessingChain looks
    // at whether the optional holds a value.
    if (recipe.compressor)
        object.insert(QStringLiteral("compressor"), toJson(*recipe.compressor));
    if (recipe.tape)
        object.insert(QStringLiteral("tape"), toJson(*recipe.tape));
    if (recipe.leadIn)
        object.insert(QStringLiteral("leadIn"), leadInJson(*recipe.leadIn));
    insertIfPresent(object, "positionOffset", recipe.positionOffset);
    return object;
}

SampleProcessing sampleProcessingFromJson(const QJsonValue &value)
{
    const QJsonObject object = asObject(value, "the recipe");
    // The trim is the one key a recipe must have, since a default recipe cannot be made without
    // it. It is read first, and a missing or reversed trim throws before anything else is looked
    // at.
    SampleProcessing recipe =
        SampleProcessing::defaultRecipe(asRange(required(object, "trim"), "trim"));
    // The fallbacks are spelled out here, so a missing key sets 0 or false whatever the default
    // recipe held.
    recipe.fadeIn = doubleOr(object, "fadeIn", 0);
    recipe.fadeOut = doubleOr(object, "fadeOut", 0);
    recipe.fadeInCurve = doubleOr(object, "fadeInCurve", 0);
    recipe.fadeOutCurve = doubleOr(object, "fadeOutCurve", 0);
    recipe.inputGainDB = optionalDouble(object, "inputGainDB");
    recipe.gainDB = doubleOr(object, "gainDB", 0);
    recipe.normalize = boolOr(object, "normalize", false);
    recipe.reverse = boolOr(object, "reverse", false);
    recipe.loopWholeSample = boolOr(object, "loopWholeSample", false);
    recipe.loopRegion = optionalRecord(object, "loopRegion", &loopRegionFromJson);
    recipe.limit = boolOr(object, "limit", false);
    recipe.limiterCeilingDB = optionalDouble(object, "limiterCeilingDB");
    recipe.limiterReleaseMS = optionalDouble(object, "limiterReleaseMS");
    // Presence is tested first because boolOr alone would turn a missing key into a set false, and
    // the next write would then add a key the recipe never had.
    if (present(object, "limiterAutoRelease"))
        recipe.limiterAutoRelease = boolOr(object, "limiterAutoRelease", false);
    recipe.limiterStyle = lenientCase(object, "limiterStyle", kLimiterStyles);
    // Each nested record is read whole or not at all: a fault inside one throws out of the recipe,
    // and does not drop just that stage.
    recipe.compressor = optionalRecord(object, "compressor", &compressorSettingsFromJson);
    recipe.tape = optionalRecord(object, "tape", &tapeSettingsFromJson);
    recipe.leadIn = optionalRecord(object, "leadIn", &leadInFromJson);
    recipe.positionOffset = optionalDouble(object, "positionOffset");
    // Missing lists read as empty, so a recipe without these keys has no slices and no inserts.
    recipe.slices = listOr(object, "slices", &sliceFromJson);
    recipe.effects = listOr(object, "effects", &sampleEffectFromJson);
    recipe.effectTail = boolOr(object, "effectTail", false);
    return recipe;
}

QJsonObject toJson(const TuningCurve &curve)
{
    // An array keeps the anchors in the curve's order, which an object keyed by x would not, as
    // QJsonObject sorts its keys.
    QJsonArray anchors;
    for (const TuningCurve::Anchor &anchor : curve.anchors)
        anchors.append(QJsonObject{{"x", number(anchor.x, "x")}, {"y", number(anchor.y, "y")}});
    return QJsonObject{{"anchors", anchors}};
}

TuningCurve tuningCurveFromJson(const QJsonValue &value)
{
    const QJsonObject object = asObject(value, "a tuning curve");
    const QJsonValue anchors = required(object, "anchors");
    // Unlike the recipe's lists, the anchors are required, so a curve written as {} throws. An
    // empty array passes and gives a curve without anchors.
    if (!anchors.isArray())
        mismatch("anchors", "an array");
    TuningCurve curve;
    for (const QJsonValue element : anchors.toArray()) {
        const QJsonObject anchor = asObject(element, "a curve anchor");
        // Both coordinates must be there; a point with only one of them throws and ends the read.
        curve.anchors.push_back(
            {asDouble(required(anchor, "x"), "x"), asDouble(required(anchor, "y"), "y")});
    }
    return curve;
}

QJsonObject toJson(const DynamicsTuning &tuning)
{
    QJsonObject values;
    // The field table drives writing and reading alike, so a field added to it is stored and
    // restored without a change here. Its key also names the field in an error.
    for (const DynamicsTuning::Field &field : DynamicsTuning::fields())
        values.insert(text(field.key), number(field.read(tuning), field.key.c_str()));
    QJsonObject curves;
    // Curves sit in their own object, so a curve and a value may share a key without clashing.
    for (const auto &[key, curve] : tuning.curves)
        curves.insert(text(key), toJson(curve));
    return QJsonObject{{"schema", tuning.schema}, {"values", values}, {"curves", curves}};
}

DynamicsTuning dynamicsTuningFromJson(const QJsonValue &value)
{
    const QJsonObject object = asObject(value, "a dynamics tuning");
    // Starts from the standard tuning, so a stored tuning may name just the values that differ;
    // the rest keep their standard setting.
    DynamicsTuning tuning = DynamicsTuning::standard();
    if (const std::optional<QJsonValue> schema = present(object, "schema")) {
        const double number = asDouble(*schema, "schema");
        // The bound comes before the cast, which is undefined for a double that int cannot hold.
        // 3.0 is accepted as 3, while 3.5 and 3000000000 throw.
        if (number != std::floor(number) || std::abs(number) > std::numeric_limits<int>::max())
            mismatch("schema", "an integer");
        tuning.schema = static_cast<int>(number);
    }
    if (const std::optional<QJsonValue> values = present(object, "values")) {
        const QJsonObject numbers = asObject(*values, "\"values\"");
        // Walks the known fields and not the stored keys, so a key that matches no field is
        // ignored, and a missing or null one leaves the standard value.
        for (const DynamicsTuning::Field &field : DynamicsTuning::fields()) {
            // keyPath gives access to the field inside `tuning`, so the assignment writes straight
            // into the result.
            if (const std::optional<QJsonValue> entry = present(numbers, field.key.c_str()))
                field.keyPath(tuning) = asDouble(*entry, field.key.c_str());
        }
    }
    if (const std::optional<QJsonValue> curves = present(object, "curves")) {
        const QJsonObject entries = asObject(*curves, "\"curves\"");
        // A stored set of curves replaces the standard set and is not merged with it: {} leaves no
        // curves at all, whereas a missing "curves" key keeps the standard ones.
        tuning.curves.clear();
        for (const DynamicsTuning::Field &field : DynamicsTuning::fields()) {
            // Looked up by field key as with the values, so a curve under an unknown key is
            // dropped.
            if (const std::optional<QJsonValue> entry = present(entries, field.key.c_str()))
                tuning.curves[field.key] = tuningCurveFromJson(*entry);
        }
    }
    return tuning;
}

QJsonObject toJson(const TimeSignature &signature)
{
    return {{QStringLiteral("beats"), signature.beats}, {QStringLiteral("unit"), signature.unit}};
}

TimeSignature timeSignatureFromJson(const QJsonValue &value)
{
    const QJsonObject object = asObject(value, "a time signature");
    // Reads a required whole number: 4 and 4.0 both give 4, while 4.5 or a value beyond int throws
    // an error that names the key.
    const auto whole = [&](const char *key) {
        const double number = asDouble(required(object, key), key);
        if (number != std::floor(number) || std::abs(number) > std::numeric_limits<int>::max())
            mismatch(key, "an integer");
        return static_cast<int>(number);
    };
    // A braced list is evaluated from left to right, so when both keys are bad the error names
    // "beats".
    return {whole("beats"), whole("unit")};
}

} // namespace quillo::RecipeJson
