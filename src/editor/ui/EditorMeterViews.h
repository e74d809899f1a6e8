#pragma once

#include "design/M8Accessible.h"
#include "design/components/M8LevelMeter.h"
#include "editor/ui/EditorColumnsMath.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

namespace quillo {

class SampleEditorPlayback;

// The dB labels of a ±24 dB gain thumb or fader, drawn beside it at the thumb's heights. GUI
// thread.
class WaveformGainScale : public QWidget
{
public:
    explicit WaveformGainScale(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {34, 60}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The waveform's level labels (0, −6, −12 and −24 dBFS above and below the centre line) as
// the display zoom shifts them. GUI thread.
class WaveformLevelScale : public QWidget
{
public:
    explicit WaveformLevelScale(QWidget *parent = nullptr);
    void setDisplayZoomDB(double db);
    QSize sizeHint() const override { return {34, 60}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_zoomDB = 0;
};

// TP (the true peak held since play, left and right) over RMS (the last 300 ms); a click on
// the TP row runs the reset, as do Space and Return once Tab reached it (assistive technology
// reads it as the reset's button with the readings as its value and both rows' help as its
// description). Each row shows its own tooltip. Repaints alone when the playback's meter
// changes. GUI thread.
class SamplePeakReadout : public QWidget, public M8Accessible
{
public:
    static inline const QString kResetName = QStringLiteral("Reset true peak");
    static inline const QString kTruePeakHelp = QStringLiteral(
        "TRUE PEAK, left and right: the highest since play, dBTP — click to start again");
    static inline const QString kRMSHelp =
        QStringLiteral("RMS, left and right: the last 300 ms, dBFS");

    SamplePeakReadout(SampleEditorPlayback &playback, std::function<void()> resetTruePeak,
                      QWidget *parent = nullptr);
    std::array<EditorColumns::LevelText, 2> truePeakTexts() const;
    std::array<EditorColumns::LevelText, 2> rmsTexts() const;
    // The TP row's rectangle, the click area of the reset.
    QRectF truePeakRow() const;
    // The help of the row at `point`: the TP row's or the RMS row's; empty outside them.
    QString helpAt(const QPointF &point) const;
    QSize sizeHint() const override;

    QAccessible::Role accessibleRole() const override { return QAccessible::PushButton; }
    QString accessibleValueText() const override;
    void accessiblePress() override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Repaints only the rows whose text changed.
    void refresh();
    QRect rmsRow() const;

    QPointer<SampleEditorPlayback> m_playback;
    std::function<void()> m_resetTruePeak;
    std::array<EditorColumns::LevelText, 4> m_shown;
};

// LUFS (integrated since play) over DR (the higher true peak less the short-term loudness),
// read by assistive technology as static text with both rows' help as its description. Each row
// shows its own tooltip. GUI thread.
class SampleLoudnessReadout : public QWidget, public M8Accessible
{
public:
    static inline const QString kLoudnessHelp =
        QStringLiteral("Integrated loudness since play (BS.1770-4, gated), LUFS");
    static inline const QString kDynamicRangeHelp = QStringLiteral(
        "Dynamic range: the higher true peak less the short-term loudness (PSR), dB");

    explicit SampleLoudnessReadout(SampleEditorPlayback &playback, QWidget *parent = nullptr);
    EditorColumns::LevelText loudnessText() const;
    EditorColumns::LevelText dynamicRangeText() const;
    // The help of the row at `point`: the LUFS row's or the DR row's; empty outside them.
    QString helpAt(const QPointF &point) const;
    QSize sizeHint() const override;

    QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
    QString accessibleFallbackName() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    // The rows, each repainted alone when its text changes.
    QRect loudnessRow() const;
    QRect dynamicRangeRow() const;

    QPointer<SampleEditorPlayback> m_playback;
    std::array<EditorColumns::LevelText, 2> m_shown;
};

// A meter of the editor's output as assistive technology reads it: "Output level", valued by
// its peak while the sample plays and "Not playing" otherwise, never a bare bar. GUI thread.
class EditorOutputMeter : public M8LevelMeter
{
public:
    using M8LevelMeter::M8LevelMeter;

    QString accessibleFallbackName() const override { return QStringLiteral("Output level"); }
    QString accessibleValueText() const override;
};

// The editor's output meter: the playback's levels, loudness and the COMP and LIMIT reduction
// lanes on an M8LevelMeter. Fed straight by the playback's signals. GUI thread.
class SampleLevelMeter : public EditorOutputMeter
{
public:
    struct Options {
        std::optional<double> ceilingDB;
        bool compressing = false;
        Axis axis = Axis::vertical;
        int reservedLanes = 0;
        friend bool operator==(const Options &, const Options &) = default;
    };
    SampleLevelMeter(SampleEditorPlayback &playback, Options options, QWidget *parent = nullptr);
    // What the meter is handed for `playback` with `options`.
    static Inputs inputsFor(const SampleEditorPlayback &playback, const Options &options);
    void setOptions(const Options &options);
    // Also run by a click anywhere on a vertical meter, which has no CLIP indicator.
    void setClearClip(std::function<void()> clearClip);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void refresh();

    QPointer<SampleEditorPlayback> m_playback;
    Options m_options;
    std::function<void()> m_clearClip;
};

} // namespace quillo
