/*
 * Maps instrument types to raw texts and back by searching one shared table, so both directions
 * agree as long as a type and a text occur there once.
 */
#include "core/InstrumentInfo.h"

#include <array>
#include <utility>

namespace quillo {

namespace {

using Type = InstrumentInfo::InstrumentType;

constexpr std::array<std::pair<Type, const char *>, 6> kRawValues{{
    {Type::macrosyn, "MACROSYN"},
    {Type::fm, "FM"},
    {Type::sampler, "SAMPLER"},
    {Type::midi, "MIDI"},
    {Type::wavsynth, "WAVSYNTH"},
    {Type::unknown, "UNKNOWN"},
}};

} // namespace

QString InstrumentInfo::rawValue(InstrumentType type)
{
    for (const auto &[t, raw] : kRawValues) {
        if (t == type)
            return QString::fromLatin1(raw);
    }
    // Reached only for a value outside the enumeration, since every named type has a row.
    return {};
}

std::optional<InstrumentInfo::InstrumentType> InstrumentInfo::typeFromRawValue(const QString &raw)
{
    for (const auto &[t, text] : kRawValues) {
        if (raw == QLatin1String(text))
            return t;
    }
    return std::nullopt;
}

} // namespace quillo
