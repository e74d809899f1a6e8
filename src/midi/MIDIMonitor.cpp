/*
 * Turns hub events into display lines and publishes them in batches. receive() words an event,
 * queues it and schedules one flush; flush() puts the queue before the shown lines, signals, and
 * switches the light on for a moment. The subscription and the timers hold guarded pointers, so a
 * late call finds a destroyed monitor gone and does nothing.
 */
#include "midi/MIDIMonitor.h"

#include "midi/MIDIControlCatalog.h"
#include "midi/MIDIMappingStore.h"

#include <QPointer>

namespace quillo {

MIDIMonitor::MIDIMonitor(MIDIHub &hub, MIDIMappingStore &store, QObject *parent)
    : QObject(parent), m_hub(hub), m_store(store)
{}

MIDIMonitor::~MIDIMonitor()
{
    stop();
}

void MIDIMonitor::start()
{
    if (m_token)
        return;
    QPointer<MIDIMonitor> self(this);
    m_token = m_hub.subscribe([self](const MIDIHub::Event &event) {
        if (self)
            self->receive(event);
    });
}

void MIDIMonitor::stop()
{
    if (!m_token)
        return;
    m_hub.unsubscribe(*m_token);
    m_token.reset();
}

void MIDIMonitor::clear()
{
    // Emptied even when nothing is shown. A flush already scheduled still runs, finds no lines and
    // returns.
    m_pending.clear();
    if (m_lines.isEmpty())
        return;
    m_lines.clear();
    Q_EMIT linesChanged();
}

QString MIDIMonitor::describe(const MIDIMessage &m)
{
    const QString dot = QStringLiteral(" · ");
    // Channels count from 0 in the message and from 1 in the text.
    const QString ch = QStringLiteral("CH ") + QString::number(m.channel() + 1);
    const QString d1 = QString::number(m.data1);
    const QString d2 = QString::number(m.data2);
    switch (m.kind()) {
    case 0x8:
        return QStringLiteral("NOTE OFF ") + d1 + dot + ch + dot + d2;
    case 0x9:
        // By MIDI convention a note-on with velocity 0 is a release.
        return (m.data2 > 0 ? QStringLiteral("NOTE ON ") : QStringLiteral("NOTE OFF ")) + d1 + dot +
               ch + dot + d2;
    case 0xA:
        return QStringLiteral("POLY AT ") + d1 + dot + ch + dot + d2;
    case 0xB:
        return QStringLiteral("CC ") + d1 + dot + ch + dot + d2;
    case 0xC:
        return QStringLiteral("PROG ") + d1 + dot + ch;
    case 0xD:
        return QStringLiteral("AT · ") + ch + dot + d1;
    case 0xE: {
        // data2 holds the upper seven bits: 64 and 0 give 64 * 128 + 0 - 8192 = 0, the centre, and
        // 127 and 127 give 8191.
        const int bend = m.data2 * 128 + m.data1 - 8192;
        return QStringLiteral("PITCH · ") + ch + dot +
               (bend > 0 ? QStringLiteral("+") : QString()) + QString::number(bend);
    }
    default:
        return {};
    }
}

void MIDIMonitor::receive(const MIDIHub::Event &event)
{
    const MIDIMessage &m = event.message;
    Line line;
    line.id = ++m_counter;
    const bool cc = m.kind() == 0xB;
    // Releases are not looked up, so a note's off line names no control even when its on line
    // does.
    if (cc || (m.kind() == 0x9 && m.data2 > 0)) {
        const MIDISource source{quint8(m.channel()),
                                cc ? MIDISource::Kind::cc : MIDISource::Kind::note, m.data1};
        if (const std::optional<MIDIBinding> binding = m_store.binding(source)) {
            const auto control = MIDIControlCatalog::control(binding->controlID);
            line.bound = control ? control->name : binding->controlID;
        }
    }
    line.device = m_hub.sourceName(event.source);
    line.message = describe(m);
    m_pending.append(line);
    // The queue grows by one a call, so at nine lines the oldest goes; its id stays used up.
    if (m_pending.size() > kMaxLines)
        m_pending.remove(0, m_pending.size() - kMaxLines);
    if (!m_drawScheduled) {
        m_drawScheduled = true;
        QPointer<MIDIMonitor> self(this);
        m_schedule(kFrameSeconds, [self] {
            if (self)
                self->flush();
        });
    }
}

void MIDIMonitor::flush()
{
    // Cleared before the early return, since a flag left set after clear() would keep receive()
    // from ever scheduling again.
    m_drawScheduled = false;
    if (m_pending.isEmpty())
        return;
    QList<Line> next(m_pending.crbegin(), m_pending.crend());
    next += m_lines;
    if (next.size() > kMaxLines)
        next.resize(kMaxLines);
    m_lines = next;
    m_pending.clear();
    Q_EMIT linesChanged();
    if (!m_lit) {
        m_lit = true;
        Q_EMIT litChanged(true);
    }
    // A timer acts only if no later flush raised the number. Flushes at 0 and 0.05 s leave the
    // first timer without effect, and the light goes out at 0.15 s.
    const int draws = ++m_draws;
    QPointer<MIDIMonitor> self(this);
    m_schedule(kLightSeconds, [self, draws] {
        if (self && self->m_draws == draws && self->m_lit) {
            self->m_lit = false;
            Q_EMIT self->litChanged(false);
        }
    });
}

} // namespace quillo
