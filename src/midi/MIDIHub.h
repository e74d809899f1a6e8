#pragma once

#include "core/Clock.h"

#include <QHash>
#include <QObject>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace quillo {

// One three-byte channel-voice message: status 0x80…0xEF (kind in the high nibble, channel in
// the low one), then two data bytes 0…127 (0 where the kind has only one).
struct MIDIMessage {
    quint8 status = 0;
    quint8 data1 = 0;
    quint8 data2 = 0;

    friend bool operator==(const MIDIMessage &, const MIDIMessage &) = default;

    int kind() const { return status >> 4; }
    int channel() const { return status & 0x0F; }
};

// The MIDI input of the system, behind the hub: one input port that every connected source is
// connected to. `open` starts it and hands each message, with the id of the source that sent it
// and the time it came in, to `deliver` on any thread; `sourcesChanged` is called on the GUI
// thread when the sources change. Destroying it closes the port.
class MIDIInputBackend
{
public:
    struct Callbacks {
        std::function<void(const MIDIMessage &, quint32 source, Clock::TimePoint at)> deliver;
        std::function<void()> sourcesChanged;
    };

    virtual ~MIDIInputBackend() = default;
    // The display names of the current sources.
    virtual QStringList sourceNames() const = 0;
    // The display name of one source; nothing when unknown.
    virtual std::optional<QString> sourceName(quint32 source) const = 0;
};

// Makes an open input; null when none can be made (nothing fails then).
using MIDIInputFactory =
    std::function<std::unique_ptr<MIDIInputBackend>(MIDIInputBackend::Callbacks)>;

// The MIDI systems RtMidi can listen on.
enum class MIDIInputApi { alsa, jack };

// The input through RtMidi, on the ALSA sequencer unless told: port "Quillo In" of client
// "Quillo", connected to every source, which is polled while open. A message's time comes from
// the MIDI system's own time stamps (the sequencer's for ALSA, the process cycle's for JACK),
// counted from the source's first message. Null without the system.
std::unique_ptr<MIDIInputBackend> makeRtMidiInput(MIDIInputBackend::Callbacks callbacks,
                                                  MIDIInputApi api = MIDIInputApi::alsa);

// The one entry to MIDI: subscribers register handlers and get the messages on the GUI thread,
// in arrival order, tagged with its source and the time it came in. The input is opened for the
// first subscriber and closed after the last. Publishes the names of the connected sources. GUI
// thread.
//
// While the GUI thread keeps up, every message is handed on. Messages wait in a bounded queue
// and are handed on a batch per turn of the GUI loop, so that a flood (a faulty device, a MIDI
// loop) never starves it. Once `kCoalesceFrom` wait, a control's new value (a control change,
// pitch bend, pressure) replaces its waiting one, taking its time; a control change across
// the middle (64) is kept apart, as a button's press and release are, until `kKeepEdgesFrom`
// wait. Notes and program changes are never merged; once `kMaxPending` wait, what cannot
// replace a waiting value is dropped, with a warning.
class MIDIHub : public QObject
{
    Q_OBJECT

public:
    struct Event {
        MIDIMessage message;
        quint32 source = 0;
        // When the message came in, on the steady clock, from the input's own time stamps: a
        // time judged from it does not depend on when the GUI thread got to the message.
        Clock::TimePoint at{};

        friend bool operator==(const Event &, const Event &) = default;
    };
    using Handler = std::function<void(const Event &)>;

    // The input comes from `makeInput`; the RtMidi one unless given.
    explicit MIDIHub(MIDIInputFactory makeInput = defaultInput(), QObject *parent = nullptr);
    ~MIDIHub() override;

    // The application's hub, made on first use.
    static MIDIHub &shared();
    // The RtMidi input on the ALSA sequencer.
    static MIDIInputFactory defaultInput()
    {
        return [](MIDIInputBackend::Callbacks callbacks) {
            return makeRtMidiInput(std::move(callbacks));
        };
    }

    // Registers `handler`; the token is one more than the last one handed out. The first
    // subscriber opens the input.
    int subscribe(Handler handler);
    // Removes the token's handler; the last one closes the input. Unknown tokens do nothing.
    void unsubscribe(int token);

    bool isListening() const { return m_listening; }
    int subscriberCount() const { return int(m_subscribers.size()); }
    // The names of the connected sources; keeps its last value while closed.
    const QStringList &sourceNames() const { return m_sourceNames; }
    // The display name of a source, "MIDI" when it has none.
    QString sourceName(quint32 source);

    static constexpr int kCoalesceFrom = 256;
    static constexpr int kKeepEdgesFrom = 1024;
    static constexpr int kMaxPending = 4096;
    // Messages handed on per turn of the GUI loop.
    static constexpr int kBatch = 64;

    // Hands a message that came in at `at` to every subscriber, later on the GUI thread. Any
    // thread.
    void deliver(const MIDIMessage &message, quint32 source, Clock::TimePoint at);
    // The messages waiting for the GUI thread. Any thread.
    int pendingCount() const;

Q_SIGNALS:
    void sourceNamesChanged(const QStringList &names);

private:
    void refreshSources();
    void broadcast(const Event &event);
    // Queues the event, merged or not; false when it is dropped. Holding m_queueMutex.
    bool enqueue(const Event &event);
    // Hands on a batch of the waiting messages and comes back for the rest.
    void drain();

    MIDIInputFactory m_makeInput;
    std::unique_ptr<MIDIInputBackend> m_input;
    std::vector<std::pair<int, Handler>> m_subscribers;
    int m_lastToken = 0;
    bool m_listening = false;
    QStringList m_sourceNames;
    QHash<quint32, QString> m_names;

    mutable std::mutex m_queueMutex;
    std::deque<Event> m_pending;
    quint64 m_popped = 0;             // how many left the queue: the number of its front entry
    QHash<quint64, quint64> m_latest; // a control's last waiting entry, by number
    bool m_drainPosted = false;
    int m_dropped = 0;
    bool m_dropReported = false; // GUI thread
};

} // namespace quillo
