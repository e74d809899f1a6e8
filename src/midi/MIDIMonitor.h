#pragma once

#include "midi/MIDIHub.h"
#include "midi/MIDISchedule.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace quillo {

class MIDIMappingStore;

// Recent MIDI messages as text lines, newest first, with the sending device and the control a
// message is bound to; published at most once per 1/30 s, at most 8 lines. `lit` is on from a
// publication until 0.1 s after the last one. Listens to the hub between start() and stop().
// GUI thread.
class MIDIMonitor : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxLines = 8;
    static constexpr double kFrameSeconds = 1.0 / 30.0;
    static constexpr double kLightSeconds = 0.1;

    struct Line {
        int id = 0; // the message's number since the monitor was made, from 1
        QString device;
        QString message;
        std::optional<QString> bound;

        friend bool operator==(const Line &, const Line &) = default;
    };

    MIDIMonitor(MIDIHub &hub, MIDIMappingStore &store, QObject *parent = nullptr);
    ~MIDIMonitor() override;

    void setSchedule(MIDISchedule schedule) { m_schedule = std::move(schedule); }

    // Subscribes to the hub unless subscribed.
    void start();
    // Unsubscribes; the lines stay.
    void stop();
    // Empties the shown and the waiting lines.
    void clear();
    std::optional<int> token() const { return m_token; }

    const QList<Line> &lines() const { return m_lines; }
    bool lit() const { return m_lit; }

    // The text of a message ("CC 7 · CH 1 · 100", "PITCH · CH 1 · -8192").
    static QString describe(const MIDIMessage &message);
    // What one event adds.
    void receive(const MIDIHub::Event &event);

Q_SIGNALS:
    void linesChanged();
    void litChanged(bool lit);

private:
    void flush();

    MIDIHub &m_hub;
    MIDIMappingStore &m_store;
    MIDISchedule m_schedule = defaultMIDISchedule();
    std::optional<int> m_token;
    QList<Line> m_lines;
    QList<Line> m_pending;
    bool m_lit = false;
    bool m_drawScheduled = false;
    int m_counter = 0;
    int m_draws = 0;
};

} // namespace quillo
