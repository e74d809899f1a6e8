#pragma once

#include "core/ModelWorkers.h"
#include "samples/SampleMetadata.h"
#include "samples/SampleWaveform.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace quillo {

class AudioPlayerService;

// The browser's preview of one audio sample: its facts and overview, play and stop through the
// shared preview player, and copies of the songs that use it into a new folder. GUI thread;
// reading and copying run on workers, and only results of the current sample are applied.
class SamplePreviewViewModel : public QObject
{
    Q_OBJECT

public:
    using Now = std::function<QDateTime()>;
    // Shows a folder selected in the file manager.
    using Reveal = std::function<void(const QString &path)>;

    // `player` is shared (not owned); without one the model makes its own. Song copies go into
    // `songBackupBase`, else the Desktop folder. `now` names copy folders (the system clock by
    // default); `reveal` defaults to the desktop's file manager.
    explicit SamplePreviewViewModel(AudioPlayerService *player = nullptr,
                                    std::optional<QString> songBackupBase = std::nullopt,
                                    Now now = {}, Reveal reveal = {}, QObject *parent = nullptr);
    ~SamplePreviewViewModel() override;

    const std::optional<QString> &sourceURL() const { return m_sourceURL; }
    bool isLoadingMetadata() const { return m_isLoadingMetadata; }
    bool isLoadingWaveform() const { return m_isLoadingWaveform; }
    const std::optional<SampleMetadata> &metadata() const { return m_metadata; }
    const std::optional<SampleWaveform> &waveform() const { return m_waveform; }
    const std::optional<QString> &loadError() const { return m_loadError; }
    const std::optional<QString> &lastSongBackupDir() const { return m_lastSongBackupDir; }
    const std::optional<QString> &songBackupError() const { return m_songBackupError; }
    AudioPlayerService &player() const { return *m_player; }
    // The player is playing this sample.
    bool isPlayingSource() const;
    // Why the player could not play this sample; none for another file's play.
    std::optional<QString> playError() const;

    // Shows another sample (or none) with an overview of `bins` (≥ 1) bins, normalised to its
    // loudest sample. Silences the player unless it plays that very file.
    void load(const std::optional<QString> &url, int bins = 512);
    void togglePlayback();
    // When the preview goes away: stops the player if it plays this sample.
    void stopIfPlayingSource();
    // Copies `songs` (files) into a new "Quillo-songs-using-<sample>-<time>" folder, keeping
    // their folders below the card's Songs folder. A failure leaves no new folder.
    void copySongsUsingSample(const QStringList &songs);
    void revealLastSongBackup();

    // Where a song lands inside the copy folder; `taken` holds the lower-cased paths given out.
    static QString relativeBackupPath(const QString &song, QSet<QString> &taken);
    // FNV-1a 64 of the UTF-8 path, its low 32 bits as eight lower-case hex digits.
    static QString pathHash(const QString &path);
    // Creates base/name, else base/name-2 … name-10000 (no missing parents). Throws
    // std::system_error: EINVAL for a base that is not absolute, EEXIST once all are taken,
    // else the failed mkdir's error.
    static QString makeUniqueFolder(const QString &base, const QString &name);

Q_SIGNALS:
    void sourceURLChanged();
    // isLoadingMetadata or isLoadingWaveform.
    void loadingChanged();
    void metadataChanged();
    void waveformChanged();
    void loadErrorChanged();
    // lastSongBackupDir or songBackupError.
    void songBackupChanged();
    void isPlayingSourceChanged();
    void playErrorChanged();

private:
    void bindPlayer();
    void setPlayerState(std::optional<bool> playing, std::optional<std::optional<QString>> url);
    void setLoading(bool metadata, bool waveform);
    void setMetadata(std::optional<SampleMetadata> metadata);
    void setWaveform(std::optional<SampleWaveform> waveform);
    void setLoadError(std::optional<QString> error);
    void setSongBackup(std::optional<QString> dir, std::optional<QString> error);
    bool isCurrent(const std::stop_source &load, const QString &url) const;

    std::optional<QString> m_sourceURL;
    bool m_isLoadingMetadata = false;
    bool m_isLoadingWaveform = false;
    std::optional<SampleMetadata> m_metadata;
    std::optional<SampleWaveform> m_waveform;
    std::optional<QString> m_loadError;
    std::optional<QString> m_lastSongBackupDir;
    std::optional<QString> m_songBackupError;
    std::unique_ptr<AudioPlayerService> m_ownPlayer;
    AudioPlayerService *m_player = nullptr;
    std::optional<std::stop_source> m_loadTask;
    int m_lastWaveformBins = 512;
    std::optional<QString> m_songBackupBase;
    Now m_now;
    Reveal m_reveal;
    bool m_playerIsPlaying = false;
    std::optional<QString> m_playerCurrentURL;
    ModelWorkers m_workers{this};
};

} // namespace quillo
