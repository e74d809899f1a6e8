#pragma once

#include "core/RawValue.h"

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace quillo {

// The tabs of the main window, in their order; stored by raw string.
enum class MainTab { backup, restore, browse, remote, settings };

inline constexpr std::array<RawValueEntry<MainTab>, 5> kMainTabRawValues{{
    {MainTab::backup, "backup"},
    {MainTab::restore, "restore"},
    {MainTab::browse, "browse"},
    {MainTab::remote, "remote"},
    {MainTab::settings, "settings"},
}};

inline constexpr std::array kMainTabs = casesOf(kMainTabRawValues);

inline QString rawValue(MainTab tab)
{
    return rawValueIn(kMainTabRawValues, tab);
}

// Exactly one of the raw strings above; anything else gives nothing.
inline std::optional<MainTab> mainTabFromRawValue(QStringView raw)
{
    return fromRawValueIn(kMainTabRawValues, raw);
}

} // namespace quillo
