#pragma once

#include "design/components/M8LevelMeter.h"

#include <QWidget>

namespace quillo {

class LineText;
class SampleEditorPlayback;
class SampleEditorViewModel;
struct SampleProcessing;

// One line of what COMP or the limiter takes off, live: the stage's name and the value in a
// field as wide as "−88.8". GUI thread.
class OutputReductionReadout : public QWidget
{
public:
    enum class Stage { compressor, limiter };
    static inline const QString kCompressorHelp =
        QStringLiteral("What COMP takes off, live, dB; – on the rendered preview");
    static inline const QString kLimiterHelp =
        QStringLiteral("What the limiter takes off, live, dB; – on the rendered preview, which "
                       "has no live limiter");

    OutputReductionReadout(SampleEditorPlayback &playback, Stage stage, QWidget *parent = nullptr);

    QString text() const;
    bool isActive() const { return m_active; }
    void setActive(bool active);

private:
    void refresh();

    SampleEditorPlayback &m_playback;
    Stage m_stage;
    bool m_active = false;
    LineText *m_value = nullptr;
};

// The OUTPUT page's meters row: the horizontal level meter (ceiling mark while the limiter is
// on, COMP and LIMIT lanes, CLIP clears the clip count), then the COMP and LIMIT readouts. Only
// these repaint as the playback publishes. GUI thread.
class SampleEditorOutputMeters : public QWidget
{
public:
    static constexpr int kMeterWidth = 260;

    SampleEditorOutputMeters(SampleEditorViewModel &vm, QWidget *parent = nullptr);

    // What the level meter gets for `recipe` and the playback's readings.
    static M8LevelMeter::Inputs meterInputs(const SampleProcessing &recipe,
                                            const SampleEditorPlayback &playback);
    // The row's height: a caption line of the 9-point role and 18.
    static int rowHeight();

    M8LevelMeter *levelMeter() const { return m_meter; }
    OutputReductionReadout *compressorReadout() const { return m_compressor; }
    OutputReductionReadout *limiterReadout() const { return m_limiter; }

    // The recipe changed: the ceiling and which stages are in use.
    void refresh(const SampleProcessing &recipe);

private:
    // `reading`: the playback published new levels.
    void feed(bool reading);

    SampleEditorViewModel &m_vm;
    M8LevelMeter *m_meter = nullptr;
    OutputReductionReadout *m_compressor = nullptr;
    OutputReductionReadout *m_limiter = nullptr;
};

} // namespace quillo
