#pragma once

#include "audio/SampleEditorTransport.h"
#include "core/ModelWorkers.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <stop_token>
#include <utility>

namespace quillo {

// Plays the editor's recipe without the live engine: renders it offline into a preview WAV in
// the private temporary folder and plays that file through the shared preview player. A changed
// recipe is heard once the preview has been rendered again, on the next play (or at once for a
// looped slice whose span moved). At most one preview file per transport remains once renders
// have settled; it is deleted with the transport. GUI thread.
class FileTransport final : public SampleEditorTransport
{
public:
    FileTransport(QString sourceURL, AudioPlayerService &player, SampleProcessing processing);
    ~FileTransport() override;
    FileTransport(const FileTransport &) = delete;
    FileTransport &operator=(const FileTransport &) = delete;

    bool isPlaying() const override;
    const SampleProcessing &playbackProcessing() const override;
    std::optional<double> playheadSeconds() const override { return std::nullopt; }
    void setProcessing(const SampleProcessing &processing) override;
    void beginGesture() override {}
    void endGesture(const SampleProcessing &) override {}
    // Always true, even when nothing can start.
    bool play(PlaybackTarget target, bool loop) override;
    bool seek(double seconds, bool slicePlaying) override;
    void setLoop(bool loop) override { m_loop = loop; }
    void setClickTrack(std::optional<ClickTrack>) override {}
    void setEffects(std::shared_ptr<EffectChain>, const SampleProcessing &) override {}
    bool isLive() const override { return false; }
    void wake() override {}
    void resetTruePeak() override {}
    void setRecordsLimiterTrail(bool) override {}
    void stop() override;
    void teardown() override {}

    const QString &sourceURL() const { return m_sourceURL; }
    // The rendered preview playback uses, and whether it may not match the recipe.
    const std::optional<QString> &previewURL() const { return m_previewURL; }
    bool previewIsStale() const { return m_previewIsStale; }
    bool isRenderingPreview() const { return m_render.has_value(); }

private:
    struct Shared;
    struct Render {
        std::stop_source stop;
        QString url;
    };

    bool ownsPlayer() const;
    // The recipe the preview holds: where whole-sample positions are measured.
    const SampleProcessing &previewRecipe() const { return playbackProcessing(); }
    double outputOffset(double sourceSeconds) const;
    void startPreview(PlaybackTarget target, const QString &url);
    void renderPreview();
    void renderFinished(const Render &render, const SampleProcessing &recipe,
                        std::optional<QString> error);
    void tick(const SampleEditorTick &tick);

    void playerIsPlayingChanged(bool playing);
    void playerCurrentURLChanged(std::optional<QString> url);
    void playerTimeChanged(double seconds);
    void playerLevelsChanged(float peakDB, float averageDB, const SampleEditorMeter &meter,
                             std::optional<std::pair<float, float>> dspLoad);

    QString m_sourceURL;
    AudioPlayerService &m_player;
    SampleProcessing m_processing;
    bool m_loop = false;
    std::optional<QString> m_previewURL;
    std::optional<SampleProcessing> m_previewProcessing;
    bool m_previewIsStale = true;
    std::optional<Render> m_render;
    std::optional<QString> m_previewFileOnDisk;
    std::optional<PlaybackTarget> m_pendingPlayback;
    std::optional<std::pair<int, PlaybackSpan>> m_sounding;
    bool m_resumesAtPlayhead = false;
    bool m_playerIsPlaying = false;
    std::optional<QString> m_playerCurrentURL;

    std::shared_ptr<Shared> m_shared;
    // Receives the player's reports and the renders' results; both end with it.
    QObject m_context;
    ModelWorkers m_workers{&m_context};
};

} // namespace quillo
