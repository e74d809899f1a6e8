#pragma once

#include "design/AnimatedValue.h"
#include "design/ControlClock.h"
#include "design/M8Control.h"
#include "design/M8LearnOutline.h"
#include "design/M8MIDILearnContext.h"
#include "design/components/M8Adjustable.h"
#include "design/components/M8FaderThumb.h"

#include <QLineF>
#include <QList>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

namespace quillo {

class M8ScrollCatcher;

// The vertical fader: a narrow track down the middle of its rectangle, tick marks on both sides,
// an optional accent bar from an origin value to the value, and a thumb (M8FaderThumb) to drag.
// It also takes the wheel (under the wheel policy in force), the keys while focused (M8AdjustKey;
// its coarse step is the coarse step) and Alt-click or middle-click to reset.
//
// In the editor's MIDI learn mode a fader with a control id is a learn target: a click selects it
// and nothing else acts; one without an id dims and takes no pointer input. While not learning, a
// bound fader shows the accent dot and names its binding in its tooltip.
//
// It never stores the value: the owner sets it and receives proposals, each already clamped to
// the range and snapped to the step grid (commit()), and only when it differs from the value.
// Signal order: a drag gives editBegan(), valueProposed()…, editEnded() at the release; a burst
// of wheel steps gives editBegan() at its first step and editEnded() 0.4 s after its last; an
// arrow key gives valueProposed() alone; a reset gives resetRequested() alone.
//
// Assistive technology reads the fader itself, the focus stop, as a slider named by its label:
// its value, range and steps, each new value told once; the thumb inside is no element of its own.
//
// `position` and `reading` map between values and heights, so any scale fits. Takes all the space
// it is given. GUI thread.
class M8Fader : public M8Control, public M8Adjustable
{
    Q_OBJECT

public:
    using Position = M8FaderThumb::Position;
    using Reading = M8FaderThumb::Reading;
    using Format = std::function<QString(double)>;

    static constexpr double kTrackWidth = 8.0;
    static constexpr double kTrackRadius = 2.0;
    static constexpr double kFillWidth = 6.0;
    static constexpr double kShortTick = 4.0;
    static constexpr double kLongTick = 8.0;
    static constexpr double kGhostWidth = 16.0;
    static constexpr double kGhostHeight = 2.0;
    // The focus ring lies this far outside the bounds (its outer edge), 2 wide.
    static constexpr double kRingOutset = 4.0;
    static constexpr double kRingRadius = 4.0;
    static constexpr std::chrono::milliseconds kWheelBurstEnd{400};
    static constexpr double kDisabledOpacity = 0.4;
    static constexpr double kInertOpacity = 0.4;
    static constexpr int kInertFadeMs = 250;

    // Snapped to multiples of `step` counted from zero (when step > 0, halves away from zero), then
    // clamped to the range: with 1...10 by 3, the values 1, 3, 6, 9 and 10.
    static double commit(double proposal, double lower, double upper, double step);

    struct Tick {
        double y;
        bool isLong; // the tick at the origin
        QLineF left;
        QLineF right;
    };
    struct Layout {
        double trackLeft;
        QRectF track;
        std::optional<QRectF> fill;
        std::optional<QRectF> ghost;
        QList<Tick> ticks;
    };
    // Geometry for `size` (bounds coordinates); `position` gives every y. `ghost`: where a hardware
    // control points, drawn as a marker.
    static Layout layout(QSizeF size, double value, std::optional<double> origin,
                         const QList<double> &ticks, std::optional<double> ghost,
                         const Position &position);

    explicit M8Fader(QWidget *parent = nullptr);
    ~M8Fader() override;

    // The control's name, announced for it.
    void setLabel(const QString &label);
    double value() const { return m_value; }
    void setValue(double value);
    double lower() const { return m_lower; }
    double upper() const { return m_upper; }
    // lower ≤ upper.
    void setRange(double lower, double upper);
    // The fine step: the grid of every proposal (when > 0), and one key or wheel step.
    void setStep(double step);
    // One key or wheel step with Shift.
    void setCoarseStep(double coarseStep);
    // The value the bar grows from; none: no bar.
    void setOrigin(std::optional<double> origin);
    void setTicks(const QList<double> &ticks);
    // The value's text for accessibility.
    void setFormat(Format format);
    void setPosition(Position position);
    void setReading(Reading reading);
    void setHelp(const QString &help);
    // The id under which MIDI bindings for this fader are stored; none: no part in MIDI learn.
    void setMidiID(std::optional<QString> midiID);
    // The editor's MIDI learn state (by default: not learning, no bindings).
    void setMIDILearn(const M8MIDILearnContext &context);
    M8MIDILearnContext::Role role() const { return m_midi.role(m_midiID); }
    // The ghost marker's value: the context's for this id, while not learning.
    std::optional<double> ghost() const;
    // The fade to and from the inert dimming (0.25 s).
    AnimatedValue &inertAnimation() { return m_inertOpacity; }

    // Geometry for the current inputs.
    Layout currentLayout() const;
    M8FaderThumb &thumb() const { return *m_thumb; }
    // A burst of wheel steps is under way (editEnded() still to come).
    bool isWheelBurst() const { return m_scrollEnd != 0; }

    // Proposes `value` after commit(), when the result differs from the current value; nothing
    // while MIDI learn is on.
    void propose(double value);

    QString accessibleValueText() const override;
    void accessibleAdjust(int direction) override { m_thumb->adjust(direction); }
    std::optional<M8AccessibleRange> accessibleRange() const override
    {
        return M8AccessibleRange{m_value, m_lower, m_upper, m_step};
    }
    void accessibleSetValue(double value) override { propose(value); }
    bool accessibleShowsChild(const QWidget *child) const override { return child != m_thumb; }

Q_SIGNALS:
    void editBegan();
    void valueProposed(double value);
    void editEnded();
    void resetRequested();

protected:
    QSize boundsSizeHint() const override;
    QSize boundsMinimumSizeHint() const override;
    void paintControl(QPainter &painter) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;
    void themeChanged() override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    class Overlay;

    void scrolled(int steps, bool shift);
    void paintOverlay(QPainter &painter);
    void updateThumb();
    void updateLearn();
    // The whole fader's opacity: dimmed while disabled.
    double opacity() const;
    void updateOpacity();

    M8FaderThumb *m_thumb;
    Overlay *m_overlay;
    M8ScrollCatcher *m_catcher;

    double m_value = 0.0;
    double m_lower = 0.0;
    double m_upper = 1.0;
    double m_step = 0.0;
    double m_coarseStep = 0.0;
    std::optional<double> m_origin;
    QList<double> m_ticks;
    Format m_format;
    Position m_position;
    QString m_help;
    QString m_label;
    std::optional<QString> m_midiID;
    M8MIDILearnContext m_midi;
    M8LearnOutline m_outline;
    // 1, or kInertOpacity while inert in learn mode.
    AnimatedValue m_inertOpacity;
    bool m_learnPress = false;

    ControlClock::CallId m_scrollEnd = 0;
};

} // namespace quillo
