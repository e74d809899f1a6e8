#pragma once

#include "editor/ui/SampleEditorViewSettings.h"
#include "editor/ui/SampleEditorWindowController.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

namespace quillo {

class M8LCDPanel;
class M8SplitHandle;
class SampleEditorViewModel;
struct SampleEditorViewModelOptions;
class SampleEditorWaveform;

// Which part of the editor holds the keyboard.
enum class EditorKeyFocus { editor, waveform };
// The SLICE page's marker mode.
enum class SampleSliceMode { off, add, remove };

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
    void setSliceMode(SampleSliceMode mode) { m_sliceMode = mode; }
    const QString &bpmField() const { return m_bpmField; }
    void setBPMField(const QString &text) { m_bpmField = text; }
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
    QHBoxLayout *footerLayout() const { return m_footerLayout; }
    QWidget *pageRow() const { return m_pageRow; }
    QVBoxLayout *pagePanelLayout() const { return m_pagePanelLayout; }

Q_SIGNALS:
    void appeared();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    class ControlsPane;
    friend class ControlsPane;

    QWidget *buildRow(QHBoxLayout *&layout, int vertical);
    QWidget *buildRule();
    void buildControlsPane();
    void pageChanged();
    void clearBPMField();
    void measureNaturalHeight();

    SampleEditorPresentation m_inputs;
    SampleEditorViewSettings m_viewSettings;
    SampleEditorViewModel *m_model; // child
    std::function<void()> m_closeWindow;
    bool m_appeared = false;
    bool m_disappeared = false;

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
};

} // namespace quillo
