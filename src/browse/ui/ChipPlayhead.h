#pragma once

#include "browse/ui/ChipTime.h"
#include "browse/ui/ChipTimeline.h"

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
// own. GUI thread.
class ChipPlayhead : public QWidget
{
public:
    // `player` must outlive the playhead, or the playhead shows nothing playing.
    explicit ChipPlayhead(AudioPlayerService &player, QWidget *parent = nullptr);

    // The chip tune this playhead belongs to.
    void setURL(const QString &url);
    // The tune's window.
    void setRange(ChipTimeRange range);
    // The length of the song being previewed, when known.
    void setSongLength(std::optional<double> seconds);
    void setOnSeek(ChipTimeline::SeekHandler onSeek);
    void setOnDrag(ChipTimeline::DragHandler onDrag);

    ChipTimeline &timeline() const { return *m_timeline; }
    LineText &readout() const { return *m_readout; }

private:
    void refresh();

    QPointer<AudioPlayerService> m_player;
    QString m_url;
    ChipTimeRange m_range;
    std::optional<double> m_songLength;
    ChipTimeline *m_timeline;
    LineText *m_readout;
};

} // namespace quillo
