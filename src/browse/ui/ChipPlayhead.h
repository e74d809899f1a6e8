#pragma once

#include "browse/ui/ChipTime.h"
#include "browse/ui/ChipTimeline.h"
#include "core/Clock.h"
#include "design/components/M8Announcement.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace quillo {

class AudioPlayerService;
class LineText;

// The time strip of a chip tune's controls: the timeline and, 4 pt under it, a one-line readout
// of the playing position. It decides from the player and from the window and song length its
// owner sets what the timeline shows, and passes the timeline's seeks and drags to the owner's
// handlers unchanged. It redraws whenever the player publishes a change and holds no state of its
// own but this: a jump that lasts longer than a moment is told to assistive technology as
// "SEEKING…", once, by a line that takes the readout's place until the jump ends. GUI thread.
class ChipPlayhead : public QWidget
{
public:
    // How long a jump lasts before it is told.
    static constexpr std::chrono::milliseconds kSeekingTold{400};

    // `player` must outlive the playhead, or the playhead shows nothing playing. `clock` times
    // the telling of a jump.
    explicit ChipPlayhead(AudioPlayerService &player, QWidget *parent = nullptr,
                          Clock &clock = Clock::steady());
    ~ChipPlayhead() override;

    // The chip tune this playhead belongs to.
    void setURL(const QString &url);
    // The tune's window.
    void setRange(ChipTimeRange range);
    // Whether playback ends at the window's end (its length was set): the track ends there too.
    void setEndsAtRange(bool ends);
    // The length of the song being previewed, when known.
    void setSongLength(std::optional<double> seconds);
    void setOnSeek(ChipTimeline::SeekHandler onSeek);
    void setOnDrag(ChipTimeline::DragHandler onDrag);

    ChipTimeline &timeline() const { return *m_timeline; }
    LineText &readout() const { return *m_readout; }
    M8AnnouncedLine<LineText> &seekingLine() const { return *m_seeking; }

private:
    void refresh();
    void followJump(bool jumping);

    QPointer<AudioPlayerService> m_player;
    QString m_url;
    ChipTimeRange m_range;
    bool m_endsAtRange = false;
    std::optional<double> m_songLength;
    ChipTimeline *m_timeline;
    LineText *m_readout;
    M8AnnouncedLine<LineText> *m_seeking;
    Clock &m_clock;
    bool m_jumping = false;
    Clock::CallId m_tellJump = 0;
};

} // namespace quillo
