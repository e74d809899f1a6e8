#pragma once

#include "midi/MIDIBinding.h"
#include "midi/MIDIHub.h"
#include "midi/MIDISchedule.h"

#include <QHash>
#include <QList>
#include <QObject>

#include <optional>

namespace quillo {

// What knob detection found: the knob's source, how it encodes turns and whether right is down.
struct MIDIKnobDetection {
    MIDISource source;
    MIDIBinding::Encoding encoding = MIDIBinding::Encoding::absolute;
    bool invert = false;

    friend bool operator==(const MIDIKnobDetection &, const MIDIKnobDetection &) = default;
};

// Finds out what a knob sends: the user turns it right, then left; each turn ends after 0.6 s
// without a control change (also when a control change comes more than that after the one
// before, by the messages' own times), and a run gives up after 20 s. Listens to the hub only
// while it waits for a turn. GUI thread.
class MIDIKnobDetectSession : public QObject
{
    Q_OBJECT

public:
    enum class Phase { idle, turnRight, turnLeft, unclear, found };
    enum class Direction { rising, falling };

    static constexpr double kQuietSeconds = 0.6;
    static constexpr double kTimeoutSeconds = 20.0;
    static constexpr int kMinValues = 3;

    explicit MIDIKnobDetectSession(MIDIHub &hub, QObject *parent = nullptr);
    ~MIDIKnobDetectSession() override;

    void setSchedule(MIDISchedule schedule) { m_schedule = std::move(schedule); }

    Phase phase() const { return m_phase; }
    // The result while the phase is `found`.
    const std::optional<MIDIKnobDetection> &detection() const { return m_detection; }
    bool isSubscribed() const { return m_token.has_value(); }

    // Starts a new run, dropping any earlier one.
    void start();
    // Ends any run.
    void cancel();
    void receive(const MIDIHub::Event &event);

    // The encoding and inversion the two turns' values fit; nothing when none does.
    static std::optional<std::pair<MIDIBinding::Encoding, bool>>
    classify(const QList<quint8> &right, const QList<quint8> &left);
    static std::optional<Direction> direction(const QList<quint8> &values);

Q_SIGNALS:
    void phaseChanged(quillo::MIDIKnobDetectSession::Phase phase);

private:
    bool waitsForATurn() const { return m_phase == Phase::turnRight || m_phase == Phase::turnLeft; }
    void setPhase(Phase phase);
    void unsubscribe();
    void advance();
    void expire(int run);

    MIDIHub &m_hub;
    MIDISchedule m_schedule = defaultMIDISchedule();
    Phase m_phase = Phase::idle;
    std::optional<MIDIKnobDetection> m_detection;
    std::optional<int> m_token;
    QHash<MIDISource, QList<quint8>> m_right;
    QHash<MIDISource, QList<quint8>> m_left;
    std::optional<MIDISource> m_rightSource;
    std::optional<Clock::TimePoint> m_lastChange; // when the last control change came in
    int m_ticks = 0;
    int m_run = 0;
};

} // namespace quillo
