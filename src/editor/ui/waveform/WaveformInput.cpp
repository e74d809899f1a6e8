/*
 * Turns mouse, wheel and pinch events on the waveform view into edits of the sample model and into
 * the passing state that the view shows. A left press is kept in m_press; moves then make it a
 * lane drag, a fade drag or a scrub, and the release ends that drag or runs a click. View x
 * becomes content x by adding the scroll offset, and content x becomes seconds through the Axis.
 * The first step that grabs a lane item or a fade opens a view gesture on the model, and the
 * matching end handler closes it. A press, move, wheel or pinch is declined while there is no
 * model.
 */
#include "editor/ui/waveform/WaveformInput.h"

#include "editor/SampleEditorViewModel.h"
#include "editor/ui/EditorReadouts.h"
#include "editor/ui/waveform/SampleEditorWaveform.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace quillo {

using namespace WaveformHitZones;
using Kind = SampleEditorViewModel::ResettableControl::Kind;
using Page = SampleEditorSelection::EditorPage;
using EditorViewportMath::clamped;

WaveformInput::WaveformInput(SampleEditorWaveform &view) : m_view(view)
{
    // Without tracking, Qt sends moves only while a button is down, and hover() would never see
    // the idle pointer.
    m_view.setMouseTracking(true);
    // The view is the connection's context object, so Qt drops the connection when the view goes.
    if (SampleEditorViewModel *vm = model()) {
        // Markers may have moved, come or gone under the pointer.
        QObject::connect(vm, &SampleEditorViewModel::processingChanged, &m_view,
                         [this] { refreshContextTarget(); });
    }
}

SampleEditorViewModel *WaveformInput::model() const
{
    return m_view.model();
}

// The content is as wide as the view times the zoom: 800 points at zoom 4 make an axis of 3200.
// The width is floored at 1 so that a view without a size still gives a usable axis, and the
// sample rate stays 0 until there is metadata.
Axis WaveformInput::axis() const
{
    const SampleEditorViewModel *vm = model();
    if (!vm)
        return {};
    const double width = std::max(static_cast<double>(m_view.width()), 1.0);
    return {width * vm->viewport().zoom(), vm->loader().durationSeconds(),
            vm->loader().metadata() ? vm->sampleRate() : 0};
}

double WaveformInput::offset() const
{
    return model() ? model()->viewport().scrollOffset().value() : 0;
}

// What the lane and the navigator leave over: a view 200 high has 200 - 28 - 26 = 146. The floor
// of 1 keeps a very low view from giving zero or a negative height.
double WaveformInput::areaHeight() const
{
    return std::max(m_view.height() - kNavigatorHeight - kLaneHeight, 1.0);
}

// Both trim edges are in display seconds, the axis's own scale. Times on that scale pass through
// trim().sourceSeconds() before they reach seek(), setTrimStart() or setTrimEnd().
double WaveformInput::trimStart() const
{
    return model() ? model()->trim().displayTrimStart() : 0;
}

double WaveformInput::trimEnd() const
{
    return model() ? model()->trim().displayTrimEnd() : 0;
}

// Positions count from the trim start, not from the file's start. They keep the order of
// processing().slices, so the index in a LaneHit also serves as the slice index.
std::vector<double> WaveformInput::markers() const
{
    std::vector<double> positions;
    if (const SampleEditorViewModel *vm = model()) {
        for (const SampleSlice &slice : vm->processing().slices)
            positions.push_back(slice.position);
    }
    return positions;
}

std::vector<FadeTarget> WaveformInput::sliceFadeTargets() const
{
    if (!model())
        return {};
    return WaveformHitZones::sliceFadeTargets(axis(), trimStart(), trimEnd(),
                                              model()->processing());
}

std::vector<FadeTarget> WaveformInput::trimFadeTargets() const
{
    if (!model())
        return {};
    return WaveformHitZones::trimFadeTargets(axis(), trimStart(), trimEnd(), model()->processing());
}

// The Control modifier cuts travel to a tenth for fine work: pressed at 100 with the pointer at
// 150, x is 105 before the offset is added. Travel is measured from the press and not from the
// last move, so changing the key during a drag shifts the result at once.
double WaveformInput::dragX(const QPointF &position, Qt::KeyboardModifiers modifiers) const
{
    double x = position.x();
    if (m_press && (modifiers & Qt::ControlModifier))
        x = m_press->start.x() + (x - m_press->start.x()) * 0.1;
    return x + offset();
}

void WaveformInput::takeFocus()
{
    m_view.setFocus(Qt::MouseFocusReason);
    m_view.inputs().setListHasFocus(false);
}

void WaveformInput::holdCursor(Cursor cursor)
{
    switch (cursor) {
    case Cursor::none:
        releaseCursor();
        return;
    case Cursor::resizeLeftRight:
        m_view.setCursor(Qt::SizeHorCursor);
        return;
    case Cursor::resizeUpDown:
        m_view.setCursor(Qt::SizeVerCursor);
        return;
    case Cursor::pointingHand:
        m_view.setCursor(Qt::PointingHandCursor);
        return;
    case Cursor::crosshair:
        m_view.setCursor(Qt::CrossCursor);
        return;
    }
}

// Unsetting lets the widget take its parent's cursor again, where setting an arrow would override
// it.
void WaveformInput::releaseCursor()
{
    m_view.unsetCursor();
}

// The handle is picked by x alone, and its height is tested afterwards. A point below the picked
// handle therefore gives nothing, even if another handle shares that x.
std::optional<FadeTarget> WaveformInput::handleAt(QPointF position) const
{
    const double depth = position.y() - kLaneHeight;
    if (depth < 0 || position.y() >= m_view.height() - kNavigatorHeight)
        return std::nullopt;
    const std::optional<FadeTarget> target =
        fadeTargetAt(trimFadeTargets(), sliceFadeTargets(), position.x() + offset());
    if (target && depth <= handleHeight(*target, areaHeight()))
        return target;
    return std::nullopt;
}

// Asks for the time `seconds` to sit at `fraction` of the view's width. The token rises with each
// request while the last one is still stored, so two requests with equal values can be told apart.
void WaveformInput::requestAnchor(double seconds, double fraction)
{
    WaveformViewState &state = m_view.state();
    const std::uint64_t token = state.anchorRequest ? state.anchorRequest->token + 1 : 1;
    state.anchorRequest = WaveformViewState::AnchorRequest{seconds, fraction, token};
    m_view.stateChanged();
}

// --- Presses ---

bool WaveformInput::mousePress(QMouseEvent &event)
{
    SampleEditorViewModel *vm = model();
    const QPointF position = event.position();
    // The navigator strip is declined before m_press is touched, so a press there starts nothing
    // here.
    if (!vm || position.y() >= m_view.height() - kNavigatorHeight)
        return false;
    if (event.button() == Qt::MiddleButton)
        return resetPress(position);
    if (event.button() != Qt::LeftButton)
        return false;
    // The start point stays fixed until the release; the click test, the drag threshold and the
    // Control scaling all measure from it.
    m_press = Press{position, position.y() < kLaneHeight, std::nullopt, false, false};
    if (m_press->inLane) {
        // The lane has no drag threshold, so the handler runs once with zero travel. A bare press
        // on an empty spot thus places the playhead at once when slice mode is off.
        m_press->dragging = true;
        laneDragChanged(event);
        return true;
    }
    // This copy of the handle serves the whole press. The drag reads its starting curve from here,
    // so later edits of the model do not disturb it.
    m_press->fade = handleAt(position);
    if (m_press->fade && (event.modifiers() & Qt::AltModifier)) {
        clearFade(*m_press->fade);
        // The press stays on record but is spent: further moves and the release are swallowed, so
        // the reset is not followed by a drag or a click.
        m_press->consumed = true;
    }
    return true;
}

bool WaveformInput::resetPress(QPointF position)
{
    if (position.y() < kLaneHeight) {
        const std::optional<LaneHit> hit =
            laneHit(axis(), trimStart(), trimEnd(), markers(), position.x() + offset());
        // Markers have no reset, so a middle press on one is declined just like a press on an
        // empty spot.
        if (!hit || hit->kind == LaneHit::Kind::marker)
            return false;
        takeFocus();
        model()->reset({hit->kind == LaneHit::Kind::trimStart ? Kind::trimStart : Kind::trimEnd});
        return true;
    }
    const std::optional<FadeTarget> fade = handleAt(position);
    if (!fade)
        return false;
    clearFade(*fade);
    return true;
}

bool WaveformInput::mouseMove(QMouseEvent &event)
{
    if (!model())
        return false;
    // A move without a recorded press, or with the left button up, only updates the hover state
    // and cannot continue a drag.
    if (!m_press || !(event.buttons() & Qt::LeftButton)) {
        hover(event.position());
        return true;
    }
    if (m_press->consumed)
        return true;
    if (m_press->inLane) {
        laneDragChanged(event);
        return true;
    }
    // A shaky click must not become a drag: a move of (2, 3) is about 3.6 points and stays below
    // the 4 needed, while (3, 3) is about 4.2 and passes. Once set, the flag holds even if the
    // pointer comes back.
    if (!m_press->dragging) {
        const QPointF moved = event.position() - m_press->start;
        if (std::hypot(moved.x(), moved.y()) < kDragStart)
            return true;
        m_press->dragging = true;
    }
    if (m_press->fade)
        fadeDragChanged(event);
    else
        scrub(event);
    return true;
}

bool WaveformInput::mouseRelease(QMouseEvent &event)
{
    if (!m_press || event.button() != Qt::LeftButton)
        return false;
    // The press is cleared before the end handlers run, so the hover pass below starts without
    // one; the copy decides which handler applies.
    const Press press = *m_press;
    m_press.reset();
    if (press.consumed)
        return true;
    const QPointF moved = event.position() - press.start;
    const bool click = std::hypot(moved.x(), moved.y()) < kDragStart;
    // A lane press has already run as a drag, so that drag is closed first and the click comes on
    // top. Clicking a marker therefore ends its view gesture before the slice plays.
    if (press.inLane) {
        laneDragEnded();
        if (click)
            laneClick(event.position().x() + offset(), event.modifiers());
    } else if (press.dragging) {
        if (press.fade)
            fadeDragEnded();
        else
            releaseCursor();
    } else {
        // This also covers a press on a fade handle that never passed the threshold; it acts as a
        // plain click on the waveform beneath.
        waveformClick(event.position().x() + offset());
    }
    // The end handlers dropped the cursor and the highlight; this sets them again for whatever now
    // lies under the pointer.
    hover(event.position());
    return true;
}

bool WaveformInput::mouseDoubleClick(QMouseEvent &)
{
    // The second press of a double click is a press like the first.
    return false;
}

// --- Lane ---

void WaveformInput::laneDragChanged(const QMouseEvent &event)
{
    SampleEditorViewModel &vm = *model();
    takeFocus();
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    // Alt changes nothing during the drag; laneClick() answers it on release by resetting a flag.
    if (modifiers & Qt::AltModifier)
        return;
    WaveformViewState &state = m_view.state();
    const Axis a = axis();
    const double ts = trimStart();
    const std::vector<double> positions = markers();
    // The item is looked up once, at the press point, and then kept. Otherwise a marker dragged
    // past another one could hand the drag over to it.
    if (!state.laneDrag) {
        const double start = m_press->start.x() + offset();
        const std::optional<LaneHit> hit = laneHit(a, ts, trimEnd(), positions, start);
        if (!hit) {
            // Empty lane: the drag moves the playhead only while slice mode is off. Shift is left
            // to laneClick(), which moves a trim edge with it. Since no laneDrag is stored, each
            // move comes through here again.
            if (m_view.inputs().sliceMode == SampleSliceMode::off &&
                !(modifiers & Qt::ShiftModifier)) {
                holdCursor(Cursor::resizeLeftRight);
                vm.seek(vm.trim().sourceSeconds(a.timeAt(dragX(event.position(), modifiers))));
            }
            return;
        }
        // Keeps the gap between the pointer and the item so that it does not jump when grabbed: a
        // flag at 300 gripped at 304 stores -4, and moving to 350 puts it at 346.
        state.laneDrag =
            WaveformViewState::LaneDrag{*hit, laneItemX(a, ts, trimEnd(), positions, *hit) - start};
    }
    // One gesture spans all moves of the drag; the flag stops a second begin and tells
    // laneDragEnded() that there is one to end.
    if (!m_gestureBegun) {
        vm.beginViewGesture();
        m_gestureBegun = true;
    }
    holdCursor(Cursor::resizeLeftRight);
    const double t = a.timeAt(state.laneDrag->grabDelta + dragX(event.position(), modifiers));
    const LaneHit target = state.laneDrag->target;
    SampleEditorSelection &selection = vm.selection();
    if (target.kind == LaneHit::Kind::marker) {
        selection.selectSlice(target.index);
        selection.setPage(Page::slice);
        // The model wants the time from the trim start: 2.5 s on the axis with a trim start of 1.0
        // s is 1.5 s, which the magnet may then shift.
        vm.slices().moveSliceMarker(target.index,
                                    magnet(t - ts, a.tolerance(m_view.inputs().magnetTolerance)));
        const std::vector<SampleSlice> &slices = vm.processing().slices;
        // The slices are read again after the move, so the readout shows the position the model
        // stored. The index is checked because it was fixed when the drag began.
        if (target.index >= 0 && static_cast<std::size_t>(target.index) < slices.size()) {
            state.readout = WaveformViewState::Readout{
                EditorReadouts::clockText(slices[static_cast<std::size_t>(target.index)].position),
                event.position().x(), kLaneHeight};
        }
    } else {
        const bool start = target.kind == LaneHit::Kind::trimStart;
        if (selection.selectedSlice())
            selection.setSelectedSlice(std::nullopt);
        if (start)
            vm.trim().setTrimStart(vm.trim().sourceSeconds(t), false);
        else
            vm.trim().setTrimEnd(vm.trim().sourceSeconds(t), false);
        selection.setLastTouched(start ? SampleEditorSelection::TouchPoint::trimStart()
                                       : SampleEditorSelection::TouchPoint::trimEnd());
        // A fade drag leaves the edit focus on its zone; touching a trim flag drops that focus and
        // brings up the trim page.
        if (selection.editFocus()) {
            selection.setPage(Page::trim);
            selection.setEditFocus(std::nullopt);
        }
        // The edge is read back from the model instead of printing t, so the text shows what the
        // setter made of the request.
        state.readout = WaveformViewState::Readout{
            EditorReadouts::formatNumber("%.3f s", start ? vm.trim().displayTrimStart()
                                                         : vm.trim().displayTrimEnd()),
            event.position().x(), kLaneHeight};
    }
    m_view.stateChanged();
}

void WaveformInput::laneDragEnded()
{
    WaveformViewState &state = m_view.state();
    // A drag that only moved the playhead stored no laneDrag and opened no gesture, so for it only
    // the cursor is released.
    if (state.laneDrag) {
        if (m_gestureBegun)
            model()->endViewGesture();
        m_gestureBegun = false;
        state.laneDrag.reset();
        state.readout.reset();
        m_view.stateChanged();
    }
    releaseCursor();
}

void WaveformInput::laneClick(double c, Qt::KeyboardModifiers modifiers)
{
    SampleEditorViewModel &vm = *model();
    takeFocus();
    const Axis a = axis();
    const double t = a.timeAt(c);
    const double ts = trimStart();
    const std::optional<LaneHit> hit = laneHit(a, ts, trimEnd(), markers(), c);
    const bool shift = modifiers & Qt::ShiftModifier;
    if (!hit) {
        // Shift comes before the slice mode, so it moves a trim edge even while adding markers. In
        // remove mode a plain click on an empty spot does nothing.
        if (shift)
            vm.trim().setNearestTrimEdge(t);
        else if (m_view.inputs().sliceMode == SampleSliceMode::add)
            vm.slices().addSliceMarker(
                magnet(t - ts, a.tolerance(m_view.inputs().magnetTolerance)));
        else if (m_view.inputs().sliceMode == SampleSliceMode::off)
            vm.seek(vm.trim().sourceSeconds(t));
        return;
    }
    // A marker ignores the modifiers: a click selects its slice and plays it.
    if (hit->kind == LaneHit::Kind::marker) {
        vm.selection().selectSlice(hit->index);
        vm.selection().setPage(Page::slice);
        vm.playSlice(hit->index);
        return;
    }
    // Alt wins over Shift when both are held. A plain click on a flag changes nothing, since flags
    // are moved by dragging.
    if (modifiers & Qt::AltModifier)
        vm.reset({hit->kind == LaneHit::Kind::trimStart ? Kind::trimStart : Kind::trimEnd});
    else if (shift)
        vm.trim().setNearestTrimEdge(t);
}

// --- Waveform area ---

void WaveformInput::waveformClick(double c)
{
    SampleEditorViewModel &vm = *model();
    takeFocus();
    const Axis a = axis();
    // Without a positive duration there is no time under the pointer; written this way, the test
    // turns away NaN as well.
    if (!(a.duration > 0))
        return;
    const double ts = trimStart();
    // Slices are looked up and added by the time from the trim start, while seeking needs ts added
    // back.
    const double rel = a.timeAt(c) - ts;
    switch (m_view.inputs().sliceMode) {
    case SampleSliceMode::off:
        if (const std::optional<int> slice = vm.slices().sliceIndex(rel)) {
            vm.selection().selectSlice(*slice);
            vm.playSlice(*slice);
        } else {
            vm.seek(vm.trim().sourceSeconds(ts + rel));
        }
        return;
    case SampleSliceMode::add:
        vm.slices().addSliceMarker(magnet(rel, a.tolerance(m_view.inputs().magnetTolerance)));
        return;
    case SampleSliceMode::remove:
        // With no marker within the tolerance the click deletes nothing.
        if (const std::optional<int> near =
                vm.slices().sliceNear(rel, a.tolerance(m_view.inputs().removeTolerance)))
            vm.slices().deleteSlice(*near);
        return;
    }
}

// Drags over the waveform act only when slice mode is off. In the add and remove modes they are
// ignored, and because the press then counts as dragged, its release adds or removes nothing
// either.
void WaveformInput::scrub(const QMouseEvent &event)
{
    if (m_view.inputs().sliceMode != SampleSliceMode::off ||
        (event.modifiers() & Qt::ShiftModifier))
        return;
    SampleEditorViewModel &vm = *model();
    takeFocus();
    holdCursor(Cursor::resizeLeftRight);
    vm.seek(vm.trim().sourceSeconds(axis().timeAt(dragX(event.position(), event.modifiers()))));
}

// --- Fade handles ---

void WaveformInput::fadeDragChanged(const QMouseEvent &event)
{
    // An Alt press on a handle was already spent on a reset, so this catches Alt pressed later and
    // pauses the drag while it is held.
    if (event.modifiers() & Qt::AltModifier)
        return;
    SampleEditorViewModel &vm = *model();
    SampleEditorSelection &selection = vm.selection();
    const FadeTarget &target = *m_press->fade;
    const FadeZoneKey key = target.key();
    WaveformViewState &state = m_view.state();
    takeFocus();
    selection.selectSlice(target.slice);
    selection.setEditFocus(SampleEditorSelection::EditFocus::fadeZone(key));
    if (state.draggedFade != key)
        state.draggedFade = key;
    // The gesture opens before the direction is known, so fadeDragEnded() has one to close even if
    // no value ever changed.
    if (!m_gestureBegun) {
        vm.beginViewGesture();
        m_gestureBegun = true;
    }
    selection.setHotFade(key);
    holdCursor(Cursor::resizeLeftRight);

    const QPointF moved = event.position() - m_press->start;
    if (!state.fadeDrag) {
        // The direction is settled once and then holds until the release, so a drag that bends the
        // curve cannot slip into changing the length. Until it is clear, only the highlight is
        // shown.
        const std::optional<bool> bends = fadeDragDirection(moved.x(), moved.y());
        if (!bends) {
            m_view.stateChanged();
            return;
        }
        state.fadeDrag = WaveformViewState::FadeDrag{*bends, target.curve};
    }
    const bool fadeIn = target.zone == FadeZone::fadeIn;
    QString text;
    if (state.fadeDrag->bendsCurve) {
        // The curve follows from the starting value and the whole vertical travel, so rounding
        // does not add up over many moves. The travel bypasses dragX(), so Control does not slow
        // it.
        const double c = bentCurve(state.fadeDrag->startCurve, moved.y());
        if (!target.slice) {
            if (fadeIn)
                vm.trim().setFadeInCurve(c);
            else
                vm.trim().setFadeOutCurve(c);
        } else if (fadeIn) {
            vm.slices().setSliceFadeInCurve(*target.slice, c);
        } else {
            vm.slices().setSliceFadeOutCurve(*target.slice, c);
        }
        text = QStringLiteral("CURVE ") + EditorReadouts::curveLabel(c);
    } else {
        const double t = axis().timeAt(dragX(event.position(), event.modifiers()));
        const double requested = requestedFadeLength(target, t);
        bool changed = true;
        if (!target.slice) {
            if (fadeIn)
                vm.trim().setFadeIn(requested);
            else
                vm.trim().setFadeOut(requested);
        } else if (const std::optional<std::pair<double, double>> span =
                       vm.sliceSpan(*target.slice)) {
            const auto index = static_cast<std::size_t>(*target.slice);
            const std::vector<SampleSlice> &slices = vm.processing().slices;
            const SampleSlice current = index < slices.size() ? slices[index] : SampleSlice{};
            const double room = span->second;
            const double begin = span->first;
            if (fadeIn)
                vm.slices().setSliceFadeIn(*target.slice,
                                           fittedFadeLength(requested, room, current.fadeOut),
                                           begin, begin + room);
            else
                vm.slices().setSliceFadeOut(*target.slice,
                                            fittedFadeLength(requested, room, current.fadeIn),
                                            begin, begin + room);
        } else {
            // The slice has no span, so nothing was written and the last touched point must stay
            // as it was.
            changed = false;
        }
        if (changed)
            selection.setLastTouched(SampleEditorSelection::TouchPoint::fadeZone(key));
        // The text shows the length asked for, floored at 0, so dragging past the edge reads 0.000
        // s and not a negative number.
        text = EditorReadouts::formatNumber("%.3f s", std::max(requested, 0.0));
    }
    state.readout = WaveformViewState::Readout{text, event.position().x(), kHandleTab};
    m_view.stateChanged();
}

void WaveformInput::fadeDragEnded()
{
    SampleEditorViewModel &vm = *model();
    if (m_gestureBegun)
        vm.endViewGesture();
    m_gestureBegun = false;
    WaveformViewState &state = m_view.state();
    state.draggedFade.reset();
    state.fadeDrag.reset();
    state.readout.reset();
    releaseCursor();
    // mouseRelease() calls hover() right after this, which lights the handle again if the pointer
    // still rests on it.
    if (vm.selection().hotFade())
        vm.selection().setHotFade(std::nullopt);
    m_view.stateChanged();
}

void WaveformInput::clearFade(const FadeTarget &target)
{
    const bool fadeIn = target.zone == FadeZone::fadeIn;
    const bool hasLength = target.length > 0;
    Kind kind;
    if (!target.slice)
        kind = hasLength ? (fadeIn ? Kind::fadeInCurve : Kind::fadeOutCurve)
                         : (fadeIn ? Kind::fadeIn : Kind::fadeOut);
    else
        kind = hasLength ? (fadeIn ? Kind::sliceFadeInCurve : Kind::sliceFadeOutCurve)
                         : (fadeIn ? Kind::sliceFadeIn : Kind::sliceFadeOut);
    // A trim fade has no slice, so 0 merely fills the field; the kind already tells which fade is
    // meant.
    model()->reset({kind, target.slice.value_or(0)});
}

// --- Hover ---

void WaveformInput::hover(QPointF position)
{
    SampleEditorViewModel &vm = *model();
    WaveformViewState &state = m_view.state();
    const Axis a = axis();
    const double c = position.x() + offset();
    const double ts = trimStart();
    const bool inLane = position.y() < kLaneHeight;
    const double depth = position.y() - kLaneHeight;
    // Fades are not looked up in the lane, so a flag or marker there never competes with a handle
    // at the same x.
    const std::optional<FadeTarget> fade =
        inLane ? std::nullopt : fadeTargetAt(trimFadeTargets(), sliceFadeTargets(), c);
    std::optional<LaneHit> laneTag;
    if (inLane)
        laneTag = laneHit(a, ts, trimEnd(), markers(), c);

    CursorQuery query;
    query.fadeDragging = state.fadeDrag.has_value();
    query.laneDragging = state.laneDrag.has_value();
    query.duration = a.duration;
    query.inLane = inLane;
    query.overLaneItem = laneTag.has_value();
    query.fade = fade;
    query.depth = depth;
    query.areaHeight = areaHeight();
    query.addMode = m_view.inputs().sliceMode == SampleSliceMode::add;
    // The width test comes first because it guards the division. With c at 400 of 1600 points, 8 s
    // of sound and a trim start of 0.5 s, the marker search runs at 2.0 - 0.5 = 1.5 s.
    query.removeModeNearMarker = m_view.inputs().sliceMode == SampleSliceMode::remove &&
                                 a.contentWidth > 0 &&
                                 vm.slices()
                                     .sliceNear(a.duration * clamped(c / a.contentWidth, 0, 1) - ts,
                                                a.tolerance(m_view.inputs().removeTolerance))
                                     .has_value();
    holdCursor(cursorFor(query));

    // The lookup matched x only, so the depth decides whether the pointer is really on the handle.
    const bool onHandle = fade && depth >= 0 && depth <= handleHeight(*fade, areaHeight());
    // While a fade is dragged the highlight belongs to that fade, wherever the pointer is.
    if (!state.fadeDrag)
        vm.selection().setHotFade(onHandle ? std::optional(fade->key()) : std::nullopt);
    m_view.setToolTip(inLane ? kLaneHelp : onHandle ? fadeHandleHelp(*fade) : QString());
    bool changed = false;
    if (inLane) {
        if (state.hoveredLaneTag != laneTag) {
            state.hoveredLaneTag = laneTag;
            changed = true;
        }
        // No time is kept for the lane, so the context target below ends up without a slice there.
        state.hoverSeconds.reset();
    } else {
        if (state.hoveredLaneTag) {
            state.hoveredLaneTag.reset();
            changed = true;
        }
        state.hoverSeconds = a.timeAt(c) - ts;
    }
    if (changed)
        m_view.stateChanged();
    // This must come last, because it reads the hoverSeconds just written.
    refreshContextTarget();
}

void WaveformInput::leave()
{
    // A fade drag goes on outside the view until the button is released, so its cursor and
    // highlight stay.
    if (!model() || m_view.state().fadeDrag)
        return;
    releaseCursor();
    if (model()->selection().hotFade())
        model()->selection().setHotFade(std::nullopt);
}

void WaveformInput::refreshContextTarget()
{
    SampleEditorViewModel *vm = model();
    if (!vm)
        return;
    WaveformViewState &state = m_view.state();
    SampleEditorViewModel::ContextTarget target;
    // hoverSeconds already counts from the trim start, as sliceIndex() expects.
    if (state.hoverSeconds)
        target.slice = vm->slices().sliceIndex(*state.hoverSeconds);
    if (target != state.hoverTarget)
        state.hoverTarget = target;
}

// --- Wheel and pinch ---

bool WaveformInput::wheel(QWheelEvent &event)
{
    SampleEditorViewModel *vm = model();
    if (!vm || event.position().y() >= m_view.height() - kNavigatorHeight)
        return false;
    const WaveformWheel::Result result =
        m_wheel.take(event.pixelDelta(), event.angleDelta(), event.modifiers());
    if (!result.consumed)
        return false;
    SampleEditorViewport &viewport = vm->viewport();
    if (result.scroll != 0) {
        const double width = std::max(static_cast<double>(m_view.width()), 1.0);
        WaveformScrollOffset &scroll = viewport.scrollOffset();
        // The scroll ends where the last content point meets the right edge: 800 points at zoom 3
        // allow 0 to 1600. At zoom 1 or less the limit is 0 and the view cannot scroll.
        scroll.setValue(clamped(scroll.value() + result.scroll, 0,
                                std::max(width * viewport.zoom() - width, 0.0)));
    }
    // These steps change the display zoom in dB, not the time zoom that a pinch changes, so no
    // anchor is needed.
    if (result.zoomSteps != 0)
        viewport.setDisplayZoomDB(viewport.displayZoomDB() + result.zoomSteps);
    event.accept();
    return true;
}

bool WaveformInput::nativeGesture(QNativeGestureEvent &event)
{
    SampleEditorViewModel *vm = model();
    if (!vm)
        return false;
    WaveformViewState &state = m_view.state();
    switch (event.gestureType()) {
    case Qt::BeginNativeGesture:
    case Qt::EndNativeGesture:
        // Begin and end both clear the pinch, so the next zoom step always takes a fresh anchor
        // and starting zoom.
        state.pinch.reset();
        m_pinchScale = 1;
        return true;
    case Qt::ZoomNativeGesture:
        break;
    default:
        return false;
    }
    // Such steps are used up without effect; a single NaN would otherwise stay in the running
    // product for the rest of the pinch.
    if (std::abs(event.value()) < 1e-9 || !std::isfinite(event.value()))
        return true;
    SampleEditorViewport &viewport = vm->viewport();
    const double width = std::max(static_cast<double>(m_view.width()), 1.0);
    // The first step fixes the time under the pointer. With width 800, zoom 2, offset 400, pointer
    // at 200 and 8 s of sound, the content x is 600 of 1600, so the anchor is 3 s at fraction
    // 0.25.
    if (!state.pinch) {
        const double a = clamped(event.position().x() / width, 0, 1);
        const double o = offset();
        const double cw = width * viewport.zoom();
        const double duration = vm->loader().durationSeconds();
        const double seconds = cw > 0 ? duration * clamped((width * a + o) / cw, 0, 1) : 0;
        const double at = duration > 0 ? cw * clamped(seconds / duration, 0, 1) : 0;
        state.pinch =
            WaveformViewState::Pinch{viewport.zoom(), seconds, clamped((at - o) / width, 0, 1)};
        m_pinchScale = 1;
    }
    // Qt hands each step's change of scale; the pinch's magnification is their product.
    m_pinchScale *= 1 + event.value();
    // The zoom is rebuilt from its value at the start, so two steps of 0.1 give 1.21 times that
    // value. The anchor request follows the new zoom because it notifies the view, which must find
    // the new width in place.
    viewport.setZoom(state.pinch->zoom * m_pinchScale);
    requestAnchor(state.pinch->seconds, state.pinch->fraction);
    return true;
}

} // namespace quillo
