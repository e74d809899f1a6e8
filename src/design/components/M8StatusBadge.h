#pragma once

#include "core/M8DeviceStatus.h"
#include "design/components/M8Badge.h"

namespace quillo {

// A badge that shows the state of a card or device operation ("CONNECTED • READY", "COPY…",
// "NO CARD" …) in the tone that goes with it. GUI thread.
class M8StatusBadge : public M8Badge
{
    Q_OBJECT

public:
    struct Content {
        QString text;
        M8Tone tone;

        bool operator==(const Content &) const = default;
    };
    static Content content(M8DeviceStatus status);

    explicit M8StatusBadge(M8DeviceStatus status = M8DeviceStatus::idle, QWidget *parent = nullptr);

    M8DeviceStatus status() const { return m_status; }
    void setStatus(M8DeviceStatus status);

private:
    M8DeviceStatus m_status;
};

} // namespace quillo
