#pragma once

#include "browse/BrowseSessionViewModel.h"
#include "browse/BrowseTypes.h"
#include "browse/FileNode.h"
#include "browse/ui/ChipTime.h"
#include "core/BackupSet.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

namespace quillo {

class BusyIndicator;
class ChipPlayhead;
class M8GhostButton;
class M8Knob;
template <class Line> class M8AnnouncedLine;
class M8Label;
class M8LEDToggle;
class M8NumberStepper;
class M8PrimaryButton;
class M8Segmented;
class WrappedText;

// What a chip tune's preview has read of the tune, for its controls.
struct ChipTuneFacts {
    ChipKind kind = ChipKind::module;
    int channels = 0; // channels or voices
    int songs = 1;
    int startSong = 1;
    // The length of a song (numbered from 1) in seconds, when known.
    std::function<std::optional<double>(int song)> songLength;
};

// The live playback and render controls of one chip tune: transport, playhead, window, song,
// chip, mutes and "Open in Editor". They hold no state of their own: everything shown follows
// from the facts, the tune's stored settings, the chip previews and their session, and is
// redrawn whenever one of them or the settings store publishes a change. A render opens in the
// sample editor through the editor question (BrowseChipPreviews::setAskEditor), which the shell
// sets. GUI thread.
class ChipControls : public QWidget
{
public:
    // What the controls work out from the facts and the stored settings at each redraw.
    struct Drawn {
        int song = 1;
        std::optional<double> songLength;
        double effectiveLength = 30;
        double longestLength = 300;
        std::optional<double> wholeLength; // with a known song length only
        bool playing = false;
        bool starting = false;
        bool rendering = false;
    };

    // `chip` must outlive the controls.
    ChipControls(FileNode node, BrowseChipPreviews &chip, std::optional<BackupSet> backupSet,
                 BrowseChipPreviews::OpenInEditor openInEditor, QWidget *parent = nullptr);
    ~ChipControls() override;

    // Absent while the preview loads or after it failed to read the tune.
    void setFacts(std::optional<ChipTuneFacts> facts);
    const std::optional<ChipTuneFacts> &facts() const { return m_facts; }
    const FileNode &node() const { return m_node; }
    const Drawn &drawn() const { return m_drawn; }

    // Plays song `n` from the same Start for the same Length, kept within that song's length
    // where it is known.
    void chooseSong(int n);
    // Stores the window a drag of `handle` leaves, from the window `atPress`.
    void applyRangeDrag(ChipRangeHandle handle, ChipTimeRange atPress, double delta, bool alt);
    // Renders what is set into the sample editor ("Open in Editor").
    void startRender();

    // The parts, for their owner's layout and for tests. The tune's parts exist while there
    // are facts; the stepper and the Whole button only where the tune has them.
    M8PrimaryButton &playButton() const { return *m_play; }
    M8LEDToggle &loopToggle() const { return *m_loop; }
    WrappedText &previewError() const { return *m_previewError; }
    QWidget *tuneSection() const { return m_tune; }
    ChipPlayhead *playhead() const { return m_playhead; }
    M8NumberStepper *songStepper() const { return m_songStepper; }
    M8Knob *startKnob() const { return m_startKnob; }
    M8Knob *lengthKnob() const { return m_lengthKnob; }
    M8GhostButton *wholeButton() const { return m_whole; }
    QWidget *chipSection() const { return m_chipSection; }
    M8Segmented *modelControl() const { return m_model; }
    M8Label *channelLabel() const { return m_channelLabel; }
    const QList<M8LEDToggle *> &channelToggles() const { return m_channelToggles; }
    // Each channel toggle's least column width (points).
    double channelColumnWidth() const;
    WrappedText *formatNote() const { return m_formatNote; }
    // While a voice or chip change the stream was sent is not heard: the line that tells it once,
    // and the controls changed meanwhile (voices by index, the chip as -1).
    M8AnnouncedLine<WrappedText> *onItsWayLine() const { return m_onItsWayLine; }
    const QList<int> &onItsWay() const { return m_onItsWay; }
    M8GhostButton *renderButton() const { return m_render; }
    BusyIndicator *renderProgress() const { return m_progress; }
    WrappedText *renderFailure() const { return m_renderFailure; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildTuneSection();
    void refresh();
    void refreshTune();
    void placeProgress();
    // After the user changed `control` (as in onItsWay()) to `state` ("off", "8580").
    void changeSent(int control, const QString &state);
    void showOnItsWay();
    // Stores the file's settings read afresh and changed by `change`.
    void store(const std::function<void(ChipSettings &)> &change);
    QString songWord() const;

    FileNode m_node;
    BrowseChipPreviews &m_chip;
    BrowseSessionViewModel &m_session; // the tune's session: the selection and the player
    std::optional<BackupSet> m_backupSet;
    BrowseChipPreviews::OpenInEditor m_openInEditor;
    std::optional<ChipTuneFacts> m_facts;
    Drawn m_drawn;

    M8PrimaryButton *m_play;
    M8LEDToggle *m_loop;
    WrappedText *m_previewError;
    QWidget *m_tune = nullptr;
    ChipPlayhead *m_playhead = nullptr;
    M8NumberStepper *m_songStepper = nullptr;
    M8Knob *m_startKnob = nullptr;
    M8Knob *m_lengthKnob = nullptr;
    M8GhostButton *m_whole = nullptr;
    QWidget *m_chipSection = nullptr;
    M8Segmented *m_model = nullptr;
    M8Label *m_channelLabel = nullptr;
    QList<M8LEDToggle *> m_channelToggles;
    WrappedText *m_formatNote = nullptr;
    M8AnnouncedLine<WrappedText> *m_onItsWayLine = nullptr;
    QList<int> m_onItsWay;
    M8GhostButton *m_render = nullptr;
    BusyIndicator *m_progress = nullptr;
    WrappedText *m_renderFailure = nullptr;
};

} // namespace quillo
