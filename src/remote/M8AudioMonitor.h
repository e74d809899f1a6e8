#pragma once

#include "remote/M8RemoteRecords.h"

#include <QObject>

#include <functional>

namespace quillo {

// Plays the M8's USB audio here. Idle until REMOTE audio is built: never wanted, always off.
class M8AudioMonitor : public QObject
{
    Q_OBJECT

public:
    explicit M8AudioMonitor(QObject *parent = nullptr);

    bool wanted() const { return m_wanted; }
    void setWanted(bool wanted);
    const M8AudioStatus &status() const { return m_status; }

    // Called with each new status.
    std::function<void(const M8AudioStatus &)> onStatus;

    // Stops the audio path; afterwards no audio flows.
    void stopIO();

Q_SIGNALS:
    void statusChanged(const quillo::M8AudioStatus &status);

private:
    bool m_wanted = false;
    M8AudioStatus m_status;
};

} // namespace quillo
