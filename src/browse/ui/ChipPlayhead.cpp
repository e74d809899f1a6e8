#include "browse/ui/ChipPlayhead.h"

#include "audio/AudioPlayerService.h"
#include "design/Theme.h"
#include "design/components/LineText.h"

#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace quillo {

namespace {

constexpr double kChipPlayheadSpacing = 4;
// The readout's size before the type scale.
constexpr double kChipReadoutBase = 10;
const QString kSeekingText = QStringLiteral("SEEKING\u2026");

// The seconds the track covers: the window's end when playback ends there, else the song length
// when known, else at least 30 s past the later of the window's end and the playhead (none: 0),
// in whole minutes, never under two minutes.
double chipPlayheadSpan(bool endsAtWindow, std::optional<double> songLength, double windowEnd,
                        std::optional<double> position)
{
    if (endsAtWindow)
        return windowEnd;
    if (songLength)
        return *songLength;
    const double later = std::max(windowEnd, position.value_or(0));
    return std::max(std::ceil((later + 30) / 60) * 60, 120.0);
}

} // namespace

ChipPlayhead::ChipPlayhead(AudioPlayerService &player, QWidget *parent, Clock &clock)
    : QWidget(parent), m_player(&player), m_timeline(new ChipTimeline(this)), m_clock(clock)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    LineText::Style style;
    style.font = [] {
        return Theme::current().m8Typography().monoFont(kChipReadoutBase, QFont::Normal);
    };
    style.colour = [] { return Theme::current().m8Palette().ink1; };
    // The position changes with the clock, and so does a catch-up's progress beside "SEEKING…",
    // which its announcement tells once.
    style.ticks = true;
    m_seeking = new M8AnnouncedLine<LineText>(new LineText(QString(), style), this);
    m_readout = new LineText(formatChipTime(0), std::move(style), this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(kChipPlayheadSpacing));
    column->addWidget(m_timeline);
    column->addWidget(m_readout, 0, Qt::AlignLeft);
    column->addWidget(m_seeking, 0, Qt::AlignLeft);

    for (const auto change :
         {&AudioPlayerService::isPlayingChanged, &AudioPlayerService::currentURLChanged,
          &AudioPlayerService::playbackTimeChanged, &AudioPlayerService::isStreamJumpingChanged})
        connect(&player, change, this, &ChipPlayhead::refresh);
    refresh();
}

ChipPlayhead::~ChipPlayhead()
{
    m_clock.cancel(m_tellJump);
}

void ChipPlayhead::setURL(const QString &url)
{
    m_url = url;
    refresh();
}

void ChipPlayhead::setRange(ChipTimeRange range)
{
    m_range = range;
    refresh();
}

void ChipPlayhead::setEndsAtRange(bool ends)
{
    m_endsAtRange = ends;
    refresh();
}

void ChipPlayhead::setSongLength(std::optional<double> seconds)
{
    m_songLength = seconds;
    refresh();
}

void ChipPlayhead::setOnSeek(ChipTimeline::SeekHandler onSeek)
{
    m_timeline->setOnSeek(std::move(onSeek));
}

void ChipPlayhead::setOnDrag(ChipTimeline::DragHandler onDrag)
{
    m_timeline->setOnDrag(std::move(onDrag));
}

void ChipPlayhead::refresh()
{
    // Only a chip stream of this tune stands a playhead.
    std::optional<double> position;
    const bool jumping = m_player && m_player->isStreamJumping();
    if (m_player && m_player->hasChipStream() && m_player->isPlaying() &&
        m_player->currentURL() == m_url)
        position = m_player->playbackTime();

    const double span = chipPlayheadSpan(m_endsAtRange, m_songLength, m_range.upper, position);
    m_timeline->setSpan(span);
    m_timeline->setStart(m_range.lower);
    m_timeline->setEnd(std::min(m_range.upper, span));
    m_timeline->setPosition(position);

    followJump(position && jumping);
    if (position && jumping) {
        // How far a catch-up without sound has got, drawn beside the word told once.
        QString text = kSeekingText;
        if (const std::optional<double> reached = m_player->streamCatchUp())
            text += u' ' + formatChipTime(*reached);
        m_readout->setText(text);
        if (m_seeking->isVisible())
            m_seeking->line()->setText(text);
        return;
    }
    QString text = formatChipTime(position.value_or(0));
    if (m_songLength)
        text += QStringLiteral(" / ") + formatChipTime(*m_songLength);
    m_readout->setText(text);
}

} // namespace quillo

namespace quillo {

void ChipPlayhead::followJump(bool jumping)
{
    if (jumping == m_jumping)
        return;
    m_jumping = jumping;
    m_clock.cancel(std::exchange(m_tellJump, 0));
    if (jumping) {
        m_tellJump = m_clock.callAfter(kSeekingTold, this, [this] {
            m_tellJump = 0;
            m_readout->hide();
            m_seeking->showText(kSeekingText);
            m_seeking->line()->setText(m_readout->text());
        });
        return;
    }
    m_seeking->showText(std::nullopt);
    m_readout->show();
}

} // namespace quillo
