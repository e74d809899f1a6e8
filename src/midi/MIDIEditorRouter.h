#pragma once

#include "core/Clock.h"
#include "midi/MIDIBinding.h"
#include "midi/MIDIHub.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace quillo {

class MIDIMappingStore;

// Routes every hub message of the open sample editor: to the plug-in window holding the keys,
// into a new binding while learning, to the control its binding drives, to the front plug-in
// window, or nowhere. Controls are resolved by id message by message into closures. Knob moves
// are merged until the next flush (one `apply` per control and flush), taken over with pickup
// or jump, and bracketed as turns that end after the idle time. GUI thread.
class MIDIEditorRouter : public QObject
{
    Q_OBJECT

public:
    struct Knob {
        std::function<double()> value;
        std::pair<double, double> range;
        double step = 0;
        std::optional<double> zoomStep; // used instead of `step` with the zoom scale
        double quantum = 0;             // values snap to it; 0: no snapping
        bool bipolar = false;
        bool isEnabled = true;
        std::function<void(double)> apply;
        std::function<void(int ticks, double step)> stepBy; // optional: moves in its own way
        std::function<void()> begin;
        std::function<void()> end;
        std::function<void()> reveal;
    };
    struct Toggle {
        std::function<bool()> isOn;
        std::function<void(bool)> set;
        bool isEnabled = true;
        std::function<void()> reveal;
    };
    struct Action {
        bool isEnabled = true;
        std::function<void()> perform;
    };
    using Target = std::variant<Knob, Toggle, Action>;
    using Resolve = std::function<std::optional<Target>(const QString &controlID)>;

    // What the router needs from the application; the editor installs the plug-in slots.
    struct Environment {
        std::function<bool()> appIsActive;
        std::function<std::optional<int>()> keyPluginSlot = [] { return std::nullopt; };
        std::function<std::optional<int>()> frontPluginSlot = [] { return std::nullopt; };
        std::function<void(int slot, const MIDIMessage &)> sendToPlugin =
            [](int, const MIDIMessage &) {};
        // The idle end of a turn; steady, never wall-clock.
        Clock *clock = &Clock::steady();
        // Runs a call soon on the GUI thread; unset means a queued call.
        std::function<void(std::function<void()>)> schedule;
        Clock::Duration idle = std::chrono::milliseconds(400);
    };

    // A release within this of its press, by the messages' own times, learns a switch as
    // momentary.
    static constexpr Clock::Duration kMomentaryPress = std::chrono::milliseconds(500);

    MIDIEditorRouter(MIDIMappingStore &store, MIDIHub &hub, QObject *parent = nullptr);
    ~MIDIEditorRouter() override;

    Resolve resolve = [](const QString &) { return std::nullopt; };
    Environment environment;

    // Listens to the hub from here on.
    void start();
    // Stops listening, ends the turn and forgets queued moves, turn origins and controller
    // levels; takeover, ghosts and the learn state stay.
    void stop();
    bool isRunning() const { return m_running; }

    bool learning() const { return m_learning; }
    void setLearning(bool on);
    const std::optional<QString> &selected() const { return m_selected; }
    // While learning: the control the next move binds.
    void select(const QString &controlID);
    // While learning: forgets the selected control's binding.
    void forgetSelected();
    const std::optional<MIDIBinding> &lastLearned() const { return m_lastLearned; }
    // Where each knob that has not taken over its control points, in the control's units.
    const QHash<QString, double> &ghosts() const { return m_ghosts; }
    const QHash<QString, MIDIPickup> &pickups() const { return m_pickups; }

    // Every knob must take over its control again (before undo and other bulk changes).
    void resetPickups();
    // One hub message, which came in at `at`.
    void handle(const MIDIMessage &message, Clock::TimePoint at);
    // Applies the knob moves queued since the last flush.
    void flushKnobs();
    void endTurn();

Q_SIGNALS:
    void learningChanged();
    void selectedChanged();
    void lastLearnedChanged();
    void ghostsChanged();

private:
    struct KnobInput {
        bool relative = false;
        int amount = 0; // the controller value, or the ticks
    };
    struct PendingKnob {
        QString id;
        MIDIBinding binding;
        KnobInput input;
    };
    struct LearnPress {
        MIDISource source;
        Clock::TimePoint at;
    };

    void learn(const MIDISource &key, quint8 value, Clock::TimePoint at, const QString &controlID);
    void play(const MIDIBinding &binding, quint8 value, bool rising);
    void queueKnob(const MIDIBinding &binding, quint8 value, bool originRelative);
    void applyAbsolute(const Knob &knob, const QString &id, quint8 value,
                       const MIDIBinding &binding);
    void beginTurn(const QString &id, const Knob &knob);
    void scheduleIdle();
    void forgetControl(const QString &id);
    void setGhost(const QString &id, std::optional<double> value);
    void setLastLearned(std::optional<MIDIBinding> binding);

    MIDIMappingStore &m_store;
    MIDIHub &m_hub;
    std::optional<int> m_hubToken;
    bool m_running = false;
    bool m_learning = false;
    std::optional<QString> m_selected;
    std::optional<MIDIBinding> m_lastLearned;
    QHash<QString, double> m_ghosts;
    QHash<QString, MIDIPickup> m_pickups;
    QHash<QString, MIDIBinding> m_lastPlayed;
    std::vector<PendingKnob> m_pendingKnobs;
    QHash<QString, std::pair<MIDIBinding, quint8>> m_turnOrigins;
    bool m_flushScheduled = false;
    std::optional<std::pair<QString, std::function<void()>>> m_turning;
    Clock::CallId m_idleCall = 0;
    Clock *m_idleClock = nullptr;
    std::optional<LearnPress> m_learnPress;
    QHash<MIDISource, quint8> m_ccLevels;
};

} // namespace quillo
