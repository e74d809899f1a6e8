/*
 * Lays out the marker tools and knobs and the selected slice's cluster, and feeds the slice list
 * panel. Controls propose values to the sheet or the slices model; change signals come back to
 * refresh, which sets every control from that state, so the page keeps no values of its own. A
 * second path announces the slice count: an action marks it as due, and it is told at once or when
 * the pending slice set lands. Threshold gestures hold it back until they end, and drop it when
 * the count is the same as before.
 */
#include "editor/ui/SampleEditorSlicePage.h"

#include "core/CountText.h"
#include "design/Theme.h"
#include "design/components/LineText.h"
#include "design/components/M8Announcement.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8IconButton.h"
#include "design/components/M8Knob.h"
#include "design/components/M8KnobCluster.h"
#include "design/components/M8LEDToggle.h"
#include "design/components/M8Rule.h"
#include "design/components/M8Segmented.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/EditorReadouts.h"
#include "editor/ui/SampleEditorControlsPane.h"
#include "editor/ui/SampleEditorKeyboard.h"
#include "editor/ui/SampleEditorMIDILearn.h"
#include "editor/ui/SampleEditorSheet.h"
#include "editor/ui/SampleEditorSliceControls.h"
#include "editor/ui/SampleEditorSliceList.h"
#include "editor/ui/SampleEditorTrimPage.h"
#include "keys/KeyMapStore.h"
#include "keys/KeyboardLayoutLabels.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace quillo {

// The builders run first because refresh touches the widgets they make, as well as m_list. The two
// closing calls set the first state, since the signals report later changes only.
SampleEditorSlicePage::SampleEditorSlicePage(SampleEditorSheet &sheet, QWidget *parent)
    : QWidget(parent), m_sheet(sheet), m_vm(sheet.model())
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(buildMarkerBar());

    auto *clusters = new QWidget(this);
    m_clusterRow = new QHBoxLayout(clusters);
    m_clusterRow->setContentsMargins(0, 0, 0, 0);
    m_clusterRow->setSpacing(8);
    m_clusterRow->addWidget(buildMarkersCluster(), 0, Qt::AlignTop);
    // The slice's cluster is later inserted at position 1, between the Markers cluster and this
    // stretch, which keeps both to the left.
    m_clusterRow->addStretch(1);
    column->addWidget(clusters);

    // The slice list is a panel of its own, below the page panel.
    m_list = new SampleEditorSliceList(sheet);
    sheet.controlsPane().addPanel(m_list);
    sheet.midiLearn().dimWhileLearning(m_list);

    connect(&m_vm, &SampleEditorViewModel::processingChanged, this,
            &SampleEditorSlicePage::refresh);
    connect(&m_vm.selection(), &SampleEditorSelection::selectedSliceChanged, this,
            &SampleEditorSlicePage::refreshSliceCluster);
    connect(&m_vm.selection(), &SampleEditorSelection::pageChanged, this,
            &SampleEditorSlicePage::refresh);
    connect(&m_vm.loopGrid(), &SampleEditorLoopGrid::loopEvidenceChanged, this,
            &SampleEditorSlicePage::refresh);
    connect(&sheet, &SampleEditorSheet::snapToZeroChanged, this, &SampleEditorSlicePage::refresh);
    connect(&sheet, &SampleEditorSheet::sliceModeChanged, this, &SampleEditorSlicePage::refresh);
    connect(&sheet, &SampleEditorSheet::evenCountChanged, this, &SampleEditorSlicePage::refresh);
    connect(&sheet, &SampleEditorSheet::thresholdDBChanged, this, &SampleEditorSlicePage::refresh);
    connect(&m_vm.slices(), &SampleEditorSlices::sliceSetLanded, this, [this] {
        // Landings no action here asked about stay silent, and so do those in the middle of a
        // threshold drag, whose end tells the count.
        if (m_tellOnLanding && !m_thresholdGesture)
            tellCount();
    });
    // The snap help is built from the sheet's state by the TRIM page's function; it is renewed
    // when the key map or the keyboard layout's labels change.
    connect(&sheet.keyboard().keyMap(), &KeyMapStore::changed, this,
            &SampleEditorSlicePage::refreshSnapHelp);
    connect(&KeyboardLayoutLabels::shared(), &KeyboardLayoutLabels::changed, this,
            &SampleEditorSlicePage::refreshSnapHelp);
    refresh();
    refreshSnapHelp();
}

QString SampleEditorSlicePage::sliceCountText(int count)
{
    return QStringLiteral("%1 / %2").arg(count).arg(SampleEditorViewModel::kMaxSlices);
}

QString SampleEditorSlicePage::sliceCountSentence(int count)
{
    return count == 0 ? QStringLiteral("No slices")
                      : quillo::countText(count, QStringLiteral("slice"));
}

// Slice sets may arrive later than the request. With one pending, the flag is left for
// sliceSetLanded to act on; with none, the count is already final and is told now.
void SampleEditorSlicePage::tellCountWhenLanded()
{
    m_tellOnLanding = true;
    if (!m_vm.slices().sliceSetPending())
        tellCount();
}

// Only the first call of a series records the count. Later proposals in the same drag keep that
// starting value, until tellCount or APPLY clears it.
void SampleEditorSlicePage::noteCountBeforeThreshold()
{
    if (!m_countBeforeThreshold)
        m_countBeforeThreshold = m_vm.processing().slices.size();
}

void SampleEditorSlicePage::tellCount()
{
    m_tellOnLanding = false;
    // Clears the noted count as it compares. A drag from 8 slices through 12 and back to 8 says
    // nothing; one that ends at 12 is told. With no noted count, as after APPLY, the comparison is
    // never equal and the count is always told.
    if (std::exchange(m_countBeforeThreshold, std::nullopt) == m_vm.processing().slices.size())
        return;
    // Shown anew, it is told anew.
    m_countTold->hide();
    m_countTold->setText(sliceCountSentence(static_cast<int>(m_vm.processing().slices.size())));
    m_countTold->show();
}

QWidget *SampleEditorSlicePage::buildMarkerBar()
{
    auto *bar = new QWidget(this);
    bar->setFixedHeight(32);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    m_tool = new M8Segmented(bar);
    m_tool->setCompact(true);
    m_tool->setAccessibleName(QStringLiteral("Marker tool"));
    m_tool->setOptions({
        {static_cast<int>(SampleSliceMode::off), QStringLiteral("Select"),
         QStringLiteral("cursorarrow")},
        {static_cast<int>(SampleSliceMode::add), QStringLiteral("Add markers"),
         QStringLiteral("pencil")},
        {static_cast<int>(SampleSliceMode::remove), QStringLiteral("Remove markers"),
         QStringLiteral("eraser")},
    });
    // The option values are the enum's integers, so the cast back gives the mode. The sheet owns
    // it, and refresh moves the selection when the sheet reports the change.
    connect(m_tool, &M8Segmented::activated, this, [this](const QVariant &value) {
        m_sheet.setSliceMode(static_cast<SampleSliceMode>(value.toInt()));
    });
    m_sheet.midiLearn().dimWhileLearning(m_tool);
    row->addWidget(m_tool);

    row->addWidget(new M8Rule(Qt::Vertical, bar));

    m_clear = new M8GhostButton(QStringLiteral("CLEAR"), QString(), M8ButtonSize::sm, bar);
    connect(m_clear, &M8GhostButton::clicked, this, &SampleEditorSlicePage::clearSlices);
    m_sheet.midiLearn().dimWhileLearning(m_clear);
    row->addWidget(m_clear);

    m_snap = new M8LEDToggle(QStringLiteral("Snap to zero"), bar);
    m_snap->setPlateHeight(32);
    m_snap->setMidiID(QStringLiteral("snapToZero"));
    // The switch only passes the request on; the sheet's snapToZeroChanged leads to refresh, which
    // sets the lamp from the stored setting.
    connect(m_snap, &M8LEDToggle::toggled, this, [this](bool on) { m_sheet.setSnapToZero(on); });
    row->addWidget(m_snap);
    row->addStretch(1);

    m_listSwitch = new M8IconButton(QStringLiteral("list.bullet"), QStringLiteral("Slice list"),
                                    std::nullopt, bar);
    // Clicked, it keeps the focus, named, where the sheet's frame would take it.
    m_listSwitch->setFocusPolicy(Qt::StrongFocus);
    connect(m_listSwitch, &M8IconButton::clicked, this, &SampleEditorSlicePage::toggleSliceList);
    m_sheet.midiLearn().dimWhileLearning(m_listSwitch);
    row->addWidget(m_listSwitch);

    m_count = new LineText(QString(),
                           {[] { return m8Typography().monoFont(10, QFont::Normal); },
                            [] { return m8Palette().ink2; }},
                           bar);
    row->addWidget(m_count);
    m_countTold = new M8Announcement(QString(), bar);
    // It exists for assistive technology alone: it takes no visible space and lets the mouse
    // through, and it stays hidden until there is a count to tell.
    m_countTold->setFixedSize(0, 0);
    m_countTold->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_countTold->hide();
    return bar;
}

QWidget *SampleEditorSlicePage::buildMarkersCluster()
{
    auto *cluster = new M8KnobCluster(QStringLiteral("Markers"), this);

    m_even = new M8Knob(cluster);
    m_even->setLabel(QStringLiteral("Even"));
    m_even->setRange(2, 128);
    m_even->setStep(1);
    m_even->setQuantum(1);
    m_even->setDragSpan(32);
    m_even->setValueWidth(48);
    m_even->setStyle(M8Knob::Style::regular);
    m_even->setFormat(EditorReadouts::integerText);
    m_even->setHelp(QStringLiteral("How many equal slices APPLY makes; Alt-click resets it"));
    m_even->setMidiID(QStringLiteral("markers.even"));
    // The knob proposes and the sheet decides. evenCountChanged then brings the accepted value
    // back through refresh.
    connect(m_even, &M8Knob::valueProposed, this, &SampleEditorSlicePage::setEvenCount);
    connect(m_even, &M8Knob::resetRequested, this, &SampleEditorSlicePage::resetEvenCount);
    cluster->addWidget(m_even);

    auto *apply = new QWidget(cluster);
    auto *inset = new QVBoxLayout(apply);
    inset->setContentsMargins(0, 6, 0, 0);
    m_apply = new M8GhostButton(QStringLiteral("APPLY"), QString(), M8ButtonSize::sm, apply);
    m_apply->setFocusPolicy(Qt::StrongFocus);
    connect(m_apply, &M8GhostButton::clicked, this, [this] {
        // Drops a count noted by an earlier threshold change still waiting to land, so the result
        // of APPLY is told even when the number of slices stays the same.
        m_countBeforeThreshold.reset();
        applyEvenSlices();
        tellCountWhenLanded();
    });
    inset->addWidget(m_apply);
    m_sheet.midiLearn().dimWhileLearning(apply);
    cluster->addWidget(apply);

    m_threshold = new M8Knob(cluster);
    m_threshold->setLabel(QStringLiteral("Threshold"));
    m_threshold->setRange(-36, 0);
    m_threshold->setStep(1);
    m_threshold->setQuantum(0);
    m_threshold->setValueWidth(64);
    m_threshold->setStyle(M8Knob::Style::regular);
    m_threshold->setFormat(EditorReadouts::thresholdText);
    m_threshold->setHelp(QStringLiteral(
        "A marker on every hit that reaches the two lines in the waveform. Lower finds quieter "
        "hits. Replaces the markers; one turn undoes at once"));
    m_threshold->setMidiID(QStringLiteral("markers.threshold"));
    // A drag, a wheel burst or a typed value tells the count at its end; a key step at once;
    // either only when the count changed.
    connect(m_threshold, &M8Knob::editBegan, this, [this] {
        // The count must be noted before the first proposal replaces the markers. The flag then
        // keeps each proposal and each landing quiet until editEnded.
        noteCountBeforeThreshold();
        m_thresholdGesture = true;
        m_vm.beginViewGesture();
    });
    connect(m_threshold, &M8Knob::valueProposed, this, [this](double db) {
        // Inside a gesture this call changes nothing, as the count is already noted. For a lone
        // key step there is no editBegan, so it is noted here and told below.
        noteCountBeforeThreshold();
        setThreshold(db);
        if (!m_thresholdGesture)
            tellCountWhenLanded();
    });
    connect(m_threshold, &M8Knob::editEnded, this, [this] {
        m_vm.endViewGesture();
        // Cleared before the count is asked for: if a slice set is still pending, its landing
        // would otherwise be taken for one in mid-drag and stay silent.
        m_thresholdGesture = false;
        tellCountWhenLanded();
    });
    connect(m_threshold, &M8Knob::resetRequested, this, [this] {
        // A reset comes as its own signal, so it follows the same order as a key step: note,
        // change, tell.
        noteCountBeforeThreshold();
        resetThreshold();
        tellCountWhenLanded();
    });
    cluster->addWidget(m_threshold);
    return cluster;
}

int SampleEditorSlicePage::evenCount() const
{
    return m_sheet.evenCount();
}

double SampleEditorSlicePage::thresholdDB() const
{
    return m_sheet.thresholdDB();
}

void SampleEditorSlicePage::setEvenCount(double value)
{
    m_sheet.applyEvenCount(value);
}

void SampleEditorSlicePage::resetEvenCount()
{
    m_sheet.applyEvenCount(SampleEditorSheet::kDefaultEvenCount);
}

void SampleEditorSlicePage::applyEvenSlices()
{
    // Takes the count from the sheet, not from the knob, so both entry points, button and direct
    // call, use the same stored number.
    m_vm.slices().sliceEvenly(m_sheet.evenCount());
}

void SampleEditorSlicePage::setThreshold(double db)
{
    m_sheet.applyOnsetThreshold(db);
}

void SampleEditorSlicePage::resetThreshold()
{
    setThreshold(SampleEditorSheet::kDefaultThresholdDB);
}

void SampleEditorSlicePage::clearSlices()
{
    m_vm.slices().clearSlices();
}

void SampleEditorSlicePage::toggleSliceList()
{
    SampleEditorViewSettings &settings = m_sheet.viewSettings();
    settings.setShowSliceList(!settings.showSliceList());
    // None of the signals connected in the constructor reports this setting, so the page refreshes
    // itself; that also makes or deletes the list's rows.
    refresh();
}

// Safe to repeat at any time: it reads the sheet, the model and the selection and writes to the
// widgets alone. Any new state shown on the page needs a signal that leads here.
void SampleEditorSlicePage::refresh()
{
    const int count = static_cast<int>(m_vm.processing().slices.size());
    const bool learning = m_sheet.midiLearn().learning();
    m_tool->setSelection(static_cast<int>(m_sheet.sliceMode()));
    m_snap->setOn(m_sheet.viewSettings().snapToZero(), true);
    m_count->setText(sliceCountText(count));

    // Below the minimum the switch and the panel both vanish, though the setting is kept, so the
    // list returns by itself once there are enough slices.
    const bool listable = count >= kListMinimumSlices;
    const bool shown = m_sheet.viewSettings().showSliceList();
    m_listSwitch->setVisible(listable);
    m_listSwitch->setTint(shown ? std::optional<QColor>(Theme::current().m8Accent())
                                : std::nullopt);
    m_listSwitch->setToolTip(shown ? QStringLiteral("Hide the slice list")
                                   : QStringLiteral("Show every slice's controls"));
    // Off the SLICE page the panel keeps its room, so the controls' height stays put.
    m_list->syncRows();
    const bool laidOut = listable && shown;
    QSizePolicy keeps = m_list->sizePolicy();
    // Set before the visibility changes. Room is kept only when the page alone hides the panel;
    // with the list switched off or too few slices, the room is given up.
    keeps.setRetainSizeWhenHidden(laidOut);
    m_list->setSizePolicy(keeps);
    m_list->setVisible(laidOut &&
                       m_vm.selection().page() == SampleEditorSelection::EditorPage::slice);

    m_even->setValue(m_sheet.evenCount());
    m_threshold->setValue(m_sheet.thresholdDB());
    // While learning, the knob stays enabled even without onsets, so that it can still be picked
    // for a controller.
    m_threshold->setEnabled(m_vm.slices().hasOnsets() || learning);
    refreshSliceCluster();
}

// Rebuilds the cluster only when the slice shown differs. The controls are made for a fixed index,
// so another selection needs a new set, while changed values of the same slice are left to the
// existing one.
void SampleEditorSlicePage::refreshSliceCluster()
{
    const std::optional<int> &selected = m_vm.selection().selectedSlice();
    const int count = static_cast<int>(m_vm.processing().slices.size());
    // Slices can be removed while the selection still names one. With 4 slices and index 5
    // selected, this is empty and the placeholder is shown.
    const std::optional<int> valid =
        selected && *selected >= 0 && *selected < count ? selected : std::nullopt;
    // The pointer is tested too, so the first call builds a cluster even with nothing selected.
    if (m_sliceCluster && valid == m_shownSlice)
        return;
    if (m_sliceCluster) {
        m_clusterRow->removeWidget(m_sliceCluster);
        m_sliceCluster->hide();
        // Deletion waits for the event loop, because this can run inside a signal that began in
        // one of the cluster's own controls. Hidden and out of the layout, the old cluster does
        // not show beside the new one meanwhile.
        m_sliceCluster->deleteLater();
    }
    // The old controls go with their cluster, so the pointer is cleared first and stays null while
    // the placeholder is shown.
    m_selectedControls = nullptr;
    if (valid) {
        // Indices count from 0 and titles from 1, so index 2 reads "Slice 3".
        m_sliceCluster = new M8KnobCluster(QStringLiteral("Slice %1").arg(*valid + 1), this);
        m_sliceCluster->setTint(m8Palette().warn);
        m_selectedControls = new SampleEditorSliceControls(
            m_sheet, SampleEditorSliceControls::Form::cluster, *valid, m_sliceCluster);
        m_sliceCluster->addWidget(m_selectedControls);
    } else {
        m_sliceCluster = SampleEditorSliceControls::placeholderCluster(this);
    }
    m_shownSlice = valid;
    m_clusterRow->insertWidget(1, m_sliceCluster, 0, Qt::AlignTop);
}

void SampleEditorSlicePage::refreshSnapHelp()
{
    m_snap->setHelp(SampleEditorTrimPage::snapHelp(m_sheet));
}

} // namespace quillo
