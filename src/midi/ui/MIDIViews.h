#pragma once

#include "midi/MIDIBinding.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace quillo {

class LineText;
class M8Dropdown;
class M8GhostButton;
class M8Label;
class M8MIDIActivityLED;
class M8NumberStepper;
class M8Segmented;
class M8Toggle;
class MIDIHub;
class MIDIKnobDetectSession;
class MIDIMappingStore;
class MIDIMonitor;
class WrappedText;

// Encoder choices as the views name them: "ABSOLUTE", "RELATIVE · 2'S COMPLEMENT", …
QString midiEncodingLabel(MIDIBinding::Encoding encoding);

// The latest lines of a monitor on an LCD panel, always `rows` rows, under a header with the
// activity light, the title and "Clear". The host starts and stops the monitor. GUI thread.
class MIDIMonitorView : public QWidget
{
public:
    MIDIMonitorView(MIDIMonitor &monitor, const QString &title, int rows,
                    QWidget *parent = nullptr);

    // The text of row `index` ("MOVE A CONTROL ON A MIDI DEVICE" on an empty first row).
    QString rowText(int index) const;
    M8GhostButton *clearButton() const { return m_clear; }
    // Lit while the monitor is.
    M8MIDIActivityLED *activityLED() const { return m_led; }

private:
    void refresh();

    MIDIMonitor &m_monitor;
    QList<LineText *> m_rows;
    M8MIDIActivityLED *m_led;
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
    // Sets the controls to the store's defaults; the takeover line shows for absolute only.
    void sync();

    MIDIMappingStore &m_store;
    M8Dropdown *m_encoder;
    M8Toggle *m_invert;
    M8Segmented *m_scale;
    M8Segmented *m_takeover;
    QWidget *m_takeoverLine;
};

// Knob detection: "Detect knob", the instructions of each phase and, with a result, the offer
// to learn new knobs that way. Owns its session; cancels it when hidden. GUI thread.
class MIDIKnobDetectView : public QWidget
{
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
    bool isDetecting() const;
    // Sets the button and the instructions to the phase; the result below is made anew only
    // when what it shows changes.
    void sync();
    void rebuildResult();

    MIDIMappingStore &m_store;
    MIDIKnobDetectSession *m_session;
    bool m_declinedDefaults;
    bool m_declinedMapping;
    M8GhostButton *m_button;
    WrappedText *m_status;
    QVBoxLayout *m_result;
    // What the result was made from: detection shown, current defaults, offer declined.
    QString m_resultKey;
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
    // The parts of one binding's row that follow the store.
    struct Row {
        QPointer<QWidget> frame;
        LineText *chevron = nullptr;
        LineText *summary = nullptr;
        QVBoxLayout *column = nullptr;
        QWidget *editor = nullptr; // while open
        M8Dropdown *encoder = nullptr;
        QWidget *scaleLine = nullptr; // trim edges and fade times only
        M8Segmented *scale = nullptr;
        QWidget *scaleNote = nullptr;
        M8Toggle *invert = nullptr;
        QWidget *takeoverLine = nullptr;
        M8Segmented *takeover = nullptr;
        M8NumberStepper *low = nullptr;
        M8NumberStepper *high = nullptr;
        QWidget *rangeLine = nullptr;
    };

    // Brings the rows to the store's bindings: kept by control, made for new controls, gone
    // with forgotten ones; an editor comes and goes as its row opens and closes.
    void sync();
    Row makeRow(const QString &controlID);
    void makeEditor(Row &row, const QString &controlID);
    void syncRow(Row &row, const MIDIBinding &binding);
    void update(const QString &controlID, const std::function<void(MIDIBinding &)> &change);

    MIDIMappingStore &m_store;
    MIDIMappingActions m_actions;
    QSet<QString> m_expanded;
    QVBoxLayout *m_column;
    LineText *m_empty;
    QHash<QString, Row> m_rows;
};

} // namespace quillo
