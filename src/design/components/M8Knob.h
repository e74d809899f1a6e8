#pragma once

#include "design/AnimatedValue.h"
#include "design/ControlClock.h"
#include "design/M8Control.h"
#include "design/M8LearnOutline.h"
#include "design/M8MIDILearnContext.h"

#include <QFont>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

class QLineEdit;

namespace quillo {

class M8KnobDial;

// The rotary knob: a dial with a 270° sweep, an optional caption and a value readout.
//
// The dial turns by vertical drag (200 pt of travel cover the drag span; Ctrl: a tenth as fast),
// by the wheel (under the wheel policy in force), by the arrow keys while focused (Shift, Page Up
// and Page Down: ten steps), to its ends by Home and End, and by the accessibility adjust actions.
// Return on the dial, or a double-click on the dial or the readout, opens typed entry in place of
// the readout. Alt-click or middle-click on the dial asks for a reset.
//
// In the editor's MIDI learn mode a knob with a control id is a learn target: its readout shows
// the binding, a click selects it and nothing else acts; one without an id dims and takes no
// pointer input. While not learning, a bound knob shows the accent dot and a ghost marker where
// the hardware control points.
//
// It never stores the value: the owner sets it and receives proposals, each settled into the
// range and onto the quantum grid (settled()), and only when it differs from the value shown.
// Signal order: a drag gives editBegan() at its first movement, valueProposed()…, editEnded() at
// the release; a wheel burst gives editBegan() at its first step and editEnded() 0.4 s after its
// last; keys and the adjust actions give valueProposed() (or stepped()) alone; a committed
// typed value, or one assistive technology sets, gives editBegan(), valueProposed(), editEnded().
// Each new value the owner sets is told to assistive technology through the dial. GUI thread.
class M8Knob : public M8Control
{
    Q_OBJECT

public:
    // (`inline` is spelled with a trailing underscore: it is a keyword.)
    enum class Style { regular, compact, inline_ };

    using Format = std::function<QString(double)>;
    using Parse = std::function<std::optional<double>(const QString &)>;

    struct Metrics {
        double dial;      // side of the dial's square frame
        double radius;    // arc radius R
        double focusRing; // side of the focus ring's square
    };
    static Metrics metrics(Style style);

    static constexpr double kDragTravel = 200.0;
    static constexpr double kFineDrag = 0.1;
    static constexpr int kCoarseSteps = 10;
    static constexpr std::chrono::milliseconds kWheelBurstEnd{400};
    static constexpr double kDisabledOpacity = 0.4;
    static constexpr double kInertOpacity = 0.4;
    static constexpr int kInertFadeMs = 250;
    static constexpr double kColumnSpacing = 2.0;
    static constexpr double kRowSpacing = 4.0;

    // Into [lower, upper], onto the quantum grid (when quantum > 0, halves away from zero), and
    // into the range again: a bound off the grid stays reachable and nothing leaves the range.
    // When upper < lower everything settles on upper.
    static double settled(double proposal, double lower, double upper, double quantum);
    // The typed-entry reader: "−" counts as "-" and "," as "."; the first number in the text.
    static std::optional<double> parseNumber(const QString &text);
    // Each word's first letter upper-case and the rest lower-case ("fade IN" → "Fade In").
    static QString capitalised(const QString &text);

    // Angles in degrees, clockwise from the positive x-axis with y down: 135 lower left, 270 up,
    // 405 lower right.
    static constexpr double kSweepStart = 135.0;
    static constexpr double kSweep = 270.0;
    // Where `value` points: the sweep's start at or below the lower bound (and for an empty
    // range), its end at or above the upper bound.
    static double angle(double value, double lower, double upper);
    struct Arc {
        double from;
        double to;
        bool operator==(const Arc &) const = default;
    };
    // The value arc from the origin (the top when bipolar, else the start) to the value's angle;
    // none within half a degree of the origin.
    static std::optional<Arc> valueArc(double value, double lower, double upper, bool bipolar);

    explicit M8Knob(QWidget *parent = nullptr);
    ~M8Knob() override;

    QString label() const { return m_label; }
    void setLabel(const QString &label);
    // What assistive technology calls the knob when the label alone does not tell it apart
    // ("Fade in time" beside "Fade out time"); empty: the label.
    void setAccessibleLabel(const QString &label);
    double value() const { return m_value; }
    void setValue(double value);
    double lower() const { return m_lower; }
    double upper() const { return m_upper; }
    void setRange(double lower, double upper);
    // One key, wheel or adjust step.
    void setStep(double step);
    // The grid of every proposal; 0 or less: none.
    void setQuantum(double quantum);
    // The step of the value as its text shows it (0.001 for "0.300s"), to which assistive
    // technology reads it rounded; 0: the step.
    void setShownStep(double step);
    // The change for 200 pt of drag; none: the whole range.
    void setDragSpan(std::optional<double> dragSpan);
    // The value arc grows from the top of the dial instead of its start.
    void setBipolar(bool bipolar);
    Style style() const { return m_style; }
    void setStyle(Style style);
    // Width of the readout and of the typed-entry field.
    void setValueWidth(double width);
    // Text of the readout, the accessible value and the start of typed entry.
    void setFormat(Format format);
    // The accessible value where the readout's text does not tell it whole (a unit left out for
    // room); none: the format.
    void setAccessibleFormat(Format format);
    QString accessibleFormatted(double value) const;
    // The owner's reader of typed text, tried before parseNumber().
    void setParse(Parse parse);
    // The tooltip; none: the capitalised label.
    void setHelp(std::optional<QString> help);
    // Keys, wheel and adjust actions emit stepped() with the count instead of proposing values.
    void setReportsSteps(bool reportsSteps);
    // The id under which MIDI bindings for this knob are stored; none: no part in MIDI learn.
    void setMidiID(std::optional<QString> midiID);
    // The editor's MIDI learn state (by default: not learning, no bindings).
    void setMIDILearn(const M8MIDILearnContext &context);

    M8MIDILearnContext::Role role() const { return m_midi.role(m_midiID); }
    std::optional<QString> bindingText() const { return m_midi.bindingText(m_midiID); }
    // The ghost marker's value: the context's for this id, while not learning.
    std::optional<double> ghost() const;
    QString formatted(double value) const;
    // The dial's tooltip.
    QString helpText() const;

    // Parts, in widget coordinates.
    QRectF dialRect() const;
    // Empty unless regular.
    QRectF captionRect() const;
    QRectF readoutRect() const;
    QFont captionFont() const;
    QFont readoutFont() const;
    // The readout in learn mode.
    QFont bindingFont() const;

    M8KnobDial &dial() const { return *m_dial; }
    QLineEdit &field() const { return *m_field; }
    bool isTyping() const { return m_typing; }
    bool isDragging() const { return m_dragStart.has_value(); }
    bool isWheelBurst() const { return m_scrollEnd != 0; }
    AnimatedValue &inertAnimation() { return m_inertOpacity; }

    // Steps as the keys and the adjust actions give them.
    void applySteps(int steps);
    // Home (false) and End (true): the lower or upper end proposed as a key step is; a knob that
    // reports steps hands on the whole steps the end lies away.
    void moveToEnd(bool upper);
    // A value assistive technology sets: settled and proposed as a typed value is, or, when the
    // knob reports steps, handed on as the whole steps it lies away.
    void setFromAssistiveTechnology(double value);
    // Opens typed entry (enabled and not learning only).
    void beginTyping();
    // Reads the field, closes it and proposes what it holds.
    void commitTyped();
    // Closes typed entry without a change.
    void cancelTyping();

Q_SIGNALS:
    void editBegan();
    void valueProposed(double value);
    void editEnded();
    void stepped(int steps);
    void resetRequested();

protected:
    QSize boundsSizeHint() const override;
    void paintControl(QPainter &painter) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void themeChanged() override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class M8KnobDial;

    struct Parts {
        QRectF dial;
        QRectF caption;
        QRectF readout;
        QSizeF size;
    };
    Parts parts() const;
    bool interactive() const;
    void propose(double proposal);
    // A whole edit of its own: editBegan(), valueProposed(), editEnded() for a real change.
    void proposeEdit(double proposal);
    void dragMoved(double translationY, Qt::KeyboardModifiers modifiers);
    void dragEnded();
    void scrolled(int steps);
    // The whole steps from the value to `value`, handed on; nothing without a step.
    void applyStepsTo(double value);
    void closeField();
    void updateLearn();
    void updateField();
    void updateOpacity();
    void paintReadout(QPainter &painter, const QRectF &rect);

    M8KnobDial *m_dial;
    QLineEdit *m_field;

    QString m_label;
    QString m_accessibleLabel;
    double m_value = 0.0;
    double m_lower = 0.0;
    double m_upper = 1.0;
    double m_step = 0.0;
    double m_quantum = 0.0;
    double m_shownStep = 0.0;
    std::optional<double> m_dragSpan;
    bool m_bipolar = false;
    Style m_style = Style::regular;
    double m_valueWidth = 44.0;
    Format m_format;
    Format m_accessibleFormat;
    Parse m_parse;
    std::optional<QString> m_help;
    bool m_reportsSteps = false;
    std::optional<QString> m_midiID;
    M8MIDILearnContext m_midi;

    M8LearnOutline m_outline;
    AnimatedValue m_inertOpacity;
    std::optional<double> m_dragStart;
    bool m_typing = false;
    bool m_learnPress = false;
    ControlClock::CallId m_scrollEnd = 0;
};

} // namespace quillo
