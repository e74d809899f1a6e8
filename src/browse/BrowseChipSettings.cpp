/*
 * Holds chip settings in a hash by URL, storing before signalling so that slots calling settings()
 * read the new value.
 */
#include "browse/BrowseChipSettings.h"

namespace quillo {

BrowseChipSettings::BrowseChipSettings(QObject *parent) : QObject(parent)
{}

ChipSettings BrowseChipSettings::settings(const QString &url) const
{
    return m_byURL.value(url);
}

void BrowseChipSettings::setSettings(const QString &url, const ChipSettings &settings)
{
    const auto found = m_byURL.constFind(url);
    // A URL's first store signals even when it equals the defaults.
    if (found != m_byURL.cend() && *found == settings)
        return;
    m_byURL.insert(url, settings);
    Q_EMIT settingsChanged(url);
}

} // namespace quillo
