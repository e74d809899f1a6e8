#pragma once

#include "design/AnimatedValue.h"
#include "design/M8Control.h"

#include <QColor>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

namespace quillo {

class M8OptionPressReset;

// The part of a vertical fader that the user grabs: a small horizontal cap at the value's height,
// a grab zone around it (at most 32 high) and optionally a thin track line. It fills the rectangle
// it is given and maps between values and heights only through `position` and `reading`, so it can
// sit over any drawing.
//
// Dragging is relative: grabbing the zone anywhere proposes the current value, which then follows
// the pointer's movement, at a tenth of the speed while Ctrl is held. The thumb proposes and never
// clamps or snaps drags (its owner does); an Alt-click or middle-click on the zone asks for a
// reset instead. Signals of a drag: editBegan(), valueProposed() at the press and every movement,
// editEnded() at the release. The pointer shows the up-down resize shape over the zone and while
// dragging. A new value, and a new value text, are told to assistive technology; a value it sets
// is proposed like an adjustment. GUI thread.
class M8FaderThumb : public M8Control
{
    Q_OBJECT

public:
    // y of a value on a track `height` high (y down from the top).
    using Position = std::function<double(double value, double height)>;
    // The value at y on a track `height` high; may lie outside the range.
    using Reading = std::function<double(double y, double height)>;

    static constexpr double kZoneHeight = 32.0;
    static constexpr double kCapWidth = 18.0;
    static constexpr double kCapHeight = 8.0;
    static constexpr double kCapRadius = 2.0;
    static constexpr double kPlateRadius = 4.0;
    static constexpr double kGlowRadius = 3.0;
    static constexpr double kFineFactor = 0.1;
    // The steps of Page Up, Page Down and Shift with an arrow on its grab zone.
    static constexpr int kCoarseSteps = 10;

    // Geometry for `size` and the value's height `y` (bounds coordinates).
    struct Layout {
        double zoneTop;
        double capY; // the cap's centre
        QRectF zone; // also the hover plate
        QRectF cap;
        QRectF track;
    };
    static Layout layout(QSizeF size, double y);
    // The height a drag proposes to read: `grab` is the press height less the value's height when
    // the drag began; `fine` slows the whole movement since the press down to a tenth.
    static double dragY(double startY, double currentY, double grab, bool fine);
    // An accessibility adjustment: value ± step, put on the step grid when step > 0, clamped.
    static double adjusted(double value, double step, int direction, double lower, double upper);

    explicit M8FaderThumb(QWidget *parent = nullptr);
    ~M8FaderThumb() override;

    double value() const { return m_value; }
    void setValue(double value);
    // The value with its text for accessibility: one change told for both.
    void setValue(double value, const QString &accessibilityValue);
    // Bounds of the accessibility adjustments.
    void setRange(double lower, double upper);
    // Size and grid of one accessibility adjustment.
    void setStep(double step);
    void setAccessibilityLabel(const QString &label);
    // The number a reader is told for a value (a zoom's factor for its decibels), with its
    // inverse and the step it is shown in; the value itself by default.
    void setShownNumber(std::function<double(double)> shown, std::function<double(double)> value,
                        double shownStep);
    void setAccessibilityValue(const QString &value);
    QString accessibilityValue() const { return m_accessibilityValue; }
    // The grab zone's tooltip.
    void setHelp(const QString &help);
    // The cap's colour; the accent when not set.
    void setTint(std::optional<QColor> tint);
    void setShowsTrack(bool showsTrack);
    void setPosition(Position position);
    void setReading(Reading reading);

    // Geometry for the current size and value.
    Layout currentLayout() const;
    // The grab zone, in widget coordinates: the only part that takes the pointer.
    QWidget *grabZone() const;
    bool isDragging() const { return m_grab.has_value(); }
    bool isZoneHovered() const { return m_zoneHovered; }
    // 0...1: the hover plate's opacity, easing over 0.15 s.
    AnimatedValue &plateAnimation() { return m_plate; }

    // Accessibility increment (+1) and decrement (−1); keys give more steps at once.
    void adjust(int steps);
    // A thumb on its own (not inside a fader that takes the keys) lets Tab reach its grab zone,
    // where the arrow keys adjust it as assistive technology does. Off by default.
    void setKeyboardFocusable(bool focusable);
    // Off: the thumb is no element for assistive technology and tells it nothing, for an owner
    // that is the element itself (a fader). On by default.
    void setAccessibilityElement(bool element);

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

private:
    class GrabZone;
    double valueHeight() const;
    void placeZone();
    void zonePressed(QMouseEvent &event);
    void zoneMoved(QMouseEvent &event);
    void zoneReleased(QMouseEvent &event);
    void report(const QMouseEvent &event);
    double trackY(const QMouseEvent &event) const;
    void setZoneHovered(bool hovered);
    void updatePlate();

    GrabZone *m_zone;
    M8OptionPressReset *m_reset;
    AnimatedValue m_plate;

    double m_value = 0.0;
    double m_lower = 0.0;
    double m_upper = 1.0;
    double m_step = 0.0;
    QString m_accessibilityValue;
    QString m_accessibilityLabel;
    std::function<double(double)> m_shownNumber;
    std::function<double(double)> m_valueOfShown;
    double m_shownNumberStep = 0;
    // The unit the value text shows, spoken with the name.
    QString m_unit;
    std::optional<QColor> m_tint;
    bool m_showsTrack = false;
    bool m_accessibilityElement = true;
    Position m_position;
    Reading m_reading;

    bool m_zoneHovered = false;
    bool m_leftDown = false;
    double m_pressY = 0.0;
    std::optional<double> m_grab;
};

} // namespace quillo
