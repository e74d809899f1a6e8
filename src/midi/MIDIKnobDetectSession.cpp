/*
 * Collects control change values per source while a knob is turned one way and then the other, and
 * infers the encoding from the two lists. start subscribes and arms the timeout; receive files
 * values under the current phase and lets a pause call advance, which settles on one source after
 * the first turn and classifies it after the second. Scheduled calls cannot be withdrawn, so each
 * carries a counter value and does nothing once that is outdated.
 */
#include "midi/MIDIKnobDetectSession.h"

#include <QPointer>
#include <QSet>

#include <cstdlib>

namespace quillo {

MIDIKnobDetectSession::MIDIKnobDetectSession(MIDIHub &hub, QObject *parent)
    : QObject(parent), m_hub(hub)
{}

MIDIKnobDetectSession::~MIDIKnobDetectSession()
{
    unsubscribe();
}

void MIDIKnobDetectSession::setPhase(Phase phase)
{
    if (phase == m_phase)
        return;
    m_phase = phase;
    Q_EMIT phaseChanged(phase);
}

void MIDIKnobDetectSession::unsubscribe()
{
    if (m_token)
        m_hub.unsubscribe(*m_token);
    m_token.reset();
}

void MIDIKnobDetectSession::start()
{
    unsubscribe();
    m_right.clear();
    m_left.clear();
    m_rightSource.reset();
    m_lastChange.reset();
    m_detection.reset();
    // The new number disarms the timeout of an earlier run, which would otherwise end this one too
    // soon.
    const int run = ++m_run;
    setPhase(Phase::turnRight);
    QPointer<MIDIKnobDetectSession> self(this);
    m_token = m_hub.subscribe([self](const MIDIHub::Event &event) {
        if (self)
            self->receive(event);
    });
    m_schedule(kTimeoutSeconds, [self, run] {
        if (self)
            self->expire(run);
    });
}

void MIDIKnobDetectSession::cancel()
{
    ++m_run;
    unsubscribe();
    m_detection.reset();
    setPhase(Phase::idle);
}

void MIDIKnobDetectSession::receive(const MIDIHub::Event &event)
{
    // The hub may still hand over an event from its snapshot after this session has unsubscribed.
    if (!waitsForATurn())
        return;
    const MIDIMessage &m = event.message;
    if (m.kind() != 0xB)
        return;
    // A pause the GUI thread did not see (it handled both messages before the quiet call came
    // due) ends the turn all the same.
    const bool paused =
        m_lastChange && event.at - *m_lastChange > std::chrono::duration<double>(kQuietSeconds);
    m_lastChange = event.at;
    // With changes at 1.0 s and 1.7 s the gap exceeds 0.6 s, so the earlier turn is closed first
    // and this value counts towards the next one.
    if (paused) {
        advance();
        if (!waitsForATurn())
            return;
    }
    const MIDISource source{quint8(m.channel()), MIDISource::Kind::cc, m.data1};
    (m_phase == Phase::turnRight ? m_right : m_left)[source].append(m.data2);
    const int ticks = ++m_ticks;
    QPointer<MIDIKnobDetectSession> self(this);
    // Every change schedules a call, but only the one from the latest change still matches the
    // counter.
    m_schedule(kQuietSeconds, [self, ticks] {
        if (self && self->m_ticks == ticks)
            self->advance();
    });
}

void MIDIKnobDetectSession::expire(int run)
{
    if (run != m_run || !waitsForATurn())
        return;
    unsubscribe();
    setPhase(Phase::unclear);
}

void MIDIKnobDetectSession::advance()
{
    if (m_phase == Phase::turnRight) {
        std::optional<MIDISource> busiest;
        qsizetype most = 0;
        for (auto it = m_right.cbegin(); it != m_right.cend(); ++it) {
            if (it.value().size() > most) {
                most = it.value().size();
                busiest = it.key();
            }
        }
        // Too few values leave the phase and the collected values as they are, so the user can
        // simply go on turning.
        if (!busiest || most < kMinValues)
            return;
        m_rightSource = busiest;
        setPhase(Phase::turnLeft);
    } else if (m_phase == Phase::turnLeft) {
        // Only the source chosen in the right turn counts here; other controls moved meanwhile
        // cannot end the turn.
        if (!m_rightSource || m_left.value(*m_rightSource).size() < kMinValues)
            return;
        const auto result = classify(m_right.value(*m_rightSource), m_left.value(*m_rightSource));
        // Unsubscribing and storing the result come before the phase signal, so its slots see the
        // finished state.
        unsubscribe();
        if (result) {
            m_detection = MIDIKnobDetection{*m_rightSource, result->first, result->second};
            setPhase(Phase::found);
        } else {
            setPhase(Phase::unclear);
        }
    }
}

std::optional<MIDIKnobDetectSession::Direction>
MIDIKnobDetectSession::direction(const QList<quint8> &values)
{
    int positive = 0;
    int changes = 0;
    for (qsizetype i = 1; i < values.size(); ++i) {
        const int delta = int(values.at(i)) - int(values.at(i - 1));
        if (delta == 0)
            continue;
        ++changes;
        if (delta > 0)
            ++positive;
    }
    if (changes < 2)
        return std::nullopt;
    // Tolerates some jitter: 10, 12, 15, 14, 18, 20 has four rises in five changes, 0.8, and still
    // counts as rising.
    const double share = double(positive) / changes;
    if (share >= 0.8)
        return Direction::rising;
    if (share <= 0.2)
        return Direction::falling;
    return std::nullopt;
}

std::optional<std::pair<MIDIBinding::Encoding, bool>>
MIDIKnobDetectSession::classify(const QList<quint8> &right, const QList<quint8> &left)
{
    using Encoding = MIDIBinding::Encoding;
    if (right.size() < kMinValues || left.size() < kMinValues)
        return std::nullopt;
    const auto distinct = [](const QList<quint8> &values) {
        return QSet<quint8>(values.cbegin(), values.cend()).size();
    };
    const auto r = direction(right);
    const auto l = direction(left);
    // Absolute needs opposite trends and at least three distinct values each way: right 10, 20, 30
    // and left 30, 20, 10 fit, not inverted.
    if (r && l && *r != *l && distinct(right) >= 3 && distinct(left) >= 3)
        return std::pair{Encoding::absolute, *r == Direction::falling};

    std::optional<std::pair<Encoding, bool>> best;
    double bestScore = 0;
    for (Encoding encoding :
         {Encoding::twosComplement, Encoding::binaryOffset, Encoding::signMagnitude}) {
        // The sign all decoded values share (0 when they do not) and their magnitudes.
        double total = 0;
        const auto sign = [&](const QList<quint8> &values) {
            int shared = 0;
            for (quint8 v : values) {
                const int d = *MIDIBinding::delta(encoding, v);
                const int s = d > 0 ? 1 : d < 0 ? -1 : 0;
                // One zero or one change of sign rules the encoding out for this turn.
                if (s == 0 || (shared != 0 && s != shared))
                    return 0;
                shared = s;
                total += std::abs(d);
            }
            return shared;
        };
        const int rs = sign(right);
        const int ls = sign(left);
        if (rs == 0 || ls == 0 || rs == ls)
            continue;
        // The mean step size decides between encodings that fit, the smallest winning and a tie
        // keeping the earlier one. Right 1, 1, 2 and left -1, -1, -1 score 7 / 6, which beats a
        // decoding into large jumps.
        const double score = total / double(right.size() + left.size());
        if (!best || score < bestScore) {
            best = std::pair{encoding, rs < 0};
            bestScore = score;
        }
    }
    return best;
}

} // namespace quillo
