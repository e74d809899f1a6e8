/*
 * Carries messages from the input's threads to subscribers on the GUI thread. deliver queues each
 * one under a mutex and posts a drain if none is outstanding; drain takes a batch out under the
 * same lock and broadcasts it after releasing it. Entries go by a running number, which lets
 * enqueue find a control's waiting value and overwrite it in place. Subscribers, input and cached
 * names have no lock and stay with the GUI thread.
 */
#include "midi/MIDIHub.h"

#include "midi/Log.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

namespace quillo {

namespace {

// What identifies a control whose latest value is what matters: its source, status and, for
// control changes and polyphonic pressure, its number. Nothing for other messages.
std::optional<quint64> controlKey(const MIDIHub::Event &event)
{
    const MIDIMessage &m = event.message;
    // Each part has its own bits, so two controls never share a key: source 1, status 0xB0, number
    // 7 gives 0x1B007.
    const auto key = [&](quint8 number) {
        return (quint64(event.source) << 16) | (quint64(m.status) << 8) | number;
    };
    switch (m.kind()) {
    case 0xA:
    case 0xB:
        return key(m.data1);
    case 0xD:
    case 0xE:
        // Here data1 belongs to the value; in the key it would make each new value look like
        // another control.
        return key(0);
    default:
        return std::nullopt;
    }
}

} // namespace

MIDIHub::MIDIHub(MIDIInputFactory makeInput, QObject *parent)
    : QObject(parent), m_makeInput(std::move(makeInput))
{}

MIDIHub::~MIDIHub()
{
    // Closed before the hub's signals and slots go.
    m_input.reset();
}

MIDIHub &MIDIHub::shared()
{
    // The application owns the hub and deletes it; the pointer then reads null instead of
    // dangling.
    static QPointer<MIDIHub> hub;
    if (!hub)
        hub = new MIDIHub(defaultInput(), QCoreApplication::instance());
    return *hub;
}

int MIDIHub::subscribe(Handler handler)
{
    const int token = ++m_lastToken;
    m_subscribers.emplace_back(token, std::move(handler));
    if (!m_listening) {
        m_listening = true;
        // The input lives inside the hub, so its callbacks may use it.
        MIDIInputBackend::Callbacks callbacks;
        callbacks.deliver = [this](const MIDIMessage &message, quint32 source,
                                   Clock::TimePoint at) { deliver(message, source, at); };
        callbacks.sourcesChanged = [this] { refreshSources(); };
        // With a null input the hub still counts as listening; the factory is asked again only
        // after the last subscriber has left and a new one comes.
        m_input = m_makeInput ? m_makeInput(std::move(callbacks)) : nullptr;
        refreshSources();
    }
    return token;
}

void MIDIHub::unsubscribe(int token)
{
    std::erase_if(m_subscribers, [token](const auto &entry) { return entry.first == token; });
    if (m_subscribers.empty() && m_listening) {
        m_listening = false;
        m_input.reset();
    }
}

QString MIDIHub::sourceName(quint32 source)
{
    const auto cached = m_names.constFind(source);
    if (cached != m_names.cend())
        return *cached;
    QString name = QStringLiteral("MIDI");
    if (m_input) {
        if (const std::optional<QString> known = m_input->sourceName(source))
            name = *known;
    }
    m_names.insert(source, name);
    return name;
}

void MIDIHub::deliver(const MIDIMessage &message, quint32 source, Clock::TimePoint at)
{
    bool post = false;
    {
        const std::lock_guard lock(m_queueMutex);
        if (!enqueue(Event{message, source, at}))
            ++m_dropped;
        // Only the message that finds the flag clear posts: 500 messages before the GUI thread
        // runs cost one queued call.
        post = !std::exchange(m_drainPosted, true);
    }
    if (post)
        QMetaObject::invokeMethod(
            this, [this] { drain(); }, Qt::QueuedConnection);
}

int MIDIHub::pendingCount() const
{
    const std::lock_guard lock(m_queueMutex);
    return int(m_pending.size());
}

bool MIDIHub::enqueue(const Event &event)
{
    const std::optional<quint64> control = controlKey(event);
    const auto waiting = qsizetype(m_pending.size());
    if (control && waiting >= kCoalesceFrom) {
        const auto latest = m_latest.constFind(*control);
        if (latest != m_latest.cend()) {
            // Numbers keep counting while the queue shrinks, so the index is what remains after
            // those popped: entry 130 with 100 popped sits at 30.
            Event &entry = m_pending[*latest - m_popped];
            const bool sameSide = event.message.kind() != 0xB ||
                                  (entry.message.data2 >= 64) == (event.message.data2 >= 64);
            if (sameSide || waiting >= kKeepEdgesFrom) {
                entry = event;
                return true;
            }
        }
    }
    // Comes after merging, so a full queue still takes a new value for a control that has one
    // waiting.
    if (waiting >= kMaxPending)
        return false;
    m_pending.push_back(event);
    // Recorded at any queue length, so that entries queued before merging sets in can be found.
    if (control)
        m_latest.insert(*control, m_popped + quint64(waiting));
    return true;
}

void MIDIHub::drain()
{
    std::vector<Event> batch;
    batch.reserve(kBatch);
    bool more = false;
    int dropped = 0;
    {
        const std::lock_guard lock(m_queueMutex);
        while (!m_pending.empty() && batch.size() < std::size_t(kBatch)) {
            batch.push_back(m_pending.front());
            if (const std::optional<quint64> control = controlKey(batch.back())) {
                const auto latest = m_latest.find(*control);
                // A newer entry of this control may wait further back; its record must survive
                // this pop.
                if (latest != m_latest.end() && *latest == m_popped)
                    m_latest.erase(latest);
            }
            m_pending.pop_front();
            ++m_popped;
        }
        more = !m_pending.empty();
        // Stays set while entries remain: the call posted below serves them, and deliver must not
        // add a second.
        m_drainPosted = more;
        dropped = std::exchange(m_dropped, 0);
    }
    // Once per flood: until the queue has emptied.
    if (dropped > 0 && !m_dropReported)
        qCWarning(lcMidi) << "the MIDI input floods the app: messages are dropped";
    m_dropReported = more && (m_dropReported || dropped > 0);
    // The rest waits for the next turn of the loop: timers, input and painting come first.
    if (more)
        QMetaObject::invokeMethod(
            this, [this] { drain(); }, Qt::QueuedConnection);
    // A handler may end the hub; the rest of the batch then goes nowhere.
    const QPointer<MIDIHub> self(this);
    for (const Event &event : batch) {
        if (!self)
            return;
        broadcast(event);
    }
}

void MIDIHub::broadcast(const Event &event)
{
    // Handlers added or removed meanwhile do not change this broadcast.
    const auto snapshot = m_subscribers;
    // A handler unsubscribed during this loop is still called from the copy, so handlers must cope
    // with a late event.
    for (const auto &[token, handler] : snapshot)
        handler(event);
}

void MIDIHub::refreshSources()
{
    m_names.clear();
    const QStringList names = m_input ? m_input->sourceNames() : QStringList();
    if (names == m_sourceNames)
        return;
    m_sourceNames = names;
    Q_EMIT sourceNamesChanged(m_sourceNames);
}

} // namespace quillo
