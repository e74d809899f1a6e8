#pragma once

#include "core/RawValue.h"

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

// The stored choices of the interface theme; each is kept in the settings by its raw string.
namespace quillo::M8Theme {

enum class Accent { pink, lime, amber, cyan, violet };
enum class TypeMode { mono, sans };
enum class TypeScale { xs, sm, md, lg, xl };

inline constexpr std::array<RawValueEntry<Accent>, 5> kAccentRawValues{{
    {Accent::pink, "pink"},
    {Accent::lime, "lime"},
    {Accent::amber, "amber"},
    {Accent::cyan, "cyan"},
    {Accent::violet, "violet"},
}};
inline constexpr std::array<RawValueEntry<TypeMode>, 2> kTypeModeRawValues{{
    {TypeMode::mono, "mono"},
    {TypeMode::sans, "sans"},
}};
inline constexpr std::array<RawValueEntry<TypeScale>, 5> kTypeScaleRawValues{{
    {TypeScale::xs, "xs"},
    {TypeScale::sm, "sm"},
    {TypeScale::md, "md"},
    {TypeScale::lg, "lg"},
    {TypeScale::xl, "xl"},
}};

inline constexpr std::array kAccents = casesOf(kAccentRawValues);
inline constexpr std::array kTypeModes = casesOf(kTypeModeRawValues);
inline constexpr std::array kTypeScales = casesOf(kTypeScaleRawValues);

inline QString rawValue(Accent accent)
{
    return rawValueIn(kAccentRawValues, accent);
}
inline QString rawValue(TypeMode mode)
{
    return rawValueIn(kTypeModeRawValues, mode);
}
inline QString rawValue(TypeScale scale)
{
    return rawValueIn(kTypeScaleRawValues, scale);
}

// Exactly the raw strings above; anything else gives nothing.
inline std::optional<Accent> accentFromRawValue(QStringView raw)
{
    return fromRawValueIn(kAccentRawValues, raw);
}

inline std::optional<TypeMode> typeModeFromRawValue(QStringView raw)
{
    return fromRawValueIn(kTypeModeRawValues, raw);
}

inline std::optional<TypeScale> typeScaleFromRawValue(QStringView raw)
{
    return fromRawValueIn(kTypeScaleRawValues, raw);
}

} // namespace quillo::M8Theme

namespace quillo {

// The colour role of a badge or status text; models pick it, the design area paints it.
enum class M8Tone { neutral, ok, warn, err, accent };

} // namespace quillo
