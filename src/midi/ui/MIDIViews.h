#pragma once

#include "midi/MIDIBinding.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace quillo {

class LineText;
class M8GhostButton;
class M8Label;
class MIDIHub;
class MIDIKnobDetectSession;
class MIDIMappingStore;
class MIDIMonitor;
class WrappedText;

// Encoder choices as the views name them: "ABSOLUTE", "RELATIVE · 2'S COMPLEMENT", …
QString midiEncodingLabel(MIDIBinding::Encoding encoding);

// The latest lines of a monitor on an LCD panel, always `rows` rows, with "Clear". The host
// starts and stops the monitor. GUI thread.
class MIDIMonitorView : public QWidget
{
    Q_OBJECT

public:
    MIDIMonitorView(MIDIMonitor &monitor, const QString &title, int rows,
                    QWidget *parent = nullptr);

    // The text of row `index` ("MOVE A CONTROL ON A MIDI DEVICE" on an empty first row).
    QString rowText(int index) const;
    M8GhostButton *clearButton() const { return m_clear; }

private:
    void refresh();

    MIDIMonitor &m_monitor;
    QList<LineText *> m_rows;
    M8GhostButton *m_clear;
};

// Edits the store's knob defaults: encoder, invert, scale and, for absolute encoders, takeover.
// GUI thread.
class MIDIKnobDefaultsView : public QWidget
{
    Q_OBJECT

public:
    explicit MIDIKnobDefaultsView(MIDIMappingStore &store, QWidget *parent = nullptr);

private:
    void rebuild();

    MIDIMappingStore &m_store;
    QVBoxLayout *m_column;
};

// Knob detection: "Detect knob", the instructions of each phase and, with a result, the offer
// to learn new knobs that way. Owns its session; cancels it when hidden. GUI thread.
class MIDIKnobDetectView : public QWidget
{
    Q_OBJECT

public:
    MIDIKnobDetectView(MIDIMappingStore &store, MIDIKnobDetectSession *session,
                       bool declinedDefaults = false, bool declinedMapping = false,
                       QWidget *parent = nullptr);

    MIDIKnobDetectSession &session() const { return *m_session; }
    QString statusText() const;
    // "CC 74 · CH 1 — ENDLESS ENCODER · RELATIVE · BINARY OFFSET · INVERT".
    static QString detectionSummary(const struct MIDIKnobDetection &detection);

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void rebuild();

    MIDIMappingStore &m_store;
    MIDIKnobDetectSession *m_session;
    bool m_declinedDefaults;
    bool m_declinedMapping;
    QVBoxLayout *m_column;
};

// What the mapping rows may offer besides editing and forgetting; empty offers nothing more.
struct MIDIMappingActions {
    std::function<void(const QString &)> learnAgain;
    QHash<QString, QString> learnBlocked;
    std::function<void(const QString &)> reveal;
};

// The store's bindings in its order, each a row that opens to its options; "NOTHING LEARNED
// YET" when there are none. GUI thread.
class MIDIMappingList : public QWidget
{
    Q_OBJECT

public:
    MIDIMappingList(MIDIMappingStore &store, MIDIMappingActions actions,
                    QSet<QString> expanded = {}, QWidget *parent = nullptr);

    const QSet<QString> &expanded() const { return m_expanded; }
    void setExpanded(const QString &controlID, bool open);
    // The summary line of a binding ("CC 20 · CH 1 · INVERT · 10%–90%").
    static QString summary(const MIDIBinding &binding);

private:
    void rebuild();
    QWidget *makeRow(const MIDIBinding &binding);
    QWidget *makeEditor(const MIDIBinding &binding);
    void update(const QString &controlID, const std::function<void(MIDIBinding &)> &change);

    MIDIMappingStore &m_store;
    MIDIMappingActions m_actions;
    QSet<QString> m_expanded;
    QVBoxLayout *m_column;
};

} // namespace quillo
