#pragma once

#include "core/RawValue.h"

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace quillo {

// The sections of the settings screen, in sidebar order.
enum class SettingsSectionTag {
    general,
    appearance,
    backup,
    verification,
    notifications,
    updates,
    advanced,
    midi,
    shortcuts,
    about,
};

inline constexpr std::array<RawValueEntry<SettingsSectionTag>, 10> kSettingsSectionTagRawValues{{
    {SettingsSectionTag::general, "general"},
    {SettingsSectionTag::appearance, "appearance"},
    {SettingsSectionTag::backup, "backup"},
    {SettingsSectionTag::verification, "verification"},
    {SettingsSectionTag::notifications, "notifications"},
    {SettingsSectionTag::updates, "updates"},
    {SettingsSectionTag::advanced, "advanced"},
    {SettingsSectionTag::midi, "midi"},
    {SettingsSectionTag::shortcuts, "shortcuts"},
    {SettingsSectionTag::about, "about"},
}};
inline constexpr std::array kSettingsSectionTags = casesOf(kSettingsSectionTagRawValues);

inline QString rawValue(SettingsSectionTag tag)
{
    return rawValueIn(kSettingsSectionTagRawValues, tag);
}

// Exactly one of the ten raw values; nothing for any other text.
inline std::optional<SettingsSectionTag> settingsSectionTagFromRawValue(QStringView raw)
{
    return fromRawValueIn(kSettingsSectionTagRawValues, raw);
}

// The sidebar title (also the section's title): the raw value capitalised, "MIDI" for midi.
QString settingsSectionTitle(SettingsSectionTag tag);
// The sidebar symbol.
QString settingsSectionSymbol(SettingsSectionTag tag);

} // namespace quillo
