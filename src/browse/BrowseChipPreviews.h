#pragma once

#include "audio/ChipStreamCommand.h"
#include "audio/ChipStreamTransport.h"
#include "browse/BrowseChipSettings.h"
#include "browse/BrowseTypes.h"
#include "browse/FileNode.h"
#include "browse/SampleEditorOpening.h"
#include "chip/ChipTuneService.h"
#include "chip/SIDTune.h"
#include "core/BackupSet.h"
#include "core/Clock.h"
#include "core/ModelWorkers.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

namespace quillo {

class BrowseSessionViewModel;
class GeneratedAudioStore;

// The browse tab's chip tunes and generated files: each tune's settings, the live preview
// through the session's player, renders that open in the sample editor, and the copies of files
// taken out of opened modules and archives into the generated-audio folder. The session makes
// one, owns it and hands it to the chip previews; it reads the selection, the player and the
// opened files from the session. GUI thread; helpers and copies run on its workers.
class BrowseChipPreviews : public QObject
{
    Q_OBJECT

public:
    // The chip-tune and archive operations the session calls, each blocking (run on a worker)
    // and throwing its failure with the text for the user. installed() wires the application's
    // own; tests give fakes.
    struct ChipServices {
        struct OpenedArchive {
            QString folder;                        // where the archive's entries were written
            std::optional<QString> skippedSummary; // the note on skipped entries, if any
        };

        std::function<SIDTune(const QString &file)> loadSIDTune;
        // The SID helper's stream of `song` on `model`.
        std::function<std::shared_ptr<ChipStreamTransport>(const QString &file, int song,
                                                           ChipStreamCommand::Model model)>
            sidStreamTransport;
        // The stream of any chip tune; the helper is chosen by the file.
        std::function<std::shared_ptr<ChipStreamTransport>(const QString &file,
                                                           std::optional<int> song)>
            makeStreamTransport;
        std::function<std::vector<ExtractedSample>(const QString &module)> extractModuleSamples;
        // Extracts the archive, leaving the folders in `keep` in place when it tidies.
        std::function<OpenedArchive(const QString &archive, const QStringList &keep)> openArchive;
        // Renders to a new temporary WAV file and return its path, which the caller owns.
        std::function<QString(const QString &module, const ModuleRenderRequest &request)>
            renderModule;
        std::function<QString(const QString &tune, const SIDRenderRequest &request)> renderSID;
        std::function<QString(const QString &tune, const TFMXRenderRequest &request)> renderTFMX;

        static ChipServices installed();
    };

    // Asks the sample editor whether it may switch to an identity and calls `answer` with the
    // reply, on the GUI thread.
    using AskEditor =
        std::function<void(const EditorIdentity &identity, std::function<void(bool)> answer)>;
    using OpenInEditor =
        std::function<void(const QString &url, const std::optional<MacStagingContext> &context)>;
    // A render's file and, for a tune of a backup set, its staging context.
    struct ChipRenderResult {
        QString url;
        std::optional<MacStagingContext> context;
    };

    // `clock` times the preview's start and seeks; both must outlive this object.
    BrowseChipPreviews(BrowseSessionViewModel &session, Clock &clock);

    // The session whose tunes these are: what is shown and played, for the chip previews.
    BrowseSessionViewModel &session() const { return m_session; }

    // MARK: chip tunes

    BrowseChipSettings &chipSettings() { return *m_chipSettings; }
    const std::optional<QString> &chipPreviewLoading() const { return m_chipPreviewLoading; }
    const std::optional<QString> &chipPreviewError() const { return m_chipPreviewError; }
    const std::optional<QString> &chipRendering() const { return m_chipRendering; }
    const std::optional<std::pair<QString, QString>> &chipRenderFailure() const
    {
        return m_chipRenderFailure;
    }
    // Stops the running render and clears its mark.
    void cancelChipRender();
    // Blocking (a worker): the live stream of a chip tune. A SID tune played on a chosen chip
    // opens `song` (else the tune's start song) clamped into its songs; every other tune is
    // left to makeStreamTransport. Throws what the services throw.
    static std::shared_ptr<ChipStreamTransport> chipStreamTransport(const ChipServices &chip,
                                                                    const QString &file,
                                                                    std::optional<int> song,
                                                                    ChipStreamCommand::Model model);

    // MARK: chip previews and renders

    // Unset: the editor may always switch.
    void setAskEditor(AskEditor ask) { m_askEditor = std::move(ask); }
    // The tune's settings (else the defaults).
    ChipSettings chipSettings(const QString &url) const;
    // Stores the settings; while the tune plays, passes the change to its stream.
    void updateChipSettings(const ChipSettings &settings, const FileNode &node);
    // Starts the tune's preview, or stops it while it plays or starts.
    void toggleChipPlayback(const FileNode &node);
    // Moves the playing preview of the tune, or starts its preview there; a time at or past where
    // its playback ends is refused.
    void seekChipPreview(const FileNode &node, double seconds);
    // Replaces any preview start by one for `node` after `delaySeconds`, playing from
    // `position` (else the start of its range).
    void startChipPreview(const FileNode &node, double delaySeconds,
                          std::optional<double> position);
    // Stops a preview that is starting and clears its mark; one that plays is left to the
    // player.
    void abandonChipPreviewStart();
    // Replaces any pending seek by one 80 ms later, dropped unless `url` still plays then.
    void scheduleChipSeek(const QString &url, double position);
    // The render of the tune with its stored settings.
    ChipRender chipRender(const QString &url, ChipKind kind, std::optional<double> duration,
                          int startSong) const;
    // A new file name in the generated-audio folder, for the editor to make room for.
    EditorIdentity chipRenderDestination() const;
    // Renders the tune off the GUI thread once the editor agrees, and opens the result while
    // the tune is still the one rendered and selected; a failure goes to chipRenderFailure.
    void renderChipTune(const QString &url, const ChipRender &request,
                        std::optional<BackupSet> backupSet, OpenInEditor open);
    // The running render; it stops when the session's selection moves.
    const std::stop_source &chipRenderTask() const { return m_chipRenderTask; }
    // Blocking (a worker): renders, names and adopts the file, builds the staging context.
    static ChipRenderResult renderChip(const ChipServices &chip,
                                       const GeneratedAudioStore &generated,
                                       const ChipRender &request, const QString &url,
                                       const std::optional<BackupSet> &backupSet);

    // MARK: preview reads

    // What a chip preview's read of a file gave, kept for the previews made again for the file
    // (its tab coming back), so that the file is not read again nor its failure told again: the
    // value (of the reader's type) or the failure's text and its outcome key.
    struct PreviewRead {
        std::any value;
        std::optional<QString> error;
        QString errorKey;
    };
    static constexpr qsizetype kKeptPreviewReads = 16;
    // The read kept under `key` (the reader, the file and its size and date), or null.
    const PreviewRead *previewRead(const QString &key) const;
    // Keeps `read` under `key`; past kKeptPreviewReads the oldest goes.
    void keepPreviewRead(const QString &key, PreviewRead read);

    // MARK: generated-file staging

    // What the editor opens for a browsed file and how it is staged: a file taken out of an
    // opened module or archive is copied into the generated-audio folder (off the GUI thread)
    // under a name that tells where it came from, with a staging context under `backupSet`
    // when there is one. Any other file, or a failed copy, comes back as it is without a
    // context. `done` runs on the GUI thread while this object lives.
    using StagingDone =
        std::function<void(const QString &url, const std::optional<MacStagingContext> &context)>;
    void generatedStagingContext(const QString &url, const std::optional<BackupSet> &backupSet,
                                 StagingDone done);

Q_SIGNALS:
    // chipPreviewLoading or chipPreviewError.
    void chipPreviewChanged();
    // chipRendering or chipRenderFailure.
    void chipRenderChanged();

private:
    void setChipPreviewLoading(std::optional<QString> url);

    BrowseSessionViewModel &m_session;
    Clock &m_clock;
    BrowseChipSettings *m_chipSettings; // a child
    std::stop_source m_chipPreviewTask{std::nostopstate};
    std::optional<QString> m_chipPreviewLoading;
    std::optional<QString> m_chipPreviewError;
    Clock::CallId m_chipPreviewDelay = 0;
    Clock::CallId m_chipSeekTask = 0;
    std::optional<QString> m_chipRendering;
    std::optional<std::pair<QString, QString>> m_chipRenderFailure;
    std::stop_source m_chipRenderTask{std::nostopstate};
    AskEditor m_askEditor;
    QHash<QString, PreviewRead> m_previewReads;
    QStringList m_previewReadOrder; // oldest first

    ModelWorkers m_workers{this};
};

} // namespace quillo
