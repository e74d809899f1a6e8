#pragma once

#include <QLabel>
#include <QWidget>

namespace quillo {

class M8FaderThumb;
class SampleEditorSheet;
class SampleEditorViewModel;
class WaveformLevelScale;

// The sheet's small caption: bold monospaced at the 9-point role, tracked 1, in ink2, never
// cut. GUI thread.
class SampleEditorSectionCaption : public QLabel
{
public:
    explicit SampleEditorSectionCaption(const QString &text, QWidget *parent = nullptr);

private:
    void restyle();
};

// The LEVEL column right of the waveform: the caption with the display zoom's factor, the
// level scale and the zoom's thumb. Draws the waveform taller or smaller; the sound, the recipe
// and the undo history never change. GUI thread.
class SampleEditorLevelColumn : public QWidget
{
public:
    static inline const QString kReadoutHelp =
        QStringLiteral("Waveform display zoom — the sound does not change");
    static inline const QString kThumbHelp = QStringLiteral(
        "Waveform display zoom: drag up to draw it taller, down to draw it smaller, Alt-scroll "
        "over the waveform; double-click or Alt-click for 1×. The sound does not change");

    explicit SampleEditorLevelColumn(SampleEditorSheet &sheet, QWidget *parent = nullptr);

    QLabel *readout() const { return m_readout; }
    M8FaderThumb *thumb() const { return m_thumb; }
    WaveformLevelScale *scale() const { return m_scale; }
    // ink0 away from 1×, ink2 at 1×.
    QColor readoutColour() const;
    void resetDisplayZoom();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();

    SampleEditorViewModel &m_vm;
    QWidget *m_captionRow = nullptr;
    QLabel *m_readout = nullptr;
    WaveformLevelScale *m_scale = nullptr;
    M8FaderThumb *m_thumb = nullptr;
};

} // namespace quillo
