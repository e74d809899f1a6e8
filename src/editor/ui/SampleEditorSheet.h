#pragma once

#include "editor/SampleEditorSelection.h"
#include "editor/ui/SampleEditorSheetTypes.h"
#include "editor/ui/SampleEditorViewSettings.h"
#include "editor/ui/SampleEditorWindowController.h"
#include "keys/AppAction.h"
#include "keys/KeyBinding.h"
#include "midi/MIDIEditorRouter.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QHBoxLayout;
class QKeyEvent;
class QScrollArea;
class QVBoxLayout;

namespace quillo {

class EditorLoadMeter;
class EditorRenderProgress;
class KeyMapStore;
class M8Announcement;
class M8LCDPanel;
class SampleEditorControlsPane;
class SampleEditorFooter;
class SampleEditorHeader;
class SampleEditorKeyboard;
class SampleEditorPageBar;
class SampleEditorPlugins;
class SampleEditorFxPage;
class SampleEditorLoopPage;
class SampleEditorMIDILearn;
class SampleEditorOutputPage;
class SampleEditorSlicePage;
class SampleEditorTrimPage;
class SampleEditorWaveformRow;
class M8SplitHandle;
class SampleEditorViewModel;
struct SampleEditorViewModelOptions;
class SampleEditorWaveform;

// The root view of the sample editor window: one sheet edits one sample file. Owns the editor's
// view model, keeps the view state its header, pages and footer share, and composes its parts:
// the controls pane (waveform panel, split, pages), the keyboard, MIDI learn and the plug-ins.
// It ties the model's life to its own: the load starts when it is first shown and everything is
// released when it goes away. Made by SampleEditorWindowController::present; GUI thread.
class SampleEditorSheet : public QWidget
{
    Q_OBJECT

public:
    static constexpr QSize kMinimumSize{900, 600};
    // The overview's most bins, handed to the load.
    static constexpr int kLoadBins = 131072;

    explicit SampleEditorSheet(const SampleEditorPresentation &inputs, QWidget *parent = nullptr);
    ~SampleEditorSheet() override;

    const SampleEditorPresentation &inputs() const { return m_inputs; }
    // The controller whose window shows this editor.
    SampleEditorWindowController &controller() const;
    SampleEditorViewModel &model() const { return *m_model; }
    const SampleEditorViewSettings &viewSettings() const { return m_viewSettings; }
    SampleEditorViewSettings &viewSettings() { return m_viewSettings; }
    // The model's options for these inputs: fingerprinting exactly with a staging context.
    static SampleEditorViewModelOptions modelOptions(const SampleEditorPresentation &inputs);

    // The close action (the window's close button's path); nothing without one.
    void setCloseWindow(std::function<void()> close) { m_closeWindow = std::move(close); }
    void closeWindow();

    // Shown: copies the click volume and snap settings to the model, starts the load, takes
    // the keyboard and installs the window's save hook. Once per sheet.
    void appear();
    // Going away: removes the save hook (when still its own) and the keyboard, and tears the
    // model down (saving the edit). Once; the destructor runs it when nobody did.
    void disappear();
    bool hasAppeared() const { return m_appeared; }
    bool hasDisappeared() const { return m_disappeared; }
    // Saves the edit now; whether it was saved.
    bool saveOpenEditNow();

    // --- View state ---
    SampleSliceMode sliceMode() const { return m_sliceMode; }
    void setSliceMode(SampleSliceMode mode);
    const QString &bpmField() const { return m_bpmField; }
    void setBPMField(const QString &text);
    std::optional<EditorKeyFocus> keyFocus() const;
    void setClickVolume(double volume);
    void setSnapToZero(bool on);

    // --- Parts ---
    // The waveform panel, the split handle and the controls.
    SampleEditorControlsPane &controlsPane() const { return *m_controlsPane; }
    SampleEditorWaveform *waveform() const { return m_waveform; }
    QHBoxLayout *headerLayout() const { return m_headerLayout; }
    SampleEditorHeader *header() const { return m_header; }
    SampleEditorPageBar *pageBar() const { return m_pageBar; }
    SampleEditorWaveformRow *waveformRow() const { return m_waveformRow; }
    SampleEditorTrimPage *trimPage() const { return m_trimPage; }
    SampleEditorSlicePage *slicePage() const { return m_slicePage; }
    SampleEditorLoopPage *loopPage() const { return m_loopPage; }
    SampleEditorFxPage *fxPage() const { return m_fxPage; }
    SampleEditorOutputPage *outputPage() const { return m_outputPage; }
    // The page's controls for `page`.
    QWidget *pageWidget(SampleEditorSelection::EditorPage page) const;
    // Gives the focus to the shown page's first control, unless it is in the page already (a
    // page chosen by its key or its tab); `reason` as the focus moves.
    void focusShownPage(Qt::FocusReason reason);
    // The selected slice told ("Slice 2 of 8"), where the focused control does not show it.
    void tellSelectedSlice();
    // What a trim edit that removed slices tells.
    static QString slicesDroppedSentence(int dropped, int left);
    M8Announcement *sliceTold() const { return m_sliceTold; }
    SampleEditorFooter *footer() const { return m_footer; }
    EditorLoadMeter &loadMeter() const { return *m_loadMeter; }
    EditorRenderProgress &renderProgress() const { return *m_renderProgress; }
    Clock &clock() const;
    QHBoxLayout *footerLayout() const { return m_footerLayout; }
    QWidget *pageRow() const { return m_pageRow; }

    // --- Keys ---
    SampleEditorKeyboard &keyboard() const { return *m_keyboard; }
    // Performs an editor action; true when it did something.
    bool performAction(AppAction action);
    bool handleEscape();
    // Steps the slice list's selection up or down; false when it did not move.
    bool stepSliceList(bool up);
    bool listHasFocus() const { return m_listHasFocus; }
    void setListHasFocus(bool focus);
    bool showLimiter() const { return m_showLimiter; }
    // Opens or closes the limiter at once.
    void setShowLimiter(bool show);
    // The LIMIT button's click: opens or closes the limiter with the 0.15 s ease-out.
    void toggleLimiterPanelAnimated();
    // Whether the last change of showLimiter() eases (the LIMIT button's) or is at once.
    bool limiterChangeEases() const { return m_limiterChangeEases; }
    // Staging needs the pending-edits store and a backup or staging context.
    bool canStage() const;
    // The waveform's request to stage slice `slice` as a file of its own: opens the stage sheet
    // for it; false (and nothing opens) when staging is not offered or the slice is gone.
    bool stageSliceFromWaveform(int slice);
    bool showStageSheet() const { return m_showStageSheet; }
    const std::optional<int> &stagingSlice() const { return m_stagingSlice; }
    // The stage sheet for the whole edit or the staging slice, window-modal over the sheet: the
    // sheet for a file of this computer, for a sample of a backup version, or the notice that
    // there is nothing to stage. nullptr while none shows.
    QDialog *stageSheet() const { return m_stageSheet; }
    static inline const QString kNothingToStage = QStringLiteral("SELECT A TRIM RANGE FIRST");
    // The installed effects and the effect slots' editor windows.
    SampleEditorPlugins &plugins() const { return *m_plugins; }

    // --- MIDI and the SLICE page's settings ---
    SampleEditorMIDILearn &midiLearn() const { return *m_midiLearn; }
    static constexpr int kDefaultEvenCount = 8;
    static constexpr double kDefaultThresholdDB = -18;
    // The SLICE page's count of even slices and its onset threshold.
    int evenCount() const { return m_evenCount; }
    void applyEvenCount(double value);
    double thresholdDB() const { return m_thresholdDB; }
    // Sets the threshold and slices at the onsets above it.
    void applyOnsetThreshold(double value);
    // Undo or redo after every MIDI knob lets go of its control.
    void undoRedo(bool redo);
    // performAction, with undo and redo as undoRedo.
    bool performEditorAction(AppAction action);

Q_SIGNALS:
    void appeared();
    void snapToZeroChanged();
    void sliceModeChanged();
    void stageSheetRequested();
    void showLimiterChanged();
    void listHasFocusChanged();
    void bpmFieldChanged();
    // The grid switch, density or contrast setting changed.
    void gridSettingsChanged();
    void evenCountChanged();
    void thresholdDBChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    // Tab and Backtab go by the screen: the widget tree's order.
    bool focusNextPrevChild(bool next) override;

private:
    void openStageSheet();

    QWidget *buildRow(QHBoxLayout *&layout, int vertical);
    QWidget *buildRule();
    void pageChanged();
    void clearBPMField();
    void buildParts();
    void tellSlicesDropped(int dropped, int left);
    // `text` told by the slices' announcement, shown anew.
    void tellOfSlices(const QString &text);
    void showPage();

    SampleEditorPresentation m_inputs;
    SampleEditorViewSettings m_viewSettings;
    SampleEditorViewModel *m_model; // child
    std::function<void()> m_closeWindow;
    bool m_appeared = false;
    bool m_disappeared = false;

    SampleEditorKeyboard *m_keyboard = nullptr; // child
    bool m_listHasFocus = false;
    bool m_showLimiter = false;
    bool m_limiterChangeEases = false;
    bool m_showStageSheet = false;
    std::optional<int> m_stagingSlice;
    QPointer<QDialog> m_stageSheet;
    SampleSliceMode m_sliceMode = SampleSliceMode::off;
    QString m_bpmField;

    QHBoxLayout *m_headerLayout = nullptr;
    QHBoxLayout *m_footerLayout = nullptr;
    QWidget *m_pageRow = nullptr;
    SampleEditorControlsPane *m_controlsPane = nullptr;
    SampleEditorWaveform *m_waveform = nullptr;
    EditorLoadMeter *m_loadMeter = nullptr;           // child
    EditorRenderProgress *m_renderProgress = nullptr; // child
    SampleEditorHeader *m_header = nullptr;
    SampleEditorPageBar *m_pageBar = nullptr;
    M8Announcement *m_sliceTold = nullptr;
    SampleEditorWaveformRow *m_waveformRow = nullptr;
    SampleEditorTrimPage *m_trimPage = nullptr;
    SampleEditorSlicePage *m_slicePage = nullptr;
    SampleEditorLoopPage *m_loopPage = nullptr;
    SampleEditorFxPage *m_fxPage = nullptr;
    SampleEditorOutputPage *m_outputPage = nullptr;
    int m_evenCount = kDefaultEvenCount;
    double m_thresholdDB = kDefaultThresholdDB;
    SampleEditorMIDILearn *m_midiLearn = nullptr; // child
    SampleEditorPlugins *m_plugins = nullptr;     // child
    SampleEditorFooter *m_footer = nullptr;
};

} // namespace quillo
