/*
 * Builds the waveform's context menu and pops it up at the event. A mouse event first updates the
 * hover state, and the menu is then built from that state: a valid hovered slice gets the slice
 * actions, anything else the single add-marker item. The actions run later, on trigger, so they
 * ask for the model again and carry the slice's index, not a reference into the list.
 */
#include "editor/ui/waveform/WaveformContextMenu.h"

#include "editor/SampleEditorViewModel.h"
#include "editor/ui/waveform/SampleEditorWaveform.h"
#include "editor/ui/waveform/WaveformInput.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>

namespace quillo {

using Kind = SampleEditorViewModel::ResettableControl::Kind;

// Returns the menu without showing it, as a child of the view; without a model it is empty.
QMenu *WaveformInput::buildContextMenu()
{
    using namespace WaveformContextMenu;
    SampleEditorViewModel *vm = model();
    auto *menu = new QMenu(&m_view);
    menu->setToolTipsVisible(true);
    if (!vm)
        return menu;
    const WaveformViewState &state = m_view.state();
    const std::vector<SampleSlice> &slices = vm->processing().slices;
    const std::optional<int> target = state.hoverTarget.slice;
    // The hovered index is checked against the current list before it is used: with 3 slices,
    // index 3 gets the add-marker menu.
    if (!target || *target < 0 || static_cast<std::size_t>(*target) >= slices.size()) {
        QObject::connect(menu->addAction(kAddMarker), &QAction::triggered, &m_view, [this] {
            SampleEditorViewModel *model = this->model();
            // Read when the item is triggered, so the marker goes to the hover time the view holds
            // then.
            const std::optional<double> hovered = m_view.state().hoverSeconds;
            if (!model || !hovered)
                return;
            const WaveformHitZones::Axis a = axis();
            // A hover close enough to the trim start becomes exactly 0; the reach is given in
            // points, so it covers less time the further the view is zoomed in.
            model->slices().addSliceMarker(
                WaveformHitZones::magnet(*hovered, a.tolerance(m_view.inputs().magnetTolerance)));
        });
        return menu;
    }
    const int i = *target;
    const SampleSlice slice = slices[static_cast<std::size_t>(i)];
    // Each item first leaves the editor on the slice page with slice i and the keyboard here.
    const auto add = [this, menu, i](const QString &label, auto action) {
        QAction *item = menu->addAction(label);
        QObject::connect(item, &QAction::triggered, &m_view, [this, i, action] {
            SampleEditorViewModel *model = this->model();
            if (!model)
                return;
            // Selection and page are set before the action runs, because an action may work on the
            // selected slice instead of taking an index.
            takeFocus();
            model->selection().selectSlice(i);
            model->selection().setPage(SampleEditorSelection::EditorPage::slice);
            action(*model);
        });
        return item;
    };
    add(kPlaySlice + QString::number(i + 1), [i](SampleEditorViewModel &m) { m.playSlice(i); });
    add((slice.reverse ? kChecked : QString()) + kReverse,
        [i](SampleEditorViewModel &m) { m.slices().toggleSliceReverse(i); });
    add((slice.normalize ? kChecked : QString()) + kNormalize,
        [i](SampleEditorViewModel &m) { m.slices().toggleSliceNormalize(i); });
    add(kResetGain, [i](SampleEditorViewModel &m) { m.reset({Kind::sliceGain, i}); });
    add(kResetFades, [i](SampleEditorViewModel &m) {
        m.reset({Kind::sliceFadeIn, i});
        m.reset({Kind::sliceFadeOut, i});
    });
    add(kZoomToSlice, [this](SampleEditorViewModel &m) {
        // At least 1 point, so a view without width still passes a positive one.
        const double width = std::max(static_cast<double>(m_view.width()), 1.0);
        if (const std::optional<double> centre =
                m.zoom().toggleSliceZoom(m.viewport().visibleCentreSeconds(width)))
            requestAnchor(*centre, 0.5);
    });
    menu->addSeparator();
    add(kExportSlice, [i](SampleEditorViewModel &m) { m.exportSlice(i); })->setToolTip(kExportHelp);
    if (m_view.inputs().canStage) {
        add(kStageSlice, [this, i](SampleEditorViewModel &) {
            m_view.inputs().stageSlice(i);
        })->setToolTip(kStageHelp);
    }
    menu->addSeparator();
    // Takes no index: it deletes slice i only because the shared handler has just selected it.
    add(kDeleteMarker, [](SampleEditorViewModel &m) { m.slices().deleteSelectedSlice(); });
    return menu;
}

bool WaveformInput::contextMenu(QContextMenuEvent &event)
{
    if (!model())
        return false;
    // The slice under the pointer, as hovering there would have made it.
    if (event.reason() == QContextMenuEvent::Mouse) {
        // The waveform area's menu: not over the lane or the navigator.
        if (event.pos().y() < WaveformHitZones::kLaneHeight ||
            event.pos().y() >= m_view.height() - WaveformHitZones::kNavigatorHeight)
            return false;
        // Must come before the menu is built, which reads the hover target. Other reasons, such as
        // the keyboard, use the hover state as it stands.
        hover(event.pos());
    }
    QMenu *menu = buildContextMenu();
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event.globalPos());
    event.accept();
    return true;
}

} // namespace quillo
