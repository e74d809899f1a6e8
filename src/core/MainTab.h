#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace quillo {

// The tabs of the main window, in their order; stored by raw string.
enum class MainTab { backup, restore, browse, remote, settings };

inline constexpr std::array kMainTabs{MainTab::backup, MainTab::restore, MainTab::browse,
                                      MainTab::remote, MainTab::settings};

inline QString rawValue(MainTab tab)
{
    switch (tab) {
    case MainTab::backup:
        return QStringLiteral("backup");
    case MainTab::restore:
        return QStringLiteral("restore");
    case MainTab::browse:
        return QStringLiteral("browse");
    case MainTab::remote:
        return QStringLiteral("remote");
    case MainTab::settings:
        return QStringLiteral("settings");
    }
    return {};
}

// Exactly one of the raw strings above; anything else gives nothing.
inline std::optional<MainTab> mainTabFromRawValue(QStringView raw)
{
    for (MainTab tab : kMainTabs) {
        if (rawValue(tab) == raw)
            return tab;
    }
    return std::nullopt;
}

} // namespace quillo
