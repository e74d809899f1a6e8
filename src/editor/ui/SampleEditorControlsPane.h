#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace quillo {

class M8LCDPanel;
class M8SplitHandle;
class SampleEditorViewSettings;

// The middle of the sample editor: the waveform panel, the movable split handle and the
// scrolling controls beneath it, placed by hand: the controls get exactly their computed height
// (the view settings' preference within their natural height and the room), the waveform panel
// the rest. Made and owned by the sheet. GUI thread.
class SampleEditorControlsPane : public QWidget
{
public:
    static inline const QString kSplitHelp =
        QStringLiteral("Drag to make the waveform taller or shorter; double-click for the default");

    // `makeContent` makes what the waveform panel carries; `settings` keeps the split's
    // preference and outlives the pane.
    SampleEditorControlsPane(SampleEditorViewSettings &settings,
                             const std::function<QWidget *()> &makeContent, QWidget *parent);

    M8LCDPanel *panel() const { return m_lcd; }
    M8SplitHandle *splitHandle() const { return m_splitHandle; }
    QScrollArea *controlsScroller() const { return m_controlsScroller; }
    QWidget *controlsStack() const { return m_controlsStack; }
    QVBoxLayout *pagePanelLayout() const { return m_pagePanelLayout; }
    // The pages lie over each other in it.
    QWidget *pageArea() const { return m_pageArea; }
    // Places `panel` in the controls stack below the page panel.
    void addPanel(QWidget *panel);

    double controlsHeight() const;
    double controlsNaturalHeight() const { return m_controlsNaturalHeight; }
    // The height the waveform, the handle and the controls share.
    double controlsAreaHeight() const { return height(); }
    // One step of a handle drag (down positive) and its end; a double-click stores natural.
    void dragControlsHeight(double translation);
    void endControlsDrag() { m_controlsDragStart.reset(); }
    void resetControlsHeight();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();
    void measureNaturalHeight();

    SampleEditorViewSettings &m_settings;
    double m_controlsNaturalHeight = 0;
    std::optional<double> m_controlsDragStart;
    M8LCDPanel *m_lcd = nullptr;
    M8SplitHandle *m_splitHandle = nullptr;
    QScrollArea *m_controlsScroller = nullptr;
    QWidget *m_controlsStack = nullptr;
    QVBoxLayout *m_pagePanelLayout = nullptr;
    QWidget *m_pageArea = nullptr;
};

} // namespace quillo
