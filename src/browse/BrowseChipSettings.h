#pragma once

#include "browse/BrowseTypes.h"

#include <QHash>
#include <QObject>
#include <QString>

namespace quillo {

// The preview settings of each chip tune the session has seen, by the tune's URL; kept in
// memory while the session lives. The chip controls read and change them. GUI thread.
class BrowseChipSettings : public QObject
{
    Q_OBJECT

public:
    explicit BrowseChipSettings(QObject *parent = nullptr);

    const QHash<QString, ChipSettings> &byURL() const { return m_byURL; }
    // The tune's stored settings, else the defaults; reading stores nothing.
    ChipSettings settings(const QString &url) const;
    // Stores `settings` for the tune; publishes only a change.
    void setSettings(const QString &url, const ChipSettings &settings);

Q_SIGNALS:
    void settingsChanged(const QString &url);

private:
    QHash<QString, ChipSettings> m_byURL;
};

} // namespace quillo
