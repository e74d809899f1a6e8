#pragma once

#include "audio/AudioPlayerService.h"
#include "core/ModelWorkers.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace quillo {

class BrowseSessionViewModel;

// The browse tab's player and audition: the file auditioned by the cursor or a row's play
// button, the file playing now, the audition and loop switches, and the reveal of a file in the
// file manager. Made and owned by the browse session, whose opened archives and modules it reads.
// GUI thread.
class BrowseAudition : public QObject
{
    Q_OBJECT

public:
    explicit BrowseAudition(BrowseSessionViewModel &session, QObject *parent = nullptr);
    ~BrowseAudition() override;

    AudioPlayerService &player() { return *m_player; }
    const std::optional<QString> &auditionURL() const { return m_auditionURL; }
    // The file the player plays now; none while it is paused or stopped.
    const std::optional<QString> &playingURL() const { return m_playingURL; }
    bool isAuditionOn() const { return m_isAuditionOn; }
    bool isLoopOn() const { return m_isLoopOn; }

    // Switching audition off stops the player.
    void setAuditionOn(bool on);
    // Also loops the player's whole-file plays.
    void setLoopOn(bool on);
    // Marks the file auditioned; the player is left as it is.
    void setAuditionURL(std::optional<QString> url);

    // The player's toggle(): plays the file whole from its start, or stops it when it is the one
    // playing; the mark goes to it either way.
    void toggleAudition(const QString &url);
    // A row's play button: toggleAudition, and audition on once the row plays.
    void auditionRow(const QString &url);
    // Switches audition off and stops the player; false when neither was on.
    bool endAudition();
    // Moves the audition mark `delta` places within `urls`, stopping at the ends (from no mark:
    // the first, or the last for a step back); plays the sample while audition is on and
    // stops the player otherwise.
    void stepAudition(int delta, const QStringList &urls);
    // The file to show for `url`: a file inside an opened archive or module is traced back to
    // the outermost file it came from; none for a file left inside the application's caches.
    std::optional<QString> revealableURL(const QString &url) const;
    // Shows the file in the file manager, or toasts "NOT FOUND", "NOT MOUNTED" or that no file
    // manager could open it.
    void revealInFinder(const QString &url);

Q_SIGNALS:
    void auditionURLChanged();
    void playingURLChanged();
    void isAuditionOnChanged();
    void isLoopOnChanged();

private:
    void playerStateChanged();
    void updatePlayingURL();

    BrowseSessionViewModel &m_session;
    std::unique_ptr<AudioPlayerService> m_player;
    std::optional<QString> m_auditionURL;
    std::optional<QString> m_playingURL;
    bool m_playingUpdateQueued = false;
    bool m_isAuditionOn = false;
    bool m_isLoopOn = false;

    ModelWorkers m_workers{this};
};

} // namespace quillo
