/*
 * Maps each settings section to the title and symbol name shown in the sidebar, deriving titles
 * from the raw values so that only "MIDI" needs a case of its own.
 */
#include "app/settings/SettingsSectionTag.h"

namespace quillo {

QString settingsSectionTitle(SettingsSectionTag tag)
{
    if (tag == SettingsSectionTag::midi)
        return QStringLiteral("MIDI");
    QString title = rawValue(tag);
    // Writing to index 0 needs a non-empty text, which the ten entries of the raw value table
    // give: "backup" becomes "Backup".
    title[0] = title[0].toUpper();
    return title;
}

QString settingsSectionSymbol(SettingsSectionTag tag)
{
    switch (tag) {
    case SettingsSectionTag::general:
        return QStringLiteral("gearshape.fill");
    case SettingsSectionTag::appearance:
        return QStringLiteral("paintpalette.fill");
    case SettingsSectionTag::backup:
        return QStringLiteral("externaldrive.fill");
    case SettingsSectionTag::verification:
        return QStringLiteral("checkmark.shield.fill");
    case SettingsSectionTag::notifications:
        return QStringLiteral("bell.fill");
    case SettingsSectionTag::updates:
        return QStringLiteral("arrow.down.circle.fill");
    case SettingsSectionTag::advanced:
        return QStringLiteral("slider.horizontal.3");
    case SettingsSectionTag::midi:
        return QStringLiteral("pianokeys");
    case SettingsSectionTag::shortcuts:
        return QStringLiteral("keyboard.fill");
    case SettingsSectionTag::about:
        return QStringLiteral("info.circle.fill");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

} // namespace quillo
