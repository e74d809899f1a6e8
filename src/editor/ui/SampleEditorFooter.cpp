/*
 * Builds the editor's bottom row and keeps it in step with the model. Signals lead to one of two
 * updates: refreshStatus() for the status line alone, or refresh() for the buttons and then the
 * status line. The status is worked out anew from the sheet and the current set message each time
 * it is needed, so text and colour come from the same rule. A set message is the one piece of
 * state kept here, and a clock call removes it. Clicks go to the sheet or the view model, whose
 * signals bring the result back.
 */
#include "editor/ui/SampleEditorFooter.h"

#include "design/Theme.h"
#include "design/components/M8Announcement.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8LEDToggle.h"
#include "design/components/M8PrimaryButton.h"
#include "design/components/WrappedText.h"
#include "editor/SampleEditorPlayback.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/EditorRenderProgress.h"
#include "editor/ui/SampleEditorAddToSet.h"
#include "editor/ui/SampleEditorKeyboard.h"
#include "editor/ui/SampleEditorSheet.h"
#include "keys/KeyMapStore.h"
#include "keys/KeyboardLayoutLabels.h"

#include <QBoxLayout>

namespace quillo {

namespace {

using Page = SampleEditorSelection::EditorPage;
using Tone = EditorStatus::Tone;

// Chooses the hint from the page and, within it, from the slice mode, the selection or the loop
// settings. Shortcut labels are optional, so a hint that names a key has a shorter form for when
// there is none.
QString pageHint(const SampleEditorSheet &sheet)
{
    const SampleEditorViewModel &vm = sheet.model();
    const SampleProcessing &recipe = vm.processing();
    switch (vm.selection().page()) {
    case Page::trim: {
        const std::optional<QString> start = sheet.keyboard().shortcutLabel(AppAction::trimStart);
        const std::optional<QString> end = sheet.keyboard().shortcutLabel(AppAction::trimEnd);
        // Both keys are needed for the longer text; with one of them unassigned, neither is named.
        if (start && end)
            return QStringLiteral("DRAG FLAGS OR FADES · ") + *start + QStringLiteral(" / ") +
                   *end + QStringLiteral(" AT PLAYHEAD");
        return QStringLiteral("DRAG FLAGS OR FADES");
    }
    case Page::slice: {
        switch (sheet.sliceMode()) {
        case SampleSliceMode::add:
            if (const std::optional<QString> add =
                    sheet.keyboard().shortcutLabel(AppAction::addMarker))
                return QStringLiteral("PEN · CLICK TO ADD · ") + *add +
                       QStringLiteral(" ADDS AT PLAYHEAD");
            return QStringLiteral("PEN · CLICK TO ADD");
        case SampleSliceMode::remove:
            return QStringLiteral("ERASER · CLICK A MARKER TO REMOVE IT");
        case SampleSliceMode::off:
            // Leaves the inner switch and goes on to the hints that depend on the selected slice.
            break;
        }
        // The index is checked against the current slices, as it may not fit them: with 4 slices,
        // 0 to 3 give the stepping hint, while 4 or no selection asks for a click on a marker.
        const std::optional<int> selected = vm.selection().selectedSlice();
        if (selected && *selected >= 0 && *selected < static_cast<int>(recipe.slices.size()))
            return QStringLiteral("← → STEP · SPACE PLAYS · DELETE REMOVES");
        return QStringLiteral("CLICK A MARKER TO EDIT ITS SLICE");
    }
    case Page::loop:
        // A loop region comes before the whole-sample loop, so when both are set the hint
        // describes the region.
        if (recipe.loopRegion)
            return QStringLiteral("THE M8 PLAYS THE START ONCE, THEN LOOPS THE SAMPLE'S OWN LOOP");
        if (recipe.loopWholeSample)
            return QStringLiteral("THE M8 LOOPS THE WHOLE TRIM");
        return QStringLiteral("M8 LOOP WRITES LOOP POINTS INTO THE FILE");
    case Page::fx:
        return QStringLiteral("LV2 INSERTS · A NAME OPENS ITS PLUGIN");
    case Page::output:
        if (const std::optional<QString> key =
                sheet.keyboard().shortcutLabel(AppAction::toggleNormalize))
            return QStringLiteral("LEVEL OF WHAT GOES TO THE CARD · ") + *key +
                   QStringLiteral(" NORMALIZES");
        return QStringLiteral("LEVEL OF WHAT GOES TO THE CARD");
    }
    return {};
}

QColor toneColour(Tone tone)
{
    const M8Theme::Palette &palette = m8Palette();
    switch (tone) {
    case Tone::message:
        return palette.ink1;
    case Tone::error:
        return palette.err;
    case Tone::hint:
        // A hint takes the dimmer default below, as would a value outside the enum.
        break;
    }
    return palette.ink2;
}

} // namespace

EditorStatus SampleEditorFooter::status(const SampleEditorSheet &sheet,
                                        const std::optional<QString> &setMessage)
{
    // A set message hides even a present error until its time is up; the error then shows again,
    // because the status is worked out afresh.
    if (setMessage)
        return {*setMessage, Tone::message};
    const SampleEditorViewModel &vm = sheet.model();
    // The order is the precedence: a render error hides a load error, which hides the note about a
    // changed file.
    for (const std::optional<QString> &error :
         {vm.renderError(), vm.loader().loadError(), vm.loader().fileChangedNote()}) {
        if (error)
            return {*error, Tone::error};
    }
    return {pageHint(sheet), Tone::hint};
}

SampleEditorFooter::SampleEditorFooter(SampleEditorSheet &sheet, EditorRenderProgress &progress,
                                       Clock &clock, QWidget *parent)
    : QWidget(parent), m_sheet(sheet), m_clock(clock)
{
    SampleEditorViewModel &vm = sheet.model();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    m_close = new M8GhostButton(QStringLiteral("CLOSE"), QString(), M8ButtonSize::md, this);
    m_close->setToolTip(
        QStringLiteral("The edit is kept on its own; the sample file is never changed"));
    connect(m_close, &M8GhostButton::clicked, this, [this] { m_sheet.closeWindow(); });
    row->addWidget(m_close);

    // A long message (the audio system's) wraps onto another line rather than losing its middle.
    const auto statusLine = [this] {
        // Font and colour are passed as functions. The colour is read from currentStatus() when it
        // is asked for, which needs just the sheet and the set message, so it works before the row
        // is complete.
        return new WrappedText(QString(),
                               {[] {
                                    QFont font = m8Typography().monoFont(9, QFont::Normal);
                                    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
                                    return font;
                                },
                                [this] { return toneColour(currentStatus().tone); }},
                               nullptr);
    };
    // The page's hint shows untold; a message or an error in its place is told as it appears.
    auto *statusSlot = new QWidget;
    // Hint and told line share this slot, and refreshStatus() fills one and clears the other.
    auto *lines = new QVBoxLayout(statusSlot);
    lines->setContentsMargins(0, 0, 0, 0);
    m_hint = statusLine();
    lines->addWidget(m_hint);
    m_told = new M8AnnouncedLine<WrappedText>(statusLine());
    lines->addWidget(m_told);
    m_progressLine = new EditorRenderProgressLine(progress, statusSlot, this);
    // The stretch of 1 gives the status the row's spare width and pushes the buttons after it to
    // the right.
    row->addWidget(m_progressLine, 1);

    m_loopPreview = new M8LEDToggle(QStringLiteral("Loop preview"), this);
    m_loopPreview->setPlateHeight(32);
    m_loopPreview->setMidiID(QStringLiteral("preview.loop"));
    // The capture refers to the model itself, not to the local name, so it stays valid after the
    // constructor as long as the model lives.
    connect(m_loopPreview, &M8LEDToggle::toggled, this, [&vm](bool on) { vm.setLoopPlayback(on); });
    row->addWidget(m_loopPreview);

    m_playStop = new M8GhostButton(kPlayTitle, QString(), M8ButtonSize::md, this);
    connect(m_playStop, &M8GhostButton::clicked, this, &SampleEditorFooter::playOrStop);
    row->addWidget(m_playStop);

    m_export = new M8GhostButton(QStringLiteral("EXPORT…"), QString(), M8ButtonSize::md, this);
    connect(m_export, &M8GhostButton::clicked, this,
            [this] { m_sheet.performAction(AppAction::export_); });
    row->addWidget(m_export);
    // May give no widget, and then the row simply goes without it. Its outcome texts come back
    // through flashSetMessage().
    if (QWidget *sets = SampleEditorAddToSet::fromInstalled(
            sheet.inputs().identity.url, [this](const QString &text) { flashSetMessage(text); }))
        row->addWidget(sets);

    m_stage = new M8PrimaryButton(QStringLiteral("STAGE FOR CARD"),
                                  QStringLiteral("square.and.arrow.down"), M8ButtonSize::md, this);
    connect(m_stage, &M8PrimaryButton::clicked, this,
            [this] { m_sheet.performAction(AppAction::stage); });
    row->addWidget(m_stage);

    // For changes that touch just the status line: errors, and what pageHint() reads, such as the
    // page, the selected slice, the recipe and the slice mode.
    const auto status = [this] { refreshStatus(); };
    connect(&vm, &SampleEditorViewModel::renderErrorChanged, this, status);
    connect(&vm.loader(), &SampleEditorLoader::loadErrorChanged, this, status);
    connect(&vm.loader(), &SampleEditorLoader::fileChangedNoteChanged, this, status);
    connect(&vm.selection(), &SampleEditorSelection::pageChanged, this, status);
    connect(&vm.selection(), &SampleEditorSelection::selectedSliceChanged, this, status);
    connect(&vm, &SampleEditorViewModel::processingChanged, this, status);
    connect(&sheet, &SampleEditorSheet::sliceModeChanged, this, status);
    // A changed key map or keyboard layout alters the key named in the loop preview's help as well
    // as in the hints, so these two need the full refresh.
    connect(&sheet.keyboard().keyMap(), &KeyMapStore::changed, this, [this] { refresh(); });
    connect(&KeyboardLayoutLabels::shared(), &KeyboardLayoutLabels::changed, this,
            [this] { refresh(); });
    const auto state = [this] { refresh(); };
    connect(&vm, &SampleEditorViewModel::loopPlaybackChanged, this, state);
    connect(&vm, &SampleEditorViewModel::isRenderingChanged, this, state);
    connect(&vm, &SampleEditorViewModel::isExportingChanged, this, state);
    connect(&vm.playback(), &SampleEditorPlayback::isPlayingChanged, this, state);
    // Comes last because it uses the widgets made above, and it gives them their first state.
    refresh();
}

EditorStatus SampleEditorFooter::currentStatus() const
{
    return status(m_sheet, m_setMessage);
}

WrappedText *SampleEditorFooter::statusText() const
{
    // Asks isHidden() rather than isVisible(), which would also be false while the window itself
    // is not yet shown and would then pick the wrong line.
    return m_told->isHidden() ? m_hint : m_told->line();
}

void SampleEditorFooter::refreshStatus()
{
    const EditorStatus shown = currentStatus();
    const bool hint = shown.tone == Tone::hint;
    m_hint->setText(hint ? shown.text : QString());
    m_hint->setVisible(hint);
    // A hint passes no text here, so the told line has nothing to announce.
    m_told->showText(hint ? std::nullopt : std::optional<QString>(shown.text));
    // Picked after both lines are updated, since the choice depends on whether the told line is
    // hidden.
    WrappedText *line = statusText();
    line->setToolTip(shown.text);
    // Repaints even if the text is the same, as the tone and with it the colour may have changed.
    line->update();
}

void SampleEditorFooter::refresh()
{
    SampleEditorViewModel &vm = m_sheet.model();
    m_loopPreview->setOn(vm.loopPlayback(), true);
    // Starts from the plain help on each refresh, so key suffixes don't pile up. With the label L,
    // the help ends in " (L)".
    QString loopHelp = kLoopHelp;
    if (const std::optional<QString> key =
            m_sheet.keyboard().shortcutLabel(AppAction::toggleLoopPreview))
        loopHelp += QStringLiteral(" (") + *key + QLatin1Char(')');
    m_loopPreview->setHelp(loopHelp);
    m_playStop->setTitle(vm.playback().isPlaying() ? kStopTitle : kPlayTitle);
    // The accessible name stays "Play" with an on or off state, while the visible title changes
    // between PLAY and STOP.
    m_playStop->setAccessibleToggle(QStringLiteral("Play"), vm.playback().isPlaying());
    m_export->setTitle(vm.isRendering() || vm.isExporting() ? QStringLiteral("RENDERING…")
                                                            : QStringLiteral("EXPORT…"));
    m_stage->setVisible(m_sheet.canStage());
    refreshStatus();
}

void SampleEditorFooter::playOrStop()
{
    SampleEditorViewModel &vm = m_sheet.model();
    // There may be no transport; that counts as not playing and leads to play().
    const SampleEditorTransport *transport = vm.transport();
    if (transport && transport->isPlaying()) {
        vm.stop();
        return;
    }
    // Cleared before play() so that a flag set earlier does not carry over into this playback.
    vm.setNextPlayAllFromTrimStart(false);
    vm.play(PlaybackTarget::all());
}

void SampleEditorFooter::flashSetMessage(const QString &text)
{
    // Returns before the timer is touched, so a message already showing keeps its remaining time.
    if (text.isEmpty())
        return;
    m_setMessage = text;
    // Without this, an earlier message's call would remove the new one too soon: with A at 0 s and
    // B at 2 s, A's call would clear B at 3 s. Cancelled, B stays until 5 s.
    m_clock.cancel(m_setMessageCall);
    m_setMessageCall = m_clock.callAfter(kSetMessageTime, this, [this] {
        // The call has run, so its id is dropped and the next message does not cancel a spent one.
        m_setMessageCall = 0;
        m_setMessage.reset();
        refreshStatus();
    });
    refreshStatus();
}

} // namespace quillo
