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
class M8Knob;
class M8Label;
class M8MIDIActivityLED;
class M8Segmented;
class M8Toggle;
class MIDIHub;
class MIDIKnobDetectSession;
struct MIDIKnobDetection;
class MIDIMappingHeader;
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

// Knob detection: "Detect knob", the instructions of each phase and, with a result, the offers
// to learn new knobs that way and to change the knob control the source is bound to. Owns its
// session; cancels it when hidden. GUI thread.
class MIDIKnobDetectView : public QWidget
{
public:
    MIDIKnobDetectView(MIDIMappingStore &store, MIDIKnobDetectSession *session,
                       bool declinedDefaults = false, bool declinedMapping = false,
                       QWidget *parent = nullptr);

    MIDIKnobDetectSession &session() const { return *m_session; }
    QString statusText() const;
    // "CC 74 · CH 1 — ENDLESS ENCODER · RELATIVE · BINARY OFFSET · INVERT".
    static QString detectionSummary(const MIDIKnobDetection &detection);

protected:
    void hideEvent(QHideEvent *event) override;

private:
    bool isDetecting() const;
    // Sets the button and the instructions to the phase; the result below is made anew only
    // when what it shows changes.
    void sync();
    void rebuildResult();
    // The control the detected source is bound to (its first binding), when the catalogue
    // lists it as a knob or a trim edge.
    std::optional<QString> boundKnobControlID(const MIDIKnobDetection &detection) const;
    static QWidget *confirmationLine(const QString &text);
    // A question with a primary "Yes" and "No, keep".
    QWidget *offerCard(const QString &question, const QString &yesTitle, std::function<void()> yes,
                       std::function<void()> no);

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

// The store's bindings in its order, each a row whose header opens it to its options; "NOTHING
// LEARNED YET" when there are none. Choices are saved at once, a range knob's drag once at its
// release. GUI thread.
class MIDIMappingList : public QWidget
{
    Q_OBJECT

public:
    MIDIMappingList(MIDIMappingStore &store, MIDIMappingActions actions,
                    QSet<QString> expanded = {}, QWidget *parent = nullptr);

    const QSet<QString> &expanded() const { return m_expanded; }
    void setExpanded(const QString &controlID, bool open);
    // The summary line of a binding ("TRIM · CC 20 · CH 1 · ZOOM · INVERT · 10%–90%").
    static QString summary(const MIDIBinding &binding);
    // Whether the binding's row opens to options: knobs, trim edges, controls outside the
    // catalogue and toggles on a controller do; actions and toggles on a note never do.
    static bool hasOptions(const MIDIBinding &binding);
    // A typed range end in percent as a fraction ("25", "25 %" → 0.25); "−" counts as "-" and
    // "," as "."; nothing without a number.
    static std::optional<double> parsePercent(const QString &text);

private:
    // The parts of one binding's row that follow the store.
    struct Row {
        QPointer<QWidget> frame;
        MIDIMappingHeader *header = nullptr;
        LineText *summary = nullptr;
        QVBoxLayout *column = nullptr;
        QWidget *editor = nullptr; // while open
        // Knobs, edges and controls outside the catalogue.
        M8Dropdown *encoder = nullptr;
        QWidget *scaleLine = nullptr; // trim edges and fade times only
        M8Segmented *scale = nullptr;
        QWidget *scaleNote = nullptr;
        QWidget *takeoverLine = nullptr;
        M8Segmented *takeover = nullptr;
        M8Knob *low = nullptr;
        M8Knob *high = nullptr;
        QWidget *rangeLine = nullptr;
        // Toggles.
        M8Segmented *mode = nullptr;
        // Both.
        M8Toggle *invert = nullptr;
        QWidget *invertLine = nullptr;
        // A range knob's drag shows its value here and saves it at the release.
        bool draggingRange = false;
        std::optional<double> draftLow;
        std::optional<double> draftHigh;
    };

    // Brings the rows to the store's bindings: kept by control, made for new controls, gone
    // with forgotten ones; an editor comes and goes as its row opens and closes.
    void sync();
    Row makeRow(const QString &controlID);
    void makeEditor(Row &row, const QString &controlID);
    void makeToggleEditor(Row &row, QVBoxLayout *lines, const QString &controlID);
    M8Knob *makeRangeKnob(const QString &controlID, bool low);
    void syncRow(Row &row, const MIDIBinding &binding);
    // A click on the header: opens or closes a row with options, and reveals the control.
    void tap(const QString &controlID);
    // Store writes, queued behind the click or gesture that made them (which may rebuild the
    // row's controls).
    void write(const QString &controlID, std::function<void(MIDIBinding &)> change);
    void setRange(const QString &controlID, bool low, double value);

    MIDIMappingStore &m_store;
    MIDIMappingActions m_actions;
    QSet<QString> m_expanded;
    QVBoxLayout *m_column;
    LineText *m_empty;
    QHash<QString, Row> m_rows;
};

} // namespace quillo
