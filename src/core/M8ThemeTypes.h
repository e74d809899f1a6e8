#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

// The stored choices of the interface theme; each is kept in the settings by its raw string.
namespace quillo::M8Theme {

enum class Accent { pink, lime, amber, cyan, violet };
enum class TypeMode { mono, sans };
enum class TypeScale { xs, sm, md, lg, xl };

inline constexpr std::array kAccents{Accent::pink, Accent::lime, Accent::amber, Accent::cyan,
                                     Accent::violet};
inline constexpr std::array kTypeModes{TypeMode::mono, TypeMode::sans};
inline constexpr std::array kTypeScales{TypeScale::xs, TypeScale::sm, TypeScale::md, TypeScale::lg,
                                        TypeScale::xl};

inline QString rawValue(Accent accent)
{
    switch (accent) {
    case Accent::pink:
        return QStringLiteral("pink");
    case Accent::lime:
        return QStringLiteral("lime");
    case Accent::amber:
        return QStringLiteral("amber");
    case Accent::cyan:
        return QStringLiteral("cyan");
    case Accent::violet:
        return QStringLiteral("violet");
    }
    return {};
}

inline QString rawValue(TypeMode mode)
{
    switch (mode) {
    case TypeMode::mono:
        return QStringLiteral("mono");
    case TypeMode::sans:
        return QStringLiteral("sans");
    }
    return {};
}

inline QString rawValue(TypeScale scale)
{
    switch (scale) {
    case TypeScale::xs:
        return QStringLiteral("xs");
    case TypeScale::sm:
        return QStringLiteral("sm");
    case TypeScale::md:
        return QStringLiteral("md");
    case TypeScale::lg:
        return QStringLiteral("lg");
    case TypeScale::xl:
        return QStringLiteral("xl");
    }
    return {};
}

namespace detail {
template <typename Enum, std::size_t N>
std::optional<Enum> fromRawValue(QStringView raw, const std::array<Enum, N> &cases)
{
    for (Enum value : cases) {
        if (rawValue(value) == raw)
            return value;
    }
    return std::nullopt;
}
} // namespace detail

// Exactly the raw strings above; anything else gives nothing.
inline std::optional<Accent> accentFromRawValue(QStringView raw)
{
    return detail::fromRawValue(raw, kAccents);
}

inline std::optional<TypeMode> typeModeFromRawValue(QStringView raw)
{
    return detail::fromRawValue(raw, kTypeModes);
}

inline std::optional<TypeScale> typeScaleFromRawValue(QStringView raw)
{
    return detail::fromRawValue(raw, kTypeScales);
}

} // namespace quillo::M8Theme
