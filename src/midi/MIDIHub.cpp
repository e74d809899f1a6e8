#include "midi/MIDIHub.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

namespace quillo {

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
    QMetaObject::invokeMethod(
        this, [this, event = Event{message, source, at}] { broadcast(event); },
        Qt::QueuedConnection);
}

void MIDIHub::broadcast(const Event &event)
{
    // Handlers added or removed meanwhile do not change this broadcast.
    const auto snapshot = m_subscribers;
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
