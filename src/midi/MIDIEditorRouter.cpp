/*
 * Routes incoming MIDI messages to plug-in windows, to learning, or to the editor control bound to
 * their source. Toggles and actions are played at once; knob input is gathered per control and
 * applied in a flush, so a burst of messages moves a knob once. Consecutive inputs to one knob
 * form a turn, which ends after an idle time, when another knob moves, or on stop, a change of
 * learning mode or a pickup reset. With pickup takeover an absolute controller must first meet the
 * control's value; until then a ghost holds where it points.
 */
#include "midi/MIDIEditorRouter.h"

#include "midi/MIDIMappingStore.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace quillo {

namespace {

// Nearest multiple of `quantum`, halves away from zero; unchanged without one.
double snapped(double value, double quantum)
{
    return quantum > 0 ? std::round(value / quantum) * quantum : value;
}

} // namespace

MIDIEditorRouter::MIDIEditorRouter(MIDIMappingStore &store, MIDIHub &hub, QObject *parent)
    : QObject(parent), m_store(store), m_hub(hub)
{
    environment.appIsActive = [] {
        return QGuiApplication::applicationState() == Qt::ApplicationActive;
    };
}

MIDIEditorRouter::~MIDIEditorRouter()
{
    if (m_hubToken)
        m_hub.unsubscribe(*m_hubToken);
    if (m_idleCall)
        m_idleClock->cancel(m_idleCall);
}

void MIDIEditorRouter::start()
{
    m_running = true;
    if (m_hubToken)
        return;
    QPointer<MIDIEditorRouter> self(this);
    m_hubToken = m_hub.subscribe([self](const MIDIHub::Event &event) {
        if (self)
            self->handle(event.message, event.at);
    });
}

void MIDIEditorRouter::stop()
{
    // A flush that is already posted still runs, but returns on this flag. Clearing the levels
    // further down makes the first controller value of 64 or more after a restart count as a new
    // press.
    m_running = false;
    if (m_hubToken) {
        m_hub.unsubscribe(*m_hubToken);
        m_hubToken.reset();
    }
    endTurn();
    m_pendingKnobs.clear();
    m_turnOrigins.clear();
    m_ccLevels.clear();
}

void MIDIEditorRouter::setLearning(bool on)
{
    if (on == m_learning)
        return;
    endTurn();
    // The mode and the selection change before the first signal of this method goes out, so a slot
    // sees the new mode with no selection left from the old one.
    m_learning = on;
    m_learnPress.reset();
    const bool hadSelection = m_selected.has_value();
    m_selected.reset();
    setLastLearned(std::nullopt);
    Q_EMIT learningChanged();
    if (hadSelection)
        Q_EMIT selectedChanged();
}

void MIDIEditorRouter::select(const QString &controlID)
{
    if (!m_learning)
        return;
    m_learnPress.reset();
    setLastLearned(std::nullopt);
    if (m_selected == controlID)
        return;
    m_selected = controlID;
    Q_EMIT selectedChanged();
}

void MIDIEditorRouter::forgetSelected()
{
    if (!m_learning || !m_selected)
        return;
    const QString id = *m_selected;
    m_store.forget(id);
    forgetControl(id);
    setLastLearned(std::nullopt);
}

void MIDIEditorRouter::resetPickups()
{
    endTurn();
    // Without lastApplied the knob no longer counts as held, so the controller has to reach the
    // value again. previousTarget stays, so passing over the value between two messages is still
    // noticed.
    for (MIDIPickup &pickup : m_pickups)
        pickup.lastApplied.reset();
}

void MIDIEditorRouter::handle(const MIDIMessage &message, Clock::TimePoint at)
{
    if (!m_running)
        return;
    std::optional<MIDISource> key;
    bool rising = true;
    const quint8 channel = quint8(message.channel());
    if (message.kind() == 0xB) {
        key = MIDISource{channel, MIDISource::Kind::cc, message.data1};
        const auto level = m_ccLevels.constFind(*key);
        // True only on the step from below 64, or from no known level, to 64 or above: 0, 127, 100
        // rises once, at 127. The level is stored before any routing, so it stays current while
        // plug-ins or learning take the messages.
        rising = message.data2 >= 64 && (level == m_ccLevels.cend() || *level < 64);
        m_ccLevels.insert(*key, message.data2);
    } else if (message.kind() == 0x9 && message.data2 > 0) {
        key = MIDISource{channel, MIDISource::Kind::note, message.data1};
    }

    // A plug-in window holding the keys takes all MIDI, also while learning.
    if (const std::optional<int> slot = environment.keyPluginSlot()) {
        environment.sendToPlugin(*slot, message);
        return;
    }
    if (m_learning) {
        if (key && m_selected)
            learn(*key, message.data2, at, *m_selected);
        return;
    }
    if (key) {
        if (const std::optional<MIDIBinding> binding = m_store.binding(*key)) {
            if (environment.appIsActive()) {
                play(*binding, message.data2, rising);
                return;
            }
        }
    }
    if (const std::optional<int> slot = environment.frontPluginSlot())
        environment.sendToPlugin(*slot, message);
}

void MIDIEditorRouter::learn(const MIDISource &key, quint8 value, Clock::TimePoint at,
                             const QString &controlID)
{
    const std::optional<Target> target = resolve(controlID);
    if (!target)
        return;
    using Mode = MIDIBinding::ToggleMode;
    const bool note = key.kind == MIDISource::Kind::note;
    const auto boundToKey = [&] {
        const std::optional<MIDIBinding> existing = m_store.binding(controlID);
        return existing && existing->source == key;
    };
    if (std::holds_alternative<Knob>(*target)) {
        if (note)
            return; // notes never drive knobs
        m_store.learn(key, controlID, Mode::absolute);
    } else if (std::holds_alternative<Action>(*target)) {
        if (!boundToKey())
            m_store.learn(key, controlID, Mode::absolute);
    } else if (note) {
        m_store.learn(key, controlID, Mode::absolute);
    } else if (value >= 64) {
        m_store.learn(key, controlID, Mode::absolute);
        // Bound as a plain switch for now; only the release can tell a momentary button from a
        // latching one.
        m_learnPress = LearnPress{key, at};
    } else {
        // A release soon after its press is a momentary button; a latching switch stays
        // absolute. Both times are the messages' own, so a busy GUI thread changes nothing.
        if (m_learnPress && m_learnPress->source == key && at - m_learnPress->at <= kMomentaryPress)
            m_store.learn(key, controlID, Mode::momentary);
        else if (!boundToKey())
            m_store.learn(key, controlID, Mode::absolute);
        m_learnPress.reset();
    }
    // The old pickup and turn origin may belong to another source and would misjudge the first
    // position of the new one.
    forgetControl(controlID);
    setLastLearned(m_store.binding(controlID));
}

void MIDIEditorRouter::play(const MIDIBinding &binding, quint8 value, bool rising)
{
    const std::optional<Target> target = resolve(binding.controlID);
    if (!target)
        return;
    const bool note = binding.source.kind == MIDISource::Kind::note;
    if (const Knob *knob = std::get_if<Knob>(&*target)) {
        if (!note)
            queueKnob(binding, value, binding.turnsByZoom() && knob->zoomStep.has_value());
    } else if (const Toggle *toggle = std::get_if<Toggle>(&*target)) {
        if (!toggle->isEnabled)
            return;
        const bool current = toggle->isOn();
        bool next;
        if (note) {
            next = !current;
        } else if (binding.toggleMode == MIDIBinding::ToggleMode::momentary) {
            if (value < 64)
                return;
            next = !current;
        } else {
            next = (value >= 64) != binding.invert;
        }
        if (next != current) {
            toggle->reveal();
            toggle->set(next);
        }
    } else if (const Action *action = std::get_if<Action>(&*target)) {
        // Notes arrive with rising set, so each note-on fires; a controller has to fall below 64
        // before it can fire again.
        if (!action->isEnabled || !rising)
            return;
        // The action sees the latest knob values.
        if (m_flushScheduled)
            flushKnobs();
        action->perform();
    }
}

void MIDIEditorRouter::queueKnob(const MIDIBinding &binding, quint8 value, bool originRelative)
{
    KnobInput input;
    if (originRelative) {
        const auto earlier = m_turnOrigins.constFind(binding.controlID);
        // Copied before the insert below, which may invalidate the iterator.
        const std::optional<std::pair<MIDIBinding, quint8>> origin =
            earlier == m_turnOrigins.cend() ? std::nullopt : std::optional(*earlier);
        // Every message becomes the origin of the next: values 60, 63, 61 give no input, +3, -2. A
        // binding with changed options does not match the stored one and starts over.
        m_turnOrigins.insert(binding.controlID, {binding, value});
        if (!origin || origin->first != binding)
            return; // the first message only sets the origin
        const int ticks = int(value) - int(origin->second);
        input = {true, binding.invert ? -ticks : ticks};
    } else if (const std::optional<int> ticks = MIDIBinding::delta(binding.encoding, value)) {
        input = {true, binding.invert ? -*ticks : *ticks};
    } else {
        input = {false, value};
    }

    const auto pending =
        std::find_if(m_pendingKnobs.begin(), m_pendingKnobs.end(),
                     [&](const PendingKnob &entry) { return entry.id == binding.controlID; });
    if (pending != m_pendingKnobs.end()) {
        pending->binding = binding;
        // Steps add up, +2 and -1 make +1, while of absolute positions only the newest matters.
        // When the two kinds meet, the newer input replaces the older.
        if (pending->input.relative && input.relative)
            pending->input.amount += input.amount;
        else
            pending->input = input;
    } else {
        m_pendingKnobs.push_back({binding.controlID, binding, input});
    }

    if (m_flushScheduled)
        return;
    m_flushScheduled = true;
    QPointer<MIDIEditorRouter> self(this);
    auto flush = [self] {
        if (self)
            self->flushKnobs();
    };
    if (environment.schedule)
        environment.schedule(std::move(flush));
    else
        QMetaObject::invokeMethod(this, std::move(flush), Qt::QueuedConnection);
}

void MIDIEditorRouter::flushKnobs()
{
    // Cleared before any callback runs, so input queued from within the loop posts its own flush
    // instead of waiting for one that is already under way.
    m_flushScheduled = false;
    const std::vector<PendingKnob> taken = std::exchange(m_pendingKnobs, {});
    if (!m_running)
        return;
    for (const PendingKnob &entry : taken) {
        const std::optional<Target> target = resolve(entry.id);
        const Knob *knob = target ? std::get_if<Knob>(&*target) : nullptr;
        if (!knob || !knob->isEnabled)
            continue;
        const auto played = m_lastPlayed.constFind(entry.id);
        if (played == m_lastPlayed.cend() || *played != entry.binding) {
            // Another binding, or new options: take over afresh.
            m_lastPlayed.insert(entry.id, entry.binding);
            m_pickups.remove(entry.id);
            setGhost(entry.id, std::nullopt);
        }
        if (!entry.input.relative) {
            applyAbsolute(*knob, entry.id, quint8(entry.input.amount), entry.binding);
            continue;
        }
        const int ticks = entry.input.amount;
        if (ticks == 0)
            continue;
        beginTurn(entry.id, *knob);
        const double step = entry.binding.scale == MIDIBinding::Scale::zoom && knob->zoomStep
                                ? *knob->zoomStep
                                : knob->step;
        if (knob->stepBy) {
            knob->stepBy(ticks, step);
        } else {
            const auto [lower, upper] = knob->range;
            const double width = upper - lower;
            const double lo = lower + entry.binding.rangeLow * width;
            const double hi = lower + entry.binding.rangeHigh * width;
            const double current = knob->value();
            // Each tick moves by at least one quantum, or rounding would swallow small steps: with
            // quantum 1 and step 0.25, one tick from 5 would snap back to 5; this way it reaches
            // 6.
            double next = std::clamp(current + std::max(knob->quantum, step) * ticks, lo, hi);
            next = snapped(next, knob->quantum);
            if (next != current)
                knob->apply(next);
        }
        scheduleIdle();
    }
}

void MIDIEditorRouter::applyAbsolute(const Knob &knob, const QString &id, quint8 value,
                                     const MIDIBinding &binding)
{
    const auto [lower, upper] = knob.range;
    const double width = upper - lower;
    // The binding's part of the control's range: for -24 to 24 with rangeLow 0.25 and rangeHigh
    // 0.75, lo is -12 and hi is 12.
    const double lo = lower + binding.rangeLow * width;
    const double hi = lower + binding.rangeHigh * width;

    // 0, 64 and 127 land exactly on the ends and the centre of a bipolar knob.
    double t = value / 127.0;
    if (knob.bipolar)
        t = value <= 64 ? value / 64.0 * 0.5 : (value - 64) / 63.0 * 0.5 + 0.5;
    if (binding.invert)
        t = 1 - t;
    const double target = snapped(std::clamp(lo + (hi - lo) * t, lower, upper), knob.quantum);
    const double current = knob.value();
    const bool pickup = binding.takeover == MIDIBinding::Takeover::pickup;

    if (pickup) {
        const MIDIPickup state = m_pickups.value(id);
        const double c = std::clamp(current, lo, hi);
        const double mid = (lo + hi) / 2;
        // About one controller step in control units: 24 / 127 is roughly 0.19 for a span of 24.
        // The halves of a bipolar knob have 64 steps below the centre and 63 above.
        double threshold = (hi - lo) / 127;
        if (knob.bipolar)
            threshold = c >= mid ? (hi - mid) / 63 : (mid - lo) / 64;
        threshold = std::max(threshold, knob.quantum);

        // The controller keeps the knob as long as the value is still where MIDI left it and lo
        // and hi are the same; a larger change made elsewhere breaks the hold.
        const bool holding = state.lastApplied && state.lastRange &&
                             *state.lastRange == std::pair(lo, hi) &&
                             std::abs(c - *state.lastApplied) <= threshold;
        // Close enough, or passed over since the previous message: with c at 0.5, a move from 0.3
        // to 0.8 gives 0.3 * -0.2, which is below 0.
        const bool reached =
            std::abs(target - c) <= threshold ||
            (state.previousTarget && (target - c) * (*state.previousTarget - c) < 0);
        if (!holding && !reached) {
            m_pickups.insert(id, MIDIPickup{std::nullopt, state.lastRange, target});
            setGhost(id, target);
            return;
        }
    }

    setGhost(id, std::nullopt);
    beginTurn(id, knob);
    if (target != current)
        knob.apply(target);
    // Reads the value back after apply(), because the knob may have settled elsewhere than at
    // target, and clamps it the way c is clamped, so that the next comparison is like with like.
    if (pickup)
        m_pickups.insert(id,
                         MIDIPickup{std::clamp(knob.value(), lo, hi), std::pair(lo, hi), target});
    scheduleIdle();
}

void MIDIEditorRouter::beginTurn(const QString &id, const Knob &knob)
{
    if (!m_turning || m_turning->first != id) {
        endTurn();
        knob.reveal();
    }
    // begin() runs for each input of a turn, reveal() only for its first. The end callback is kept
    // by copy, since the knob is resolved anew for every flush.
    knob.begin();
    m_turning = std::pair(id, knob.end);
}

void MIDIEditorRouter::endTurn()
{
    if (m_idleCall) {
        m_idleClock->cancel(m_idleCall);
        m_idleCall = 0;
    }
    // Emptied before the callback runs, so a nested endTurn() finds no turn and end() is not
    // called twice.
    if (const auto turning = std::exchange(m_turning, std::nullopt))
        turning->second();
}

void MIDIEditorRouter::scheduleIdle()
{
    // The pending call is cancelled on the clock that issued it, before environment.clock is
    // taken, which may be another one by now. Restarting on each input measures the idle time from
    // the last one.
    if (m_idleCall)
        m_idleClock->cancel(m_idleCall);
    m_idleClock = environment.clock;
    m_idleCall = m_idleClock->callAfter(environment.idle, this, [this] {
        // Zeroed first, so endTurn() does not cancel the call that is just running.
        m_idleCall = 0;
        endTurn();
    });
}

void MIDIEditorRouter::forgetControl(const QString &id)
{
    m_pickups.remove(id);
    m_turnOrigins.remove(id);
    setGhost(id, std::nullopt);
}

void MIDIEditorRouter::setGhost(const QString &id, std::optional<double> value)
{
    // No value removes the ghost. The signal goes out only when something changed, since
    // applyAbsolute() clears the ghost with each position it lets through.
    const auto found = m_ghosts.find(id);
    if (!value) {
        if (found == m_ghosts.end())
            return;
        m_ghosts.erase(found);
    } else if (found != m_ghosts.end()) {
        if (*found == *value)
            return;
        *found = *value;
    } else {
        m_ghosts.insert(id, *value);
    }
    Q_EMIT ghostsChanged();
}

void MIDIEditorRouter::setLastLearned(std::optional<MIDIBinding> binding)
{
    if (binding == m_lastLearned)
        return;
    m_lastLearned = std::move(binding);
    Q_EMIT lastLearnedChanged();
}

} // namespace quillo
