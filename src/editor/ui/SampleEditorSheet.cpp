/*
 * Assembles the sample editor and runs it from first show to end. The constructor makes the model
 * and the helpers, then the rows and the controls pane, and last the parts that fill them, each
 * needing what came before. appear() starts loading, keys, MIDI and plug-ins once; disappear()
 * undoes this once. The parts write through the model or the sheet's setters and follow their
 * signals. Slice mode, even count, threshold and BPM text are the sheet's own state, and their
 * setters signal a change.
 */
#include "editor/ui/SampleEditorSheet.h"

#include "core/AppSettings.h"
#include "core/CountText.h"
#include "design/Theme.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/M8Announcement.h"
#include "design/components/M8LCDPanel.h"
#include "design/components/M8Rule.h"
#include "editor/SampleEditorPlayback.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/EditorLoadMeter.h"
#include "editor/ui/EditorRenderProgress.h"
#include "editor/ui/SampleEditorControlsPane.h"
#include "editor/ui/SampleEditorFooter.h"
#include "editor/ui/SampleEditorFxPage.h"
#include "editor/ui/SampleEditorHeader.h"
#include "editor/ui/SampleEditorKeyboard.h"
#include "editor/ui/SampleEditorLimiterPopover.h"
#include "editor/ui/SampleEditorLoopPage.h"
#include "editor/ui/SampleEditorMIDILearn.h"
#include "editor/ui/SampleEditorOutputPage.h"
#include "editor/ui/SampleEditorPageBar.h"
#include "editor/ui/SampleEditorPlugins.h"
#include "editor/ui/SampleEditorSlicePage.h"
#include "editor/ui/SampleEditorTrimPage.h"
#include "editor/ui/SampleEditorWaveformRow.h"
#include "editor/ui/SampleExportChooser.h"
#include "editor/ui/waveform/SampleEditorWaveform.h"
#include "keys/KeyMapStore.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QShowEvent>
#include <QVBoxLayout>

namespace quillo {

// Leaves the export chooser unset, because its default needs the sheet; the constructor fills it
// in.
SampleEditorViewModelOptions SampleEditorSheet::modelOptions(const SampleEditorPresentation &inputs)
{
    SampleEditorViewModelOptions options;
    options.fingerprintsSource = inputs.identity.macContext.has_value();
    options.clock = inputs.clock;
    options.backupBase = inputs.backupBase;
    options.editStore = inputs.sampleEdits;
    options.effectTargets = inputs.effectTargets;
    return options;
}

SampleEditorSheet::SampleEditorSheet(const SampleEditorPresentation &inputs, QWidget *parent)
    : QWidget(parent), m_inputs(inputs), m_viewSettings(inputs.settings->defaults())
{
    SampleEditorViewModelOptions options = modelOptions(inputs);
    if (inputs.exportChooser) {
        options.exportChooser = inputs.exportChooser;
    } else {
        // The dialog finds the window the sheet is in when it opens.
        options.exportChooser = [this] { return std::make_unique<SampleExportChooser>(this); };
    }
    // controller() reads m_inputs, which the initialiser list has already set.
    m_keyboard = new SampleEditorKeyboard(*this, inputs.keys ? inputs.keys : controller().keyMap(),
                                          inputs.settings->defaults());
    m_model = new SampleEditorViewModel(inputs.identity.url, *inputs.player, *inputs.settings,
                                        std::move(options), this);
    m_midiLearn = new SampleEditorMIDILearn(*this);
    m_plugins = new SampleEditorPlugins(*this);

    setMinimumSize(kMinimumSize);
    // It holds the focus for the key map's keys when it opens or is clicked, but it only holds
    // the controls: Tab passes it by. A screen reader names it while it has the focus.
    setFocusPolicy(Qt::ClickFocus);
    setAccessibleName(QStringLiteral("Sample editor"));
    // Qt no longer clears the background, so paintEvent() has to fill the whole exposed rectangle
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QWidget *header = buildRow(m_headerLayout, 12);
    // 32 for the content plus the row's margins of 12 above and 12 below.
    header->setMinimumHeight(32 + 24);
    column->addWidget(header);
    column->addWidget(buildRule());
    m_pageRow = new QWidget(this);
    auto *pageRowLayout = new QHBoxLayout(m_pageRow);
    pageRowLayout->setContentsMargins(16, 8, 16, 0);
    pageRowLayout->setSpacing(0);
    column->addWidget(m_pageRow);
    // The row and its waveform are known once the pane calls this function; until then
    // focusNextPrevChild() has to reckon with a null row.
    m_controlsPane = new SampleEditorControlsPane(
        m_viewSettings,
        [this] {
            m_waveformRow = new SampleEditorWaveformRow(*this);
            m_waveform = m_waveformRow->waveform();
            return m_waveformRow;
        },
        this);
    column->addWidget(m_controlsPane, 1);
    column->addWidget(buildRule());
    column->addWidget(buildRow(m_footerLayout, 12));
    // Needs the pane's panel, so it follows the pane. buildParts() comes after it, since it fills
    // the rows and the pane's page area made above.
    m_midiLearn->build(m_controlsPane->panel());
    buildParts();

    connect(&m_model->selection(), &SampleEditorSelection::pageChanged, this,
            &SampleEditorSheet::pageChanged);
    connect(this, &SampleEditorSheet::stageSheetRequested, this,
            &SampleEditorSheet::openStageSheet);
    // A typed BPM holds for the loop bars, time signature and trim it was typed under; a change of
    // any of them clears it.
    connect(&m_model->loopGrid(), &SampleEditorLoopGrid::loopBarsChanged, this,
            &SampleEditorSheet::clearBPMField);
    connect(m_model, &SampleEditorViewModel::timeSignatureChanged, this,
            &SampleEditorSheet::clearBPMField);
    // processingChanged also comes for edits that leave the trim alone, so the lambda keeps its
    // own copy of the last trim and compares. An edit to the slices alone leaves the typed text
    // standing.
    connect(m_model, &SampleEditorViewModel::processingChanged, this,
            [this, trim = m_model->processing().trim]() mutable {
                if (m_model->processing().trim == trim)
                    return;
                trim = m_model->processing().trim;
                clearBPMField();
            });
    connect(&Theme::current(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

SampleEditorWindowController &SampleEditorSheet::controller() const
{
    return m_inputs.controller ? *m_inputs.controller : SampleEditorWindowController::shared();
}

// The child widgets and the model are still alive here, as QWidget's destructor deletes them
// later; disappear() needs them.
SampleEditorSheet::~SampleEditorSheet()
{
    disappear();
}

QWidget *SampleEditorSheet::buildRow(QHBoxLayout *&layout, int vertical)
{
    auto *row = new QWidget(this);
    row->setAutoFillBackground(false);
    layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, vertical, 16, vertical);
    layout->setSpacing(12);
    // Marks the row for paintEvent(), which paints the band behind it. It looks among direct
    // children, so the row has to remain a child of the sheet.
    row->setProperty("quilloEditorBand", true);
    return row;
}

QWidget *SampleEditorSheet::buildRule()
{
    return new M8Rule(Qt::Horizontal, this);
}

Clock &SampleEditorSheet::clock() const
{
    return m_inputs.clock ? *m_inputs.clock : Clock::steady();
}

void SampleEditorSheet::buildParts()
{
    // The meter and the progress come first because the header and the footer take them by
    // reference. The pages have to exist before the loop below, where pageWidget() returns them.
    m_loadMeter = new EditorLoadMeter(this);
    m_renderProgress = new EditorRenderProgress(this);
    m_header = new SampleEditorHeader(*this, *m_loadMeter);
    m_headerLayout->addWidget(m_header);
    m_pageBar = new SampleEditorPageBar(*this);
    m_sliceTold = new M8Announcement(QString(), this);
    m_sliceTold->setFixedSize(0, 0);
    m_sliceTold->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_sliceTold->hide();
    connect(&m_model->trim(), &SampleEditorTrim::slicesDropped, this,
            &SampleEditorSheet::tellSlicesDropped);
    m_pageRow->layout()->addWidget(m_pageBar);
    m_trimPage = new SampleEditorTrimPage(*this);
    m_slicePage = new SampleEditorSlicePage(*this);
    m_loopPage = new SampleEditorLoopPage(*this);
    m_fxPage = new SampleEditorFxPage(*this);
    m_outputPage = new SampleEditorOutputPage(*this);
    // The pages share one grid cell and lie on top of one another; showPage() picks the visible
    // one. The cast is unchecked, so the pane's page area must have a QGridLayout.
    auto *layers = static_cast<QGridLayout *>(m_controlsPane->pageArea()->layout());
    for (const SampleEditorSelection::EditorPage page : SampleEditorSelection::allPages()) {
        QWidget *controls = pageWidget(page);
        // A hidden page keeps its room, except FX, whose rows grow the area only while shown.
        QSizePolicy keeps = controls->sizePolicy();
        // The cell stays as large as the largest kept page, so switching between those pages does
        // not move what lies below.
        keeps.setRetainSizeWhenHidden(page != SampleEditorSelection::EditorPage::fx);
        controls->setSizePolicy(keeps);
        layers->addWidget(controls, 0, 0, Qt::AlignLeft | Qt::AlignTop);
    }
    // Learning changes what the pages enable; the slice list lets go of the keys.
    connect(m_midiLearn, &SampleEditorMIDILearn::learningChanged, this, [this] {
        if (m_midiLearn->learning())
            setListHasFocus(false);
        m_slicePage->learningChanged();
        m_loopPage->learningChanged();
        m_fxPage->refresh();
        m_outputPage->refresh();
    });
    m_footer = new SampleEditorFooter(*this, *m_renderProgress, clock());
    m_footerLayout->addWidget(m_footer);
    // Qt calls slots in the order they were connected. pageChanged(), connected in the
    // constructor, therefore ends slice mode before the pages are swapped here.
    connect(&m_model->selection(), &SampleEditorSelection::pageChanged, this,
            &SampleEditorSheet::showPage);
    // No signal has come yet; this hides every page but the current one.
    showPage();
}

QWidget *SampleEditorSheet::pageWidget(SampleEditorSelection::EditorPage page) const
{
    switch (page) {
    case SampleEditorSelection::EditorPage::trim:
        return m_trimPage;
    case SampleEditorSelection::EditorPage::slice:
        return m_slicePage;
    case SampleEditorSelection::EditorPage::loop:
        return m_loopPage;
    case SampleEditorSelection::EditorPage::fx:
        return m_fxPage;
    case SampleEditorSelection::EditorPage::output:
        return m_outputPage;
    }
    // A value that no case names gets the TRIM page, so callers can use the result without a null
    // check.
    return m_trimPage;
}

void SampleEditorSheet::focusShownPage(Qt::FocusReason reason)
{
    QWidget *page = pageWidget(m_model->selection().page());
    // A control of the page that already has the focus keeps it. A page without tab stops leaves
    // the focus where it was.
    if (KeyboardFocus::isInside(*page))
        return;
    if (const QList<QWidget *> stops = KeyboardFocus::tabStops(*page); !stops.isEmpty())
        KeyboardFocus::focus(*stops.first(), reason);
}

void SampleEditorSheet::tellSelectedSlice()
{
    const std::optional<int> slice = m_model->selection().selectedSlice();
    if (!slice)
        return;
    // Slices are counted from 0 in the model and told from 1: index 2 of 8 is "Slice 3 of 8". With
    // none selected, nothing is told.
    tellOfSlices(
        QStringLiteral("Slice %1 of %2").arg(*slice + 1).arg(m_model->processing().slices.size()));
}

QString SampleEditorSheet::slicesDroppedSentence(int dropped, int left)
{
    // With 1 dropped and 4 left it ends "4 left. Undo brings it back."; with 3 dropped and none
    // left, "none left. Undo brings them back."
    return QStringLiteral("Trim removed %1, %2 left. Undo brings %3 back.")
        .arg(countText(dropped, QStringLiteral("slice")),
             left == 0 ? QStringLiteral("none") : QString::number(left),
             dropped == 1 ? QStringLiteral("it") : QStringLiteral("them"));
}

void SampleEditorSheet::tellSlicesDropped(int dropped, int left)
{
    tellOfSlices(slicesDroppedSentence(dropped, left));
}

// The selected slice and the dropped slices share one announcement, so a later text replaces an
// earlier one.
void SampleEditorSheet::tellOfSlices(const QString &text)
{
    // Shown anew, it is told anew.
    m_sliceTold->hide();
    m_sliceTold->setText(text);
    m_sliceTold->show();
}

void SampleEditorSheet::showPage()
{
    const SampleEditorSelection::EditorPage shown = m_model->selection().page();
    // Comes first, because a hidden page cannot take the focus. The focus then moves, and the
    // other pages hide last.
    pageWidget(shown)->setVisible(true);
    // The focus on a page that hides goes straight to the shown page, before Qt would send it
    // on to the next control of the window as the page hides.
    bool focusHides = false;
    for (const SampleEditorSelection::EditorPage page : SampleEditorSelection::allPages())
        focusHides = focusHides || (page != shown && KeyboardFocus::isInside(*pageWidget(page)));
    if (focusHides)
        focusShownPage(Qt::OtherFocusReason);
    for (const SampleEditorSelection::EditorPage page : SampleEditorSelection::allPages())
        if (page != shown)
            pageWidget(page)->setVisible(false);
}

void SampleEditorSheet::setSliceMode(SampleSliceMode mode)
{
    // An unchanged mode sends no signal, so a listener that sets the mode back cannot start a
    // loop.
    if (mode == m_sliceMode)
        return;
    m_sliceMode = mode;
    Q_EMIT sliceModeChanged();
}

void SampleEditorSheet::applyEvenCount(double value)
{
    // NaN would pass through std::clamp unchanged, and casting it to int is undefined.
    if (!std::isfinite(value))
        return;
    // Cut to a whole number, then held to 2 to 128 before the cast: 16.9 gives 16, 1 gives 2 and
    // 500 gives 128. Clamping first also keeps huge values within the range of int.
    const int count = static_cast<int>(std::clamp(std::trunc(value), 2.0, 128.0));
    if (count == m_evenCount)
        return;
    m_evenCount = count;
    Q_EMIT evenCountChanged();
}

void SampleEditorSheet::applyOnsetThreshold(double value)
{
    if (!std::isfinite(value))
        return;
    // The signal is for a new value, but slicing below runs each time, so applying the same
    // threshold again slices again. A value that is not finite is neither stored nor used.
    if (value != m_thresholdDB) {
        m_thresholdDB = value;
        Q_EMIT thresholdDBChanged();
    }
    m_model->slices().sliceAtOnsets(value);
}

void SampleEditorSheet::closeWindow()
{
    if (m_closeWindow)
        m_closeWindow();
}

// Compares with the two widgets themselves, not with what they contain: a text field or button
// inside the sheet gives no key focus.
std::optional<EditorKeyFocus> SampleEditorSheet::keyFocus() const
{
    const QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return std::nullopt;
    if (focus == m_waveform)
        return EditorKeyFocus::waveform;
    if (focus == this)
        return EditorKeyFocus::editor;
    return std::nullopt;
}

void SampleEditorSheet::setClickVolume(double volume)
{
    // The setting is stored at any time, but the model hears of it only between appear() and
    // disappear(). A value set earlier reaches it when appear() reads the settings.
    m_viewSettings.setClickVolume(volume);
    if (m_appeared && !m_disappeared)
        m_model->setClickVolume(static_cast<float>(volume));
}

void SampleEditorSheet::setSnapToZero(bool on)
{
    m_viewSettings.setSnapToZero(on);
    if (m_appeared && !m_disappeared)
        m_model->snap().setSnapToZero(on);
    // Sent on every call, even when the value is the same or the model was not told.
    Q_EMIT snapToZeroChanged();
}

void SampleEditorSheet::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Qt sends a show event each time the sheet is shown; the start-up work belongs to the first
    // one alone.
    if (!m_appeared)
        appear();
}

void SampleEditorSheet::appear()
{
    if (m_appeared)
        return;
    m_appeared = true;
    // The stored settings reach the model before loading starts.
    m_model->setClickVolume(static_cast<float>(m_viewSettings.clickVolume()));
    m_model->snap().setSnapToZero(m_viewSettings.snapToZero());
    m_model->startLoading(kLoadBins, m_inputs.restoring);
    m_keyboard->startMonitoring();
    // The hook holds `this`, so disappear() has to remove it before the sheet is gone.
    controller().installSaveHook(m_model, [this] { return saveOpenEditNow(); });
    SampleEditorPlayback &playback = m_model->playback();
    // The meter is the connection's context, which lets disappear() cut the playback's signals to
    // it alone.
    connect(&playback, &SampleEditorPlayback::dspLoadChanged, m_loadMeter, [this, &playback] {
        const std::optional<float> load = playback.dspLoad();
        const double now = std::chrono::duration<double>(clock().now().time_since_epoch()).count();
        // A missing load is passed on as no value together with the time in seconds, so the meter
        // also learns when there is nothing to measure.
        m_loadMeter->update(load ? std::optional<double>(*load) : std::nullopt, now);
    });
    m_renderProgress->attach(m_model->renderFeed());
    m_plugins->watchCatalog();
    // MIDI starts before the plug-in windows, which put their slot hooks into its environment;
    // disappear() stops the two in reverse order.
    m_midiLearn->startMIDIRouter();
    m_plugins->startPluginWindows();
    // Focus already inside this window is left alone; otherwise the sheet takes it, so that
    // keyFocus() reports the editor.
    if (!QApplication::focusWidget() || QApplication::focusWidget()->window() != window())
        setFocus(Qt::OtherFocusReason);
    Q_EMIT appeared();
}

bool SampleEditorSheet::focusNextPrevChild(bool next)
{
    // While the limiter popover holds the keys, Tab goes round inside it; otherwise it goes round
    // the sheet's controls.
    if (SampleEditorLimiterPopover *limiter =
            m_waveformRow ? m_waveformRow->limiterPopover() : nullptr;
        limiter && limiter->holdsTheKeys())
        return KeyboardFocus::focusNext(*limiter, next);
    return KeyboardFocus::focusNext(*this, next);
}

void SampleEditorSheet::disappear()
{
    if (m_disappeared)
        return;
    // m_appeared stays set, so showing the sheet again does not start it anew: the end is final.
    m_disappeared = true;
    controller().removeSaveHook(m_model);
    m_keyboard->stopMonitoring();
    // A sheet that was never shown has started none of this, so just the hook and the key
    // monitoring above are undone.
    if (m_appeared) {
        m_plugins->stopWatchingCatalog();
        disconnect(&m_model->playback(), nullptr, m_loadMeter, nullptr);
        m_renderProgress->detach();
        m_plugins->stopPluginWindows();
        m_midiLearn->stopMIDIRouter();
        // Comes last, because closing the plug-in windows still writes their states into the
        // recipe through the model.
        m_model->teardown();
    }
}

bool SampleEditorSheet::saveOpenEditNow()
{
    return m_model->loader().persistEdit(false);
}

void SampleEditorSheet::pageChanged()
{
    // Slice mode belongs to the SLICE page; leaving for any other page switches it off.
    if (m_model->selection().page() != SampleEditorSelection::EditorPage::slice)
        setSliceMode(SampleSliceMode::off);
}

void SampleEditorSheet::clearBPMField()
{
    setBPMField(QString());
}

void SampleEditorSheet::setBPMField(const QString &text)
{
    // A null and an empty QString compare equal, so clearing a field that is already empty sends
    // no signal.
    if (text == m_bpmField)
        return;
    m_bpmField = text;
    Q_EMIT bpmFieldChanged();
}

void SampleEditorSheet::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const M8Theme::Palette &palette = m8Palette();
    // The base colour covers the whole exposed rectangle first; the marked rows are then painted
    // over it, as they do not fill themselves.
    painter.fillRect(event->rect(), palette.bg0);
    for (const QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child->property("quilloEditorBand").toBool())
            painter.fillRect(child->geometry(), palette.bg1);
    }
}

} // namespace quillo
