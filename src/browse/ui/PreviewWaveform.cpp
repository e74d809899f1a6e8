/*
 * Draws a strip of peak bars with a moving playhead over it. Sizing first reduces the peaks to
 * what the width can hold, the bars then become a few painter paths, and those are rendered once
 * into a pixmap that later paints copy. Player signals, a new source and a resize all lead to
 * followPlayer, which recomputes the playhead offset and requests repaints of narrow strips. The
 * pixmap and the playhead are separate state: whatever changes the look of the bars must drop the
 * pixmap, while playback leaves it alone.
 */
#include "browse/ui/PreviewWaveform.h"

#include "audio/AudioPlayerService.h"
#include "design/Theme.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace quillo {

WaveformBars::Paths WaveformBars::paths(double height) const
{
    Paths result;
    // Winding fill keeps bars solid where they overlap; the default odd-even rule would cut holes
    // there.
    for (QPainterPath *path : {&result.outside, &result.inside, &result.loud})
        path->setFillRule(Qt::WindingFill);
    const bool trimmed = trimStartRatio && trimEndRatio;
    for (std::size_t i = 0; i < peaks.size(); ++i) {
        const double peak = peaks[i];
        // A silent peak still gets a bar 1 high. With totalHeight and height both 72, a peak of
        // 0.5 gives h = 36, starting at y = 18.
        const double h = std::max(peak * totalHeight, 1.0);
        const double x = double(i) * (barWidth + spacing);
        const QRectF bar(x, (height - h) / 2, barWidth, h);
        // The bar's centre decides whether it is kept, so a bar cut by a trim edge is wholly in or
        // wholly out. Both edges are inclusive, and a zero totalWidth gives ratio 0 instead of a
        // division by zero.
        const double ratio = totalWidth > 0 ? (x + barWidth / 2) / totalWidth : 0;
        const bool kept = !trimmed || (*trimStartRatio <= ratio && ratio <= *trimEndRatio);
        if (!kept) {
            result.outside.addRoundedRect(bar, kCornerRadius, kCornerRadius);
            continue;
        }
        result.inside.addRoundedRect(bar, kCornerRadius, kCornerRadius);
        if (peak > kLoudPeak)
            result.loud.addRoundedRect(bar, kCornerRadius, kCornerRadius);
    }
    return result;
}

void WaveformBars::paint(QPainter &painter, double height, GlowCache &glows) const
{
    const Paths bars = paths(height);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(bars.outside, inactiveColor);
    if (!bars.loud.isEmpty()) {
        QColor glow = activeColor;
        // Scales the colour's own alpha, so a translucent active colour gets a proportionally
        // weaker glow.
        glow.setAlphaF(float(activeColor.alphaF() * kGlowOpacity));
        glows.draw(painter, bars.loud, kGlowRadius, glow);
    }
    painter.fillPath(bars.inside, activeColor);
    painter.restore();
}

int PreviewBarSizing::barTarget(double width)
{
    // A width of 320 gives 106 bars; 60 gives 20, raised to 24. Non-finite and negative widths
    // count as 0, and the 1e6 cap keeps the conversion to int in range.
    const double third = std::isfinite(width) ? std::floor(std::max(width, 0.0) / 3) : 0;
    return std::max(kMinimumBars, int(std::min(third, 1e6)));
}

PreviewBarSizing PreviewBarSizing::of(const SampleWaveform &waveform, double width)
{
    const int target = barTarget(width);
    PreviewBarSizing sizing;
    sizing.peaks = waveform.peaks.size() > std::size_t(target) ? waveform.resampled(target).peaks
                                                               : waveform.peaks;
    // Counting at least one bar avoids dividing by zero for a waveform without peaks.
    const double n = double(std::max<std::size_t>(sizing.peaks.size(), 1));
    const double room = std::isfinite(width) ? width : 0;
    // For 106 peaks in 320, (320 - 105) / 106 floors to 2, so neededWidth is 212 + 105 = 317. The
    // minimum of 1 can exceed the room: 24 bars need 47 even when the width is 40.
    sizing.barWidth = std::max(std::floor((room - (n - 1) * kSpacing) / n), 1.0);
    sizing.neededWidth = n * sizing.barWidth + (n - 1) * kSpacing;
    return sizing;
}

SamplePreviewLocator::PlayerState SamplePreviewLocator::of(const AudioPlayerService &player)
{
    return {player.isPlaying(), player.currentURL(), player.playbackTime()};
}

std::optional<double> SamplePreviewLocator::offset(const PlayerState &player,
                                                   const std::optional<QString> &url,
                                                   double duration, double width)
{
    // An absent url is rejected before the comparison, otherwise it would equal a player that has
    // no current URL.
    if (!player.isPlaying || !url || player.currentURL != url)
        return std::nullopt;
    const double t = std::min(std::max(player.playbackTime, 0.0), duration);
    const double ratio = t / duration;
    // A duration of 0 at time 0 divides to NaN, which puts the line at the left edge.
    if (!std::isfinite(ratio))
        return 0.0;
    // In a strip 320 wide, halfway gives 160 and the end gives 318, so the whole line stays
    // visible. The outer max wins when the strip is narrower than the line.
    return std::max(0.0, std::min(width - kWidth, ratio * width));
}

PreviewWaveform::PreviewWaveform(AudioPlayerService *player, QWidget *parent)
    : QWidget(parent), m_player(player)
{
    setFixedHeight(int(kHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Waveform"));
    if (player) {
        for (const auto change :
             {&AudioPlayerService::isPlayingChanged, &AudioPlayerService::currentURLChanged,
              &AudioPlayerService::playbackTimeChanged})
            connect(player, change, this, &PreviewWaveform::followPlayer);
    }
    // The cached image has the theme's colours baked in, so a repaint alone would show the old
    // ones.
    connect(&Theme::current(), &Theme::changed, this, [this] {
        invalidateBars();
        update();
    });
}

void PreviewWaveform::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    update();
}

void PreviewWaveform::setWaveform(std::optional<SampleWaveform> waveform)
{
    if (m_waveform == waveform)
        return;
    m_waveform = std::move(waveform);
    invalidateBars();
    update();
}

void PreviewWaveform::setSource(std::optional<QString> url, double duration)
{
    // The playhead is recomputed at once, which needs the waveform to be set already; without one
    // followPlayer yields no offset.
    m_url = std::move(url);
    m_duration = duration;
    followPlayer();
}

PreviewBarSizing PreviewWaveform::sizing() const
{
    return m_waveform ? PreviewBarSizing::of(*m_waveform, width()) : PreviewBarSizing{};
}

QRect PreviewWaveform::locatorStrip(double offset) const
{
    // The glow spreads to both sides of the line, and rounding outwards covers partly touched
    // pixels, so no trace of the old playhead remains.
    const double reach = GlowCache::reach(SamplePreviewLocator::kShadowRadius);
    return QRectF(offset - reach, 0, SamplePreviewLocator::kWidth + 2 * reach, height())
        .toAlignedRect();
}

QSize PreviewWaveform::sizeHint() const
{
    return {int(kHeight) * 3, int(kHeight)};
}

void PreviewWaveform::followPlayer()
{
    std::optional<double> next;
    if (m_player && m_duration > 0 && m_waveform)
        next = SamplePreviewLocator::offset(SamplePreviewLocator::of(*m_player), m_url, m_duration,
                                            width());
    // An unchanged offset, including hidden to hidden, costs no repaint.
    if (next == m_locator)
        return;
    if (m_locator)
        update(locatorStrip(*m_locator));
    m_locator = next;
    if (m_locator)
        update(locatorStrip(*m_locator));
}

void PreviewWaveform::invalidateBars()
{
    m_bars = QPixmap();
}

const QPixmap &PreviewWaveform::barImage()
{
    const qreal ratio = devicePixelRatioF();
    // Only pixel ratio and size are compared here. Changes to peaks or colours go unnoticed unless
    // invalidateBars has run.
    if (!m_bars.isNull() && m_bars.devicePixelRatio() == ratio &&
        m_bars.deviceIndependentSize() == QSizeF(size()))
        return m_bars;
    const PreviewBarSizing fitted = sizing();
    const Theme &theme = Theme::current();
    // Without trim ratios every bar counts as kept. Bars start at x = 0, so width left over by
    // whole-point sizing stays empty on the right.
    const WaveformBars bars{fitted.peaks,    fitted.barWidth,  PreviewBarSizing::kSpacing,
                            double(width()), double(height()), std::nullopt,
                            std::nullopt,    theme.m8Accent(), theme.m8Palette().lcdDim};
    QPixmap image(size() * ratio);
    image.setDevicePixelRatio(ratio);
    // A new pixmap's content is undefined until filled; transparency lets the widget's background
    // show between the bars.
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is moved into the cache.
        QPainter painter(&image);
        bars.paint(painter, height(), m_glows);
    }
    ++m_barImages;
    m_bars = std::move(image);
    return m_bars;
}

void PreviewWaveform::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setClipRegion(event->region());
    const Theme &theme = Theme::current();
    if (isLoading()) {
        painter.setFont(theme.m8Typography().font(M8Theme::TextRole::caption, QFont::Normal));
        painter.setPen(theme.m8Palette().ink3);
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("LOADING…"));
        return;
    }
    if (!m_waveform) {
        QColor dim = theme.m8Palette().lcdDim;
        dim.setAlphaF(float(dim.alphaF() * kDimOpacity));
        painter.fillRect(rect(), dim);
        return;
    }
    painter.drawPixmap(0, 0, barImage());
    if (!m_locator)
        return;
    const QRectF line(*m_locator, 0, SamplePreviewLocator::kWidth, height());
    QPainterPath shape;
    shape.addRect(line);
    QColor shadow = theme.m8Palette().warn;
    shadow.setAlphaF(float(shadow.alphaF() * SamplePreviewLocator::kShadowOpacity));
    m_locatorGlow.draw(painter, shape, SamplePreviewLocator::kShadowRadius, shadow);
    painter.fillRect(line, theme.m8Palette().warn);
}

void PreviewWaveform::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    invalidateBars();
    // The offset is proportional to the width: halfway through, the line moves from 160 to 200
    // when 320 grows to 400.
    followPlayer();
}

} // namespace quillo
