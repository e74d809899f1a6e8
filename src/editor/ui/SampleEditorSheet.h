#pragma once

#include "audio/EffectCatalog.h"
#include "core/ModelWorkers.h"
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
class M8LCDPanel;
class M8MIDILearnKey;
class M8MIDILearnStrip;
class MIDIMappingStore;
class MIDIWindow;
struct M8MIDILearnContext;
class SampleEditorFooter;
class SampleEditorHeader;
class SampleEditorPageBar;
class SampleEditorFxPage;
class SampleEditorLoopPage;
class SampleEditorOutputPage;
class SampleEditorSlicePage;
class SampleEditorTrimPage;
class SampleEditorWaveformRow;
class M8SplitHandle;
class PluginEditorWindows;
class SampleEditorViewModel;
struct SampleEditorViewModelOptions;
class SampleEditorWaveform;

// What a key does to the sheet itself rather than through an action.
enum class EditorKeyCommand { toggleSnap, toggleLearn, endLearn, forgetSelected, swallow };

// The root view of the sample editor window: one sheet edits one sample file. Owns the editor's
// view model, keeps the view state its header, pages and footer share, lays them out with the
// movable waveform/controls split, takes the keyboard while shown, and ties the model's life to
// its own: the load starts when it is first shown and everything is released when it goes
// away. Made by SampleEditorWindowController::present; GUI thread.
class SampleEditorSheet : public QWidget
{
    Q_OBJECT

public:
    static constexpr QSize kMinimumSize{900, 600};
    // The overview's most bins, handed to the load.
    static constexpr int kLoadBins = 131072;
    static inline const QString kSplitHelp =
        QStringLiteral("Drag to make the waveform taller or shorter; double-click for the default");

    explicit SampleEditorSheet(const SampleEditorPresentation &inputs, QWidget *parent = nullptr);
    ~SampleEditorSheet() override;

    const SampleEditorPresentation &inputs() const { return m_inputs; }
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

    // --- Split ---
    double controlsHeight() const;
    double controlsNaturalHeight() const { return m_controlsNaturalHeight; }
    // The height the waveform, the handle and the controls share.
    double controlsAreaHeight() const;
    // One step of a handle drag (down positive) and its end; a double-click stores natural.
    void dragControlsHeight(double translation);
    void endControlsDrag() { m_controlsDragStart.reset(); }
    void resetControlsHeight();

    // --- Parts ---
    M8SplitHandle *splitHandle() const { return m_splitHandle; }
    SampleEditorWaveform *waveform() const { return m_waveform; }
    QScrollArea *controlsScroller() const { return m_controlsScroller; }
    QWidget *controlsStack() const { return m_controlsStack; }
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
    SampleEditorFooter *footer() const { return m_footer; }
    EditorLoadMeter &loadMeter() const { return *m_loadMeter; }
    EditorRenderProgress &renderProgress() const { return *m_renderProgress; }
    Clock &clock() const;
    QHBoxLayout *footerLayout() const { return m_footerLayout; }
    QWidget *pageRow() const { return m_pageRow; }
    QVBoxLayout *pagePanelLayout() const { return m_pagePanelLayout; }

    // --- Keys ---
    KeyMapStore &keyMap() const { return *m_keys; }
    // The sheet's own command for `stroke`, looked up in `keys` with the editor's fallbacks;
    // `learning`: MIDI learn is on.
    static std::optional<EditorKeyCommand> keyCommand(const KeyStroke &stroke, bool learning,
                                                      const CustomKeys &keys);
    // Ctrl+Z undo (false) and Ctrl+Shift+Z redo (true); none for any other key.
    static std::optional<bool> undoRedoShortcut(const KeyStroke &stroke);
    // A key-down of the editor window: true when the editor used it (the event then goes no
    // further). Keys typed into a text field are left to it.
    bool handleKeyDownEvent(const QKeyEvent &event);
    // Whether handleKeyDownEvent would use `event`; such keys win over menu shortcuts.
    bool wantsKey(const QKeyEvent &event) const;
    // Performs an editor action; true when it did something.
    bool performAction(AppAction action);
    bool handleEscape();
    // Steps the slice list's selection up or down; false when it did not move.
    bool stepSliceList(bool up);
    // The label of the key bound to `action` now; none when unbound.
    std::optional<QString> shortcutLabel(AppAction action) const;
    bool listHasFocus() const { return m_listHasFocus; }
    void setListHasFocus(bool focus);
    bool showLimiter() const { return m_showLimiter; }
    void setShowLimiter(bool show);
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
    // The installed effects, read on a worker when the sheet appears and again whenever the
    // plug-in folders change; whether a read finished tells "reading" from "none installed".
    const std::vector<EffectCatalog::Entry> &effectCatalog() const { return m_effectCatalog; }
    bool effectCatalogLoaded() const { return m_effectCatalogLoaded; }
    void reloadEffectCatalog();

    // MIDI learn is on.
    bool learning() const;
    // `widget` is drawn at 0.4 and takes no pointer input while MIDI learn is on.
    void dimWhileLearning(QWidget *widget);

    // --- MIDI ---
    static constexpr int kDefaultEvenCount = 8;
    static constexpr double kDefaultThresholdDB = -18;
    // The SLICE page's count of even slices and its onset threshold.
    int evenCount() const { return m_evenCount; }
    void applyEvenCount(double value);
    double thresholdDB() const { return m_thresholdDB; }
    // Sets the threshold and slices at the onsets above it.
    void applyOnsetThreshold(double value);
    MIDIEditorRouter &midi() const { return *m_midi; }
    // The effect slots' editor windows; nullptr until the sheet has appeared.
    PluginEditorWindows *pluginWindows() const { return m_pluginWindows; }
    MIDIMappingStore &midiStore() const { return *m_midiStore; }
    MIDIWindow &midiWindow() const { return *m_midiWindow; }
    M8MIDILearnStrip *learnStrip() const { return m_learnStrip; }
    // What `controlID` drives on this sample now; built afresh on every call.
    std::optional<MIDIEditorRouter::Target> resolveMIDITarget(const QString &controlID);
    void startPluginWindows();
    void stopPluginWindows();
    void startMIDIRouter();
    void setLearning(bool on);
    void selectLearnTarget(const QString &controlID);
    void learnAgain(const QString &controlID);
    void revealMIDITarget(const QString &controlID);
    // Why `controlID` cannot be driven now; none when it can.
    std::optional<QString> midiUnavailableReason(const QString &controlID);
    void openMIDIWindow();
    void toggleMIDIWindow();
    // A key of the MIDI window it did not use; true when the editor took it.
    bool handleMIDIWindowKey(QKeyEvent &event);
    M8MIDILearnContext learnContext() const;
    // The learn strip's line; meaningful while learning.
    QString learnStatusText() const;
    // Undo or redo after every MIDI knob lets go of its control.
    void undoRedo(bool redo);
    // performAction, with undo and redo as undoRedo.
    bool performEditorAction(AppAction action);

Q_SIGNALS:
    void appeared();
    void effectCatalogChanged();
    void snapToZeroChanged();
    void sliceModeChanged();
    void stageSheetRequested();
    void showLimiterChanged();
    void listHasFocusChanged();
    void bpmFieldChanged();
    // The grid switch, density or contrast setting changed.
    void gridSettingsChanged();
    void learningChanged();
    void evenCountChanged();
    void thresholdDBChanged();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    class ControlsPane;
    void openStageSheet();
    friend class ControlsPane;

    QWidget *buildRow(QHBoxLayout *&layout, int vertical);
    QWidget *buildRule();
    void buildControlsPane();
    void pageChanged();
    void clearBPMField();
    void measureNaturalHeight();
    void buildParts();
    void showPage();

    SampleEditorPresentation m_inputs;
    SampleEditorViewSettings m_viewSettings;
    SampleEditorViewModel *m_model; // child
    std::function<void()> m_closeWindow;
    bool m_appeared = false;
    bool m_disappeared = false;

    bool dispatchKeyCommand(EditorKeyCommand command);
    bool isEditorKeyEvent(const QObject *watched) const;
    // Whether the stroke's key press goes to the action lookup at all.
    enum class KeyRoute { pass, consume, act };

    std::unique_ptr<KeyMapStore> m_ownKeys; // when nobody handed one over
    KeyMapStore *m_keys = nullptr;
    bool m_monitoring = false;
    bool m_listHasFocus = false;
    bool m_showLimiter = false;
    bool m_showStageSheet = false;
    std::optional<int> m_stagingSlice;
    QPointer<QDialog> m_stageSheet;
    SampleSliceMode m_sliceMode = SampleSliceMode::off;
    QString m_bpmField;
    double m_controlsNaturalHeight = 0;
    std::optional<double> m_controlsDragStart;

    QHBoxLayout *m_headerLayout = nullptr;
    QHBoxLayout *m_footerLayout = nullptr;
    QWidget *m_pageRow = nullptr;
    ControlsPane *m_controlsPane = nullptr;
    M8LCDPanel *m_lcd = nullptr;
    SampleEditorWaveform *m_waveform = nullptr;
    M8SplitHandle *m_splitHandle = nullptr;
    QScrollArea *m_controlsScroller = nullptr;
    QWidget *m_controlsStack = nullptr;
    QVBoxLayout *m_pagePanelLayout = nullptr;
    QWidget *m_pageArea = nullptr;
    EditorLoadMeter *m_loadMeter = nullptr;           // child
    EditorRenderProgress *m_renderProgress = nullptr; // child
    SampleEditorHeader *m_header = nullptr;
    SampleEditorPageBar *m_pageBar = nullptr;
    SampleEditorWaveformRow *m_waveformRow = nullptr;
    SampleEditorTrimPage *m_trimPage = nullptr;
    SampleEditorSlicePage *m_slicePage = nullptr;
    SampleEditorLoopPage *m_loopPage = nullptr;
    SampleEditorFxPage *m_fxPage = nullptr;
    SampleEditorOutputPage *m_outputPage = nullptr;
    std::vector<QPointer<QWidget>> m_dimmedWhileLearning;
    void buildMIDI();
    void stopMIDIRouter();
    void learnStateChanged();
    void publishLearnContext();
    void placeLearnStrip();
    int m_evenCount = kDefaultEvenCount;
    double m_thresholdDB = kDefaultThresholdDB;
    MIDIMappingStore *m_midiStore = nullptr;
    MIDIEditorRouter *m_midi = nullptr;             // child
    MIDIWindow *m_midiWindow = nullptr;             // child
    PluginEditorWindows *m_pluginWindows = nullptr; // child while shown
    std::vector<std::string> m_pluginChain;         // the slots' plug-ins the windows show
    M8MIDILearnKey *m_learnKey = nullptr;           // child
    M8MIDILearnStrip *m_learnStrip = nullptr;
    SampleEditorFooter *m_footer = nullptr;
    std::vector<EffectCatalog::Entry> m_effectCatalog;
    bool m_effectCatalogLoaded = false;
    std::uint64_t m_effectCatalogRead = 0; // a read older than the newest is dropped
    EffectCatalog::RegistrationWatcher *m_registrations = nullptr; // child while shown
    ModelWorkers m_workers{this};                                  // last: its end stops the reads
};

} // namespace quillo
