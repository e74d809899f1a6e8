#pragma once

#include "design/GlowCache.h"
#include "samples/SampleWaveform.h"

#include <QColor>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QPainter;

namespace quillo {

class AudioPlayerService;

// A strip of thin vertical bars, one per peak, centred on the canvas's height. Bars outside the
// kept region (both trim ratios given) take the inactive colour; kept bars louder than kLoudPeak
// glow. However many bars there are, they make at most three paths. A plain value; GUI thread for
// painting.
struct WaveformBars {
    static constexpr float kLoudPeak = 0.6f;
    static constexpr double kCornerRadius = 0.5;
    static constexpr double kGlowRadius = 2;
    static constexpr double kGlowOpacity = 0.2;

    std::vector<float> peaks; // fractions of totalHeight, 0 … 1
    double barWidth = 1;
    double spacing = 1;
    double totalWidth = 0;  // against which bar centres become ratios
    double totalHeight = 0; // filled by a peak of 1
    std::optional<double> trimStartRatio;
    std::optional<double> trimEndRatio;
    QColor activeColor;
    QColor inactiveColor;

    struct Paths {
        QPainterPath outside;
        QPainterPath inside;
        QPainterPath loud; // kept bars above kLoudPeak, also in `inside`
    };
    // The bars on a canvas `height` high.
    Paths paths(double height) const;
    // Outside bars, the glow of the loud ones, then the kept bars on top.
    void paint(QPainter &painter, double height, GlowCache &glows) const;
};

// How the sample preview fits a waveform into an area `width` wide: about one bar per three
// points (at least kMinimumBars), a waveform with more peaks reduced to that many by its largest
// values, 1 pt gaps and whole-point bars at least 1 pt wide.
struct PreviewBarSizing {
    static constexpr int kMinimumBars = 24;
    static constexpr double kSpacing = 1;

    std::vector<float> peaks;
    double barWidth = 1;
    double neededWidth = 0; // peaks × barWidth + gaps

    static int barTarget(double width);
    static PreviewBarSizing of(const SampleWaveform &waveform, double width);

    bool operator==(const PreviewBarSizing &) const = default;
};

// The playhead over the strip: a 2 pt line in the palette's warn colour with a soft shadow,
// shown only while the player plays this very file.
struct SamplePreviewLocator {
    static constexpr double kWidth = 2;
    static constexpr double kShadowRadius = 3;
    static constexpr double kShadowOpacity = 0.25;

    struct PlayerState {
        bool isPlaying = false;
        std::optional<QString> currentURL;
        double playbackTime = 0;
    };
    static PlayerState of(const AudioPlayerService &player);

    // The line's left edge in a strip `width` wide: the played fraction of `duration`, kept
    // within the strip; none while the player is stopped or plays another file.
    static std::optional<double> offset(const PlayerState &player,
                                        const std::optional<QString> &url, double duration,
                                        double width);
};

// The waveform area of the sample preview, kHeight high: "LOADING…" while the overview is read,
// the bars once it is in (else a dimmed rectangle), and the playhead while the player plays the
// file. The bars and their glow are drawn once per size, overview and colours into an image;
// while playing, only the strips the playhead leaves and enters are repainted. GUI thread.
class PreviewWaveform : public QWidget
{
public:
    static constexpr double kHeight = 72;
    static constexpr double kDimOpacity = 0.3;

    // `player` is the shared preview player; without it no playhead shows.
    explicit PreviewWaveform(AudioPlayerService *player, QWidget *parent = nullptr);

    void setLoading(bool loading);
    void setWaveform(std::optional<SampleWaveform> waveform);
    // The file shown and its duration; the playhead needs a duration above 0.
    void setSource(std::optional<QString> url, double duration);

    bool isLoading() const { return m_loading && !m_waveform; }
    const std::optional<SampleWaveform> &waveform() const { return m_waveform; }
    // The bars as laid out for the current width.
    PreviewBarSizing sizing() const;
    // The playhead's left edge now; none when it is hidden.
    std::optional<double> locatorOffset() const { return m_locator; }
    // The area a playhead at `offset` paints, shadow included.
    QRect locatorStrip(double offset) const;
    // Images of the bars made so far.
    int barImageCount() const { return m_barImages; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void followPlayer();
    void invalidateBars();
    const QPixmap &barImage();

    QPointer<AudioPlayerService> m_player;
    std::optional<QString> m_url;
    double m_duration = 0;
    bool m_loading = false;
    std::optional<SampleWaveform> m_waveform;
    std::optional<double> m_locator;
    QPixmap m_bars; // null: to be drawn
    int m_barImages = 0;
    GlowCache m_glows;
    GlowCache m_locatorGlow;
};

} // namespace quillo
