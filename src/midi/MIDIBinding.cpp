/*
 * Turns MIDI bindings, their sources and the knob defaults into JSON and back, and does the
 * arithmetic on encoder bytes and ranges. Reading is strict about what identifies a binding, its
 * source and control id, and throws there; the options go through helpers that fall back to a
 * default. One table per enumeration serves both writing and reading. A binding's range passes
 * through sanitizedRange() on reading only; writing stores the fields as they stand.
 */
#include "midi/MIDIBinding.h"

#include "core/RawValue.h"
#include "midi/MIDIControlCatalog.h"

#include <QHashFunctions>
#include <QJsonValue>

#include <array>
#include <cmath>

namespace quillo {

namespace {

using B = MIDIBinding;

// The strings of these tables end up in the stored JSON. Renaming one makes values saved under the
// old string unreadable, and enumField() then puts the default in their place without an error.
constexpr std::array<RawValueEntry<B::ToggleMode>, 2> kToggleModes{{
    {B::ToggleMode::absolute, "absolute"},
    {B::ToggleMode::momentary, "momentary"},
}};
constexpr std::array<RawValueEntry<B::Takeover>, 2> kTakeovers{{
    {B::Takeover::pickup, "pickup"},
    {B::Takeover::jump, "jump"},
}};
constexpr std::array<RawValueEntry<B::Encoding>, 4> kEncodings{{
    {B::Encoding::absolute, "absolute"},
    {B::Encoding::twosComplement, "twosComplement"},
    {B::Encoding::binaryOffset, "binaryOffset"},
    {B::Encoding::signMagnitude, "signMagnitude"},
}};
constexpr std::array<RawValueEntry<B::Scale>, 2> kScales{{
    {B::Scale::zoom, "zoom"},
    {B::Scale::fixed, "fixed"},
}};

// An 8-bit unsigned number, or throws.
quint8 byteField(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        throw MIDIDecodingError(("missing or not a number: " + key).toStdString());
    const double number = value.toDouble();
    // Checked before the cast, so nothing is wrapped or cut: 256 and 1.5 both throw, while 74.0
    // passes as 74.
    if (number < 0 || number > 255 || number != std::floor(number))
        throw MIDIDecodingError(("out of range: " + key).toStdString());
    return quint8(number);
}

// Falls back both for a value that is not a string and for a string the table lacks, so one
// unknown option does not make the whole binding unreadable.
template <typename Enum, std::size_t N>
Enum enumField(const QJsonObject &object, const QString &key,
               const std::array<RawValueEntry<Enum>, N> &table, Enum fallback)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return fallback;
    return fromRawValueIn(table, value.toString()).value_or(fallback);
}

bool boolField(const QJsonObject &object, const QString &key, bool fallback)
{
    const QJsonValue value = object.value(key);
    return value.isBool() ? value.toBool() : fallback;
}

double doubleField(const QJsonObject &object, const QString &key, double fallback)
{
    const QJsonValue value = object.value(key);
    return value.isDouble() ? value.toDouble() : fallback;
}

} // namespace

QString rawValue(MIDIBinding::ToggleMode mode)
{
    return rawValueIn(kToggleModes, mode);
}
QString rawValue(MIDIBinding::Takeover takeover)
{
    return rawValueIn(kTakeovers, takeover);
}
QString rawValue(MIDIBinding::Encoding encoding)
{
    return rawValueIn(kEncodings, encoding);
}
QString rawValue(MIDIBinding::Scale scale)
{
    return rawValueIn(kScales, scale);
}

QString MIDISource::label() const
{
    return (kind == Kind::cc ? QStringLiteral("CC ") : QStringLiteral("NOTE ")) +
           QString::number(number) + QStringLiteral(" · CH ") + QString::number(channel + 1);
}

QJsonObject MIDISource::toJson() const
{
    const QString key = kind == Kind::cc ? QStringLiteral("cc") : QStringLiteral("note");
    return {{QStringLiteral("channel"), int(channel)},
            {QStringLiteral("kind"),
             QJsonObject{{key, QJsonObject{{QStringLiteral("_0"), int(number)}}}}}};
}

MIDISource MIDISource::fromJson(const QJsonObject &object)
{
    MIDISource source;
    source.channel = byteField(object, QStringLiteral("channel"));
    const QJsonValue kindValue = object.value(QStringLiteral("kind"));
    if (!kindValue.isObject())
        throw MIDIDecodingError("missing kind");
    const QJsonObject kind = kindValue.toObject();
    const bool cc = kind.contains(QStringLiteral("cc"));
    const bool note = kind.contains(QStringLiteral("note"));
    // Equal flags mean that both keys are present or neither is; the kind is then undecided, so it
    // throws rather than prefer one.
    if (cc == note)
        throw MIDIDecodingError("Invalid number of keys found, expected one.");
    source.kind = cc ? Kind::cc : Kind::note;
    const QJsonValue payload = kind.value(cc ? QStringLiteral("cc") : QStringLiteral("note"));
    if (!payload.isObject())
        throw MIDIDecodingError("kind payload is not an object");
    source.number = byteField(payload.toObject(), QStringLiteral("_0"));
    return source;
}

size_t qHash(const MIDISource &source, size_t seed)
{
    // Takes in the same three fields as operator==, so equal sources hash alike, as a hash
    // container needs.
    return qHashMulti(seed, source.channel, source.kind == MIDISource::Kind::note, source.number);
}

std::optional<int> MIDIBinding::delta(Encoding encoding, quint8 byte)
{
    // MIDI data bytes carry seven bits; the mask keeps the result in range even if the top bit is
    // set.
    const int v = byte & 0x7F;
    switch (encoding) {
    case Encoding::absolute:
        return std::nullopt;
    case Encoding::twosComplement:
        // Seven-bit two's complement: 1 is +1, 127 is 127 - 128 = -1, and 64 is the largest step
        // down, -64.
        return v < 64 ? v : v - 128;
    case Encoding::binaryOffset:
        // 64 means no movement: 65 is +1, 63 is -1.
        return v - 64;
    case Encoding::signMagnitude:
        // Bit 6 is the sign and the low six bits are the size: 3 is +3, 67 is -(67 & 63) = -3, and
        // 64 gives 0.
        return v < 64 ? v : -(v & 63);
    }
    return std::nullopt;
}

std::pair<double, double> MIDIBinding::sanitizedRange(double low, double high)
{
    if (!std::isfinite(low) || !std::isfinite(high))
        return {0.0, 1.0};
    // The low end stops at 0.99 to leave room for the gap of 0.01. It wins over the high end:
    // (0.5, 0.2) becomes (0.5, 0.51); a reversed pair is not swapped.
    const double l = std::clamp(low, 0.0, 0.99);
    const double h = std::min(std::max(high, l + 0.01), 1.0);
    // std::clamp returns -0.0 unchanged because it compares equal to 0.0; this turns it into plain
    // 0.0.
    return {l <= 0 ? 0.0 : l, h};
}

bool MIDIBinding::turnsByZoom() const
{
    return encoding == Encoding::absolute && scale == Scale::zoom &&
           MIDIControlCatalog::scalesWithZoom(controlID);
}

QJsonObject MIDIBinding::toJson() const
{
    return {{QStringLiteral("source"), source.toJson()},
            {QStringLiteral("controlID"), controlID},
            {QStringLiteral("toggleMode"), rawValue(toggleMode)},
            {QStringLiteral("invert"), invert},
            {QStringLiteral("rangeLow"), rangeLow},
            {QStringLiteral("rangeHigh"), rangeHigh},
            {QStringLiteral("takeover"), rawValue(takeover)},
            {QStringLiteral("encoding"), rawValue(encoding)},
            {QStringLiteral("scale"), rawValue(scale)}};
}

MIDIBinding MIDIBinding::fromJson(const QJsonObject &object)
{
    const QJsonValue sourceValue = object.value(QStringLiteral("source"));
    if (!sourceValue.isObject())
        throw MIDIDecodingError("missing source");
    const QJsonValue id = object.value(QStringLiteral("controlID"));
    if (!id.isString())
        throw MIDIDecodingError("missing controlID");
    MIDIBinding binding;
    binding.source = MIDISource::fromJson(sourceValue.toObject());
    binding.controlID = id.toString();
    binding.toggleMode =
        enumField(object, QStringLiteral("toggleMode"), kToggleModes, ToggleMode::absolute);
    binding.invert = boolField(object, QStringLiteral("invert"), false);
    binding.takeover = enumField(object, QStringLiteral("takeover"), kTakeovers, Takeover::pickup);
    binding.encoding =
        enumField(object, QStringLiteral("encoding"), kEncodings, Encoding::absolute);
    binding.scale = enumField(object, QStringLiteral("scale"), kScales, Scale::zoom);
    // The ends are sanitised together, after the defaults are in: a stored rangeLow of 1 with no
    // rangeHigh gives (0.99, 1).
    std::tie(binding.rangeLow, binding.rangeHigh) =
        sanitizedRange(doubleField(object, QStringLiteral("rangeLow"), 0),
                       doubleField(object, QStringLiteral("rangeHigh"), 1));
    return binding;
}

QJsonObject MIDIKnobDefaults::toJson() const
{
    return {{QStringLiteral("encoding"), rawValue(encoding)},
            {QStringLiteral("invert"), invert},
            {QStringLiteral("scale"), rawValue(scale)},
            {QStringLiteral("takeover"), rawValue(takeover)}};
}

MIDIKnobDefaults MIDIKnobDefaults::fromJson(const QJsonObject &object)
{
    MIDIKnobDefaults defaults;
    // No key is required here, so an empty object gives the same values as a default-constructed
    // MIDIKnobDefaults.
    defaults.encoding =
        enumField(object, QStringLiteral("encoding"), kEncodings, MIDIBinding::Encoding::absolute);
    defaults.invert = boolField(object, QStringLiteral("invert"), false);
    defaults.scale = enumField(object, QStringLiteral("scale"), kScales, MIDIBinding::Scale::zoom);
    defaults.takeover =
        enumField(object, QStringLiteral("takeover"), kTakeovers, MIDIBinding::Takeover::pickup);
    return defaults;
}

} // namespace quillo
