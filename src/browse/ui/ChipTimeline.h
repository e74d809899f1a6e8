#pragma once

#include "browse/ui/ChipTime.h"
#include "design/M8Control.h"
#include "design/components/M8Adjustable.h"

#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

namespace quillo {

// The thin strip of a chip tune's time: 0 s at its left edge, `span` seconds at its right edge,
// the tune's window from `start` to `end` on it and, while the tune plays, a playhead. A click
// seeks, a drag of an edge moves that edge and a drag of the window moves the window; the strip
// changes no setting itself but reports seeks through the seek handler and drags through the drag
// handler, whose owner decides what they mean. It keeps the pointer's cursor in step with what
// lies under it, with at most one cursor of its own on the application's override stack. By
// keyboard, Left and Right move a seek point by a second, Home and End to the window's ends, and
// Return seeks to it; while the tune plays they seek at once, from where a click or key seek goes
// until the playhead has got there, and then the strip follows the playhead again. The
// owner sets the values; the strip repaints. GUI thread.
class ChipTimeline : public M8Control, public M8Adjustable
{
public:
    using SeekHandler = std::function<void(double seconds)>;
    // The handle taken, the window as it was at the press, the seconds the pointer has moved
    // since the press (at the press's scale), and whether Alt is held.
    using DragHandler =
        std::function<void(ChipRangeHandle handle, ChipTimeRange atPress, double delta, bool alt)>;

    // What a press took, from its first movement until its release.
    struct Grab {
        std::optional<ChipRangeHandle> handle; // none: the press began away from the window
        ChipTimeRange range;                   // the window at the press, its bounds ordered
        double span = 0;                       // the effective span at the press

        bool operator==(const Grab &) const = default;
    };

    static constexpr double kTrackHeight = 28;
    static constexpr double kHeight = 32;
    static constexpr double kCornerRadius = 4;
    // A press on the window that moves less than this is a click.
    static constexpr double kClickSlop = 2;
    // How far Left and Right move the keyboard's seek point, in seconds.
    static constexpr double kKeyStep = 1;
    // The step of the time as it is shown and told, in seconds.
    static constexpr double kShownStep = 0.1;

    explicit ChipTimeline(QWidget *parent = nullptr);
    ~ChipTimeline() override;

    double span() const { return m_span; }
    void setSpan(double seconds);
    double start() const { return m_start; }
    void setStart(double seconds);
    // The owner passes a value not beyond the span.
    double end() const { return m_end; }
    void setEnd(double seconds);
    // The playhead; none while the tune does not play.
    std::optional<double> position() const { return m_position; }
    void setPosition(std::optional<double> seconds);
    void setOnSeek(SeekHandler onSeek) { m_onSeek = std::move(onSeek); }
    // Without a drag handler (an empty one) the strip has no handles and only seeks.
    void setOnDrag(DragHandler onDrag) { m_onDrag = std::move(onDrag); }

    const std::optional<Grab> &grab() const { return m_grab; }
    // The cursor this strip has on the override stack.
    std::optional<Qt::CursorShape> pushedCursor() const { return m_cursor; }
    // The keyboard's seek point, while one was moved and not yet sought, or sought while playing
    // and not yet reached by the playhead.
    std::optional<double> keyboardTime() const { return m_keyTime; }

    // The span of the grab while there is one (a drag keeps its scale), else `span`.
    double effectiveSpan() const;
    // Where `seconds` lies across the width: times before 0 at the left edge, after the effective
    // span at the right edge; 0 while that span is not above 0.
    double xOf(double seconds) const;
    // The track, centred vertically; only it answers the pointer.
    QRectF track() const;
    // What lies under the pointer at `x`: nothing without a drag handler.
    std::optional<ChipRangeHandle> handleAt(double x) const;

    QString accessibleFallbackName() const override { return QStringLiteral("Timeline"); }
    // The keyboard's seek point, else the playhead, else the window's start.
    QString accessibleValueText() const override;
    // That time in seconds from 0 to the span, each rounded down to the tenth it is shown in.
    std::optional<M8AccessibleRange> accessibleRange() const override;
    void accessibleAdjust(int direction) override { moveKeyboardTime(direction); }
    // Moves the keyboard's seek point to `value`, as the arrows do.
    void accessibleSetValue(double value) override { setKeyboardTime(value); }
    bool accessibleShowsChild(const QWidget *) const override { return false; }

protected:
    QSize boundsSizeHint() const override;
    QSize boundsMinimumSizeHint() const override;
    void paintControl(QPainter &painter) override;
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void report(double x, Qt::KeyboardModifiers modifiers);
    void release(double x);
    void hoverAt(std::optional<double> x);
    void setPointerCursor(std::optional<Qt::CursorShape> cursor);
    void moveKeyboardTime(int direction);
    // Within 0 and the span.
    void setKeyboardTime(double seconds);
    double shownTime() const;

    double m_span = 0;
    double m_start = 0;
    double m_end = 0;
    std::optional<double> m_position;
    SeekHandler m_onSeek;
    DragHandler m_onDrag;
    std::optional<double> m_pressX; // where the held press began
    std::optional<Grab> m_grab;
    std::optional<Qt::CursorShape> m_cursor;
    std::optional<double> m_keyTime;
    // Whether m_keyTime was sought already (the tune played), and from where the playhead was.
    bool m_keySought = false;
    double m_keyFrom = 0;
};

} // namespace quillo
