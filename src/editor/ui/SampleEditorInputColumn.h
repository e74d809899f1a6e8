#pragma once

#include "design/AnimatedValue.h"

#include <QWidget>

#include <optional>

namespace quillo {

class M8FaderThumb;
class M8LEDToggle;
class SampleEditorSheet;
class SampleEditorViewModel;
class WaveformGainScale;

// The caption above the gain thumb: "IN" or "SLICE n" over the value. A click while a slice is
// the target goes back to the sample's IN. GUI thread.
class SampleEditorGainCaption : public QWidget
{
    Q_OBJECT

public:
    explicit SampleEditorGainCaption(QWidget *parent = nullptr);
    void setTarget(std::optional<int> slice, double valueDB);
    QString targetText() const;
    QString valueText() const;
    QColor captionColour() const;
    QColor targetColour() const;
    bool isHovered() const { return m_hover; }
    // 0…1: how far the hover look shows; eases over 0.15 s.
    AnimatedValue &hoverAnimation() { return m_hoverAmount; }
    // At least 26 high, taller when the two lines need it.
    QSize sizeHint() const override;

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    std::optional<int> m_slice;
    double m_valueDB = 0;
    bool m_hover = false;
    AnimatedValue m_hoverAmount;
};

// The input column left of the waveform: the gain caption, scale and thumb (the sample's IN,
// or the selected slice's gain) and the NORMALIZE switch under them. GUI thread.
class SampleEditorInputColumn : public QWidget
{
public:
    static inline const QString kNormalizeHelp = QStringLiteral(
        "NORMALIZE — the loudest peak of the trim to 0 dBFS, before IN; Alt-click resets");

    explicit SampleEditorInputColumn(SampleEditorSheet &sheet, QWidget *parent = nullptr);

    // The slice the thumb sets: the selected one while it exists, else none (IN).
    std::optional<int> targetSlice() const;
    // The thumb's value: the target slice's gain or IN (0 when unset).
    double gainThumbValue() const;

    QWidget *gainPart() const { return m_gainPart; }
    SampleEditorGainCaption *caption() const { return m_caption; }
    M8FaderThumb *thumb() const { return m_thumb; }
    WaveformGainScale *scale() const { return m_scale; }
    M8LEDToggle *normalizeSwitch() const { return m_normalize; }
    // The drag under way and the slice it began on (none: IN).
    const std::optional<std::optional<int>> &gainDrag() const { return m_gainDrag; }

    void beginGainDrag();
    void setDraggedGain(double db);
    void endGainDrag();
    void resetGain();
    void backToSampleInput();

private:
    void refresh();

    SampleEditorSheet &m_sheet;
    SampleEditorViewModel &m_vm;
    QWidget *m_gainPart = nullptr;
    SampleEditorGainCaption *m_caption = nullptr;
    WaveformGainScale *m_scale = nullptr;
    M8FaderThumb *m_thumb = nullptr;
    M8LEDToggle *m_normalize = nullptr;
    std::optional<std::optional<int>> m_gainDrag;
};

} // namespace quillo
