#pragma once

#include "editor/ui/EditorColumnsMath.h"

#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace quillo {

class M8Fader;
class M8FaderReadout;
class M8Knob;
class M8LEDToggle;
class M8Segmented;
class SampleEditorPlayback;

// The limiter panel's live bars: the output peak and what the limiter takes off, with the
// ceiling line. Repaints alone at the meter rate. GUI thread.
class SampleLimiterBars : public QWidget
{
public:
    explicit SampleLimiterBars(SampleEditorPlayback &playback, QWidget *parent = nullptr);
    void setCeilingDB(double db);
    EditorColumns::LimiterBars bars() const;
    QString reductionText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Repaints only the rows where a bar or the ceiling line moved.
    void refresh();

    QPointer<SampleEditorPlayback> m_playback;
    double m_ceilingDB = EditorColumns::kDefaultLimiterCeilingDB;
    EditorColumns::LimiterBars m_shown;
    QString m_reductionText;
};

// The limiter's gain reduction as text ("—", "0.0 dB", "−3.3 dB"). GUI thread.
class SampleLimiterReduction : public QWidget
{
public:
    explicit SampleLimiterReduction(SampleEditorPlayback &playback, QWidget *parent = nullptr);
    QString text() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    QPointer<SampleEditorPlayback> m_playback;
    QString m_shown;
};

// The limiter panel: the LIMIT switch, the ceiling (readout, fader and scale), the live bars,
// the style and release controls and the reduction readout. Keeps no edit state: the owner
// hands it the values (setShown) and gets each change through its actions. GUI thread.
class SampleLimiterPanel : public QFrame
{
public:
    struct Actions {
        std::function<void()> onBegin;
        std::function<void()> onEnd;
        std::function<void(double)> setCeiling;
        std::function<void(double)> setRelease;
        std::function<void(LimiterStyle)> setStyle;
        std::function<void()> resetCeiling;
        std::function<void()> resetRelease;
    };
    static constexpr double kMeterHeight = 156;
    static inline const QString kCeilingReadoutHelp =
        QStringLiteral("The limiter's ceiling — double-click to type one");
    static inline const QString kCeilingHelp = QStringLiteral(
        "CEILING — nothing leaves the limiter above it. Drag (Ctrl fine), scroll or arrow keys: "
        "0.1 dB, Shift 1 dB; Alt-click resets to −0.3 dBFS");
    static inline const QString kReleaseHelp = QStringLiteral(
        "How fast the limiter lets go; all the way up is AUTO; Alt-click resets it to 80 ms");
    static inline const QString kStyleHelp = QStringLiteral(
        "STYLE — CLEAN is transparent, PUNCH keeps the attacks, LOUD pushes hardest");

    // `limitToggle` goes to the header's right end; the panel takes it over.
    SampleLimiterPanel(SampleEditorPlayback &playback, QWidget *limitToggle, Actions actions,
                       QWidget *parent = nullptr);

    void setShown(const EditorColumns::LimiterShown &shown);
    // A typed ceiling: one whole gesture.
    void typeCeiling(double db);

    M8FaderReadout *ceilingReadout() const { return m_readout; }
    M8Fader *ceilingFader() const { return m_fader; }
    M8Segmented *styleSelector() const { return m_style; }
    M8Knob *releaseKnob() const { return m_release; }
    SampleLimiterBars *bars() const { return m_bars; }
    SampleLimiterReduction *reduction() const { return m_reduction; }

protected:
    void paintEvent(QPaintEvent *event) override;
    // Keeps clicks on the panel from the layer behind it, which closes it.
    void mousePressEvent(QMouseEvent *event) override;

private:
    Actions m_actions;
    M8FaderReadout *m_readout = nullptr;
    M8Fader *m_fader = nullptr;
    SampleLimiterBars *m_bars = nullptr;
    M8Segmented *m_style = nullptr;
    M8Knob *m_release = nullptr;
    SampleLimiterReduction *m_reduction = nullptr;
};

} // namespace quillo
