/*
 * Plays chip tunes through the session's player, renders them to WAV files, and copies files taken
 * out of modules and archives into the generated-audio folder. A preview runs from
 * startChipPreview through an optional delay and a worker that opens a transport, then back to the
 * player. A render may first ask about the editor, then runs renderChip in a worker and hands the
 * result to the caller's callback. Both keep a stop source that a new start stops and replaces, so
 * later steps must check their own copy before touching shared state. Settings are stored by URL,
 * and changes are also sent to the stream when that tune is playing.
 */
#include "browse/BrowseChipPreviews.h"

#include "audio/ChipStreamPlayer.h"
#include "browse/BrowseSessionViewModel.h"
#include "browse/MacAddService.h"
#include "chip/ArchiveStore.h"
#include "core/ErrorText.h"
#include "core/PathRules.h"
#include "edits/EditNames.h"
#include "samples/GeneratedAudioStore.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>
#include <chrono>

namespace quillo {

namespace {

Q_LOGGING_CATEGORY(lcStaging, "quillo.browse.staging")

using PathRules::standardized;

// Each new range change restarts this wait, so a run of quick edits ends in one seek and not one
// per edit.
constexpr std::chrono::milliseconds kChipSeekDelay{80};

// Seconds as render names and details write them, with a "." whatever the locale.
QString tenths(double seconds)
{
    return QString::number(seconds, 'f', 1);
}

QString joined(const std::vector<int> &numbers, int offset, QChar separator)
{
    // The offset turns stored numbers into shown ones: 0 and 2 with offset 1 and a dash give
    // "1-3".
    QStringList texts;
    for (const int number : numbers)
        texts << QString::number(number + offset);
    return texts.join(separator);
}

// What a render is named and described by.
struct RenderNaming {
    QString rendered; // the helper's temporary file
    QString stem;
    QString name;
    QString detail;
    // renderChip's module branch relies on this default; the other two branches set their own
    // kind.
    GeneratorInfo::Kind kind = GeneratorInfo::Kind::moduleRender;
};

// The name and detail parts shared by every kind: "<start>-<end>s" with the muted voices
// (numbered from 1) after " mute ", and "<start>–<end> S" with them after " · MUTED ".
void describeRange(RenderNaming &naming, double start, double length, const std::vector<int> &muted,
                   int offset)
{
    // Start 5, length 10 and muted 0 and 2 with offset 1 add "5.0-15.0s mute 1-3" to the name and
    // "5.0–15.0 S · MUTED 1,3" to the detail.
    const double end = start + length;
    naming.name += tenths(start) + u'-' + tenths(end) + u's';
    naming.detail += tenths(start) + QStringLiteral("–") + tenths(end) + QStringLiteral(" S");
    if (muted.empty())
        return;
    naming.name += QStringLiteral(" mute ") + joined(muted, offset, u'-');
    naming.detail += QStringLiteral(" · MUTED ") + joined(muted, offset, u',');
}

// How a file taken out of a module or archive is copied and described.
struct GeneratedCopy {
    QString name; // the copy's name in the generated-audio folder
    QString stem; // the module's or archive's name without its extension
    GeneratorInfo generator;
};

} // namespace

BrowseChipPreviews::ChipServices BrowseChipPreviews::ChipServices::installed()
{
    // The functions stored here capture nothing, so the whole struct can be copied into worker
    // jobs without tying them to an object's lifetime.
    ChipServices chip;
    chip.loadSIDTune = [](const QString &file) { return ChipTuneService::loadSIDTune(file); };
    chip.sidStreamTransport = [](const QString &file, int song, ChipStreamCommand::Model model) {
        return ChipTuneService().makeStreamTransport(ChipTuneKind::sid, file,
                                                     ChipPreviewSettings{song, model});
    };
    chip.makeStreamTransport = [](const QString &file, std::optional<int> song) {
        return ChipTuneService().makeStreamTransport(file, song);
    };
    chip.extractModuleSamples = [](const QString &module) {
        return ChipTuneService().extractModuleSamples(module);
    };
    chip.openArchive = [](const QString &archive, const QStringList &keep) -> OpenedArchive {
        const QString key = ChipTuneService::cacheKey(archive);
        const ArchiveService::Opened opened = ArchiveService::Extractions::shared().extract(
            key, [&] { return ArchiveService::extractArchive(archive, key, keep); });
        return {opened.folder, opened.skippedSummary()};
    };
    chip.renderModule = [](const QString &module, const ModuleRenderRequest &request) {
        // The module renderer writes to a path it is given, while the SID and TFMX calls return
        // theirs; returning the path here gives the three the same shape for renderChip.
        const QString output = ChipTuneService::temporaryWAVPath();
        ChipTuneService().renderModule(module, output, request);
        return output;
    };
    chip.renderSID = [](const QString &tune, const SIDRenderRequest &request) {
        return ChipTuneService().renderSID(tune, request);
    };
    chip.renderTFMX = [](const QString &tune, const TFMXRenderRequest &request) {
        return ChipTuneService().renderTFMX(tune, request);
    };
    return chip;
}

BrowseChipPreviews::BrowseChipPreviews(BrowseSessionViewModel &session, Clock &clock)
    : QObject(&session), m_session(session), m_clock(clock),
      m_chipSettings(new BrowseChipSettings(this))
{
    connect(&m_session.audition().player(), &AudioPlayerService::streamErrorChanged, this, [this] {
        // Every message is stored again, even one equal to the last.
        if (const std::optional<QString> error = m_session.audition().player().streamError()) {
            // Only a present error is taken over. The player clearing its own error leaves the
            // message here until startChipPreview resets it.
            m_chipPreviewError = error;
            Q_EMIT chipPreviewChanged();
        }
    });
    // A moved selection stops a render of another tune.
    connect(&m_session, &BrowseSessionViewModel::selectedNodeChanged, this, [this] {
        const std::optional<FileNode> &selected = m_session.selectedNode();
        const std::optional<QString> url =
            selected ? std::optional<QString>(selected->url) : std::nullopt;
        // With nothing selected the URL is empty and differs from that of a running render, so
        // losing the selection cancels it too.
        if (m_chipRendering && m_chipRendering != url)
            cancelChipRender();
    });
}

void BrowseChipPreviews::cancelChipRender()
{
    // The stop must come before the source is replaced, because the callbacks of the running
    // render hold copies of the old one. The new source has no state, so a later request_stop on
    // it does nothing.
    m_chipRenderTask.request_stop();
    m_chipRenderTask = std::stop_source(std::nostopstate);
    m_chipRendering.reset();
    Q_EMIT chipRenderChanged();
}

std::shared_ptr<ChipStreamTransport>
BrowseChipPreviews::chipStreamTransport(const ChipServices &chip, const QString &file,
                                        std::optional<int> song, ChipStreamCommand::Model model)
{
    // A SID tune with a forced chip model needs a definite song number, so the tune is read first.
    // The wanted song, or the tune's start song, is held between 1 and the song count: of 5 songs,
    // 0 gives 1 and 9 gives 5. Everything else passes the optional song on as it is.
    if (QFileInfo(file).suffix().toLower() == u"sid" && model != ChipStreamCommand::Model::asTune) {
        const SIDTune tune = chip.loadSIDTune(file);
        const int chosen = std::min(std::max(song.value_or(tune.startSong), 1), tune.songs);
        return chip.sidStreamTransport(file, chosen, model);
    }
    return chip.makeStreamTransport(file, song);
}

void BrowseChipPreviews::setChipPreviewLoading(std::optional<QString> url)
{
    if (m_chipPreviewLoading == url)
        return;
    m_chipPreviewLoading = std::move(url);
    Q_EMIT chipPreviewChanged();
}

void BrowseChipPreviews::abandonChipPreviewStart()
{
    // A delayed start is left on the clock: when it fires, it sees its stopped token and returns.
    // A stream already playing goes on.
    m_chipPreviewTask.request_stop();
    setChipPreviewLoading(std::nullopt);
}

ChipSettings BrowseChipPreviews::chipSettings(const QString &url) const
{
    return m_chipSettings->settings(url);
}

void BrowseChipPreviews::updateChipSettings(const ChipSettings &settings, const FileNode &node)
{
    // Read before the new settings are stored, since the comparisons below decide from it what to
    // send to the stream.
    const ChipSettings old = chipSettings(node.url);
    if (settings == old)
        return;
    m_chipSettings->setSettings(node.url, settings);
    // The settings are kept for any tune, but only the one playing now has a stream to update. For
    // the others they apply when a preview opens.
    if (!m_session.audition().player().hasChipStream() ||
        !m_session.audition().player().isPlaying() ||
        m_session.audition().player().currentURL() != node.url)
        return;
    if (settings.song && settings.song != old.song)
        m_session.audition().player().stream()->selectSong(*settings.song);
    if (settings.model != old.model)
        m_session.audition().player().stream()->selectModel(settings.model);
    if (settings.muted != old.muted)
        m_session.audition().player().send(ChipStreamCommand::mute(settings.mutedList()));
    const double start = settings.start;
    const double end = settings.streamEnd();
    // streamEnd() is compared and not a raw field, so the range is sent again only when the span
    // the stream plays really changes.
    if (start == old.start && end == old.streamEnd())
        return;
    m_session.audition().player().setStreamRange(start, end);
    const double time = m_session.audition().player().playbackTime();
    // The end is exclusive. At 12 s in a range of 10 to 20, moving the start to 15 seeks to 15,
    // while moving it to 11 lets playback run on.
    if (time < start || time >= end)
        scheduleChipSeek(node.url, start);
}

void BrowseChipPreviews::toggleChipPlayback(const FileNode &node)
{
    m_session.focusChipNode(node);
    // A tune still loading counts as on, so a second press calls off the start and does not begin
    // another.
    if (m_session.audition().playingURL() == node.url || m_chipPreviewLoading == node.url) {
        m_chipPreviewTask.request_stop();
        // Zero means that no call is pending. The exchange clears the handle in the same step, so
        // a finished or cancelled call is not cancelled again later.
        m_clock.cancel(std::exchange(m_chipPreviewDelay, 0));
        setChipPreviewLoading(std::nullopt);
        m_session.audition().player().stop();
        return;
    }
    m_session.audition().setAuditionOn(true);
    startChipPreview(node, 0, std::nullopt);
}

void BrowseChipPreviews::seekChipPreview(const FileNode &node, double seconds)
{
    // Playback ends there: a seek at or past it would only stop it.
    if (seconds >= chipSettings(node.url).streamEnd())
        return;
    if (m_session.audition().player().hasChipStream() &&
        m_session.audition().player().isPlaying() &&
        m_session.audition().player().currentURL() == node.url) {
        // A seek left over from a range change would pull playback back to the range's start just
        // after the user picked another place.
        m_clock.cancel(std::exchange(m_chipSeekTask, 0));
        m_session.audition().player().seek(seconds);
        return;
    }
    m_session.focusChipNode(node);
    m_session.audition().setAuditionOn(true);
    // The tune is not playing, so it is started with the wanted position, which playChipStream
    // receives once the transport is open.
    startChipPreview(node, 0, seconds);
}

void BrowseChipPreviews::startChipPreview(const FileNode &node, double delaySeconds,
                                          std::optional<double> position)
{
    // Whatever was under way is called off first: an opening transport through its token, a
    // delayed start and a pending seek through the clock.
    m_chipPreviewTask.request_stop();
    m_clock.cancel(std::exchange(m_chipPreviewDelay, 0));
    m_clock.cancel(std::exchange(m_chipSeekTask, 0));
    const QString url = node.url;
    // Restarting the tune that is already loading, with no error to clear, changes nothing visible
    // and emits nothing.
    if (m_chipPreviewError || m_chipPreviewLoading != url) {
        m_chipPreviewError.reset();
        m_chipPreviewLoading = url;
        Q_EMIT chipPreviewChanged();
    }
    // A stop source cannot be reset once stopped, so each start needs a new one. The token taken
    // from it tells this start apart from later ones.
    m_chipPreviewTask = std::stop_source();
    const std::stop_token token = m_chipPreviewTask.get_token();

    auto open = [this, url, position, token] {
        if (token.stop_requested())
            return;
        // Read when the opening begins and not when it was asked for, so edits made during the
        // delay count. This copy is kept to find what changes while the transport opens.
        const ChipSettings opening = chipSettings(url);
        // The job captures copies and not this object, so it shares no members with the GUI
        // thread.
        m_workers.run(
            [chip = m_session.chipServices(), url, opening, token](std::stop_token) {
                auto transport = chipStreamTransport(chip, url, opening.song, opening.model);
                // Stopped while opening: the transport is shut down here in the worker, and the
                // null result tells the next step that nothing is left to do.
                if (token.stop_requested()) {
                    transport->shutdown();
                    transport.reset();
                }
                return transport;
            },
            [this, url, position, opening, token](std::shared_ptr<ChipStreamTransport> transport) {
                if (!transport)
                    return;
                // The stop can also come between the worker's check and this callback, and the
                // transport is then still open.
                if (token.stop_requested()) {
                    // Its shutdown may block.
                    m_workers.run([transport](std::stop_token) { transport->shutdown(); });
                    return;
                }
                // The user may have changed them while the helper started.
                const ChipSettings fresh = chipSettings(url);
                m_session.audition().player().playChipStream(
                    url, std::move(transport), fresh.initialStreamCommands(), position, fresh.start,
                    fresh.streamEnd());
                // The transport was opened with the older song and model, so a difference has to
                // be sent as a command. The pointer is tested because the player may hold no
                // stream after the call above.
                if (ChipStreamPlayer *stream = m_session.audition().player().stream()) {
                    if (fresh.song && fresh.song != opening.song)
                        stream->selectSong(*fresh.song);
                    if (fresh.model != opening.model)
                        stream->selectModel(fresh.model);
                }
                setChipPreviewLoading(std::nullopt);
                m_session.audition().setAuditionURL(url);
            },
            [this, token](std::exception_ptr error) {
                // An abandoned start must not put its error over the state of the start that
                // replaced it.
                if (token.stop_requested())
                    return;
                // Reset directly and not through setChipPreviewLoading, so the end of loading and
                // the error reach listeners in one signal.
                m_chipPreviewLoading.reset();
                m_chipPreviewError = describeException(error);
                Q_EMIT chipPreviewChanged();
            });
    };
    // Without a delay the worker is started within this call, and no clock handle is set.
    if (delaySeconds <= 0) {
        open();
        return;
    }
    const auto delay =
        std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(delaySeconds));
    m_chipPreviewDelay = m_clock.callAfter(delay, this, [this, open] {
        // The call has fired, so its handle is dropped before anything can try to cancel it.
        m_chipPreviewDelay = 0;
        open();
    });
}

void BrowseChipPreviews::scheduleChipSeek(const QString &url, double position)
{
    m_clock.cancel(m_chipSeekTask);
    m_chipSeekTask = m_clock.callAfter(kChipSeekDelay, this, [this, url, position] {
        m_chipSeekTask = 0;
        // Checked again after the wait, since playback may have stopped or moved to another tune,
        // where this position would mean nothing.
        if (m_session.audition().player().hasChipStream() &&
            m_session.audition().player().isPlaying() &&
            m_session.audition().player().currentURL() == url)
            m_session.audition().player().seek(position);
    });
}

ChipRender BrowseChipPreviews::chipRender(const QString &url, ChipKind kind,
                                          std::optional<double> duration, int startSong) const
{
    return chipSettings(url).renderRequest(kind, duration, startSong);
}

const BrowseChipPreviews::PreviewRead *BrowseChipPreviews::previewRead(const QString &key) const
{
    const auto found = m_previewReads.constFind(key);
    // The pointer leads into the store itself; use it before the next keepPreviewRead, which may
    // move or remove entries.
    return found == m_previewReads.constEnd() ? nullptr : &*found;
}

void BrowseChipPreviews::keepPreviewRead(const QString &key, PreviewRead read)
{
    // A key enters the order list once, so storing it again replaces the value but keeps its age.
    // If the limit were 2, storing A, B, A and then C would drop A.
    if (!m_previewReads.contains(key))
        m_previewReadOrder.append(key);
    m_previewReads.insert(key, std::move(read));
    while (m_previewReadOrder.size() > kKeptPreviewReads)
        m_previewReads.remove(m_previewReadOrder.takeFirst());
}

EditorIdentity BrowseChipPreviews::chipRenderDestination() const
{
    // A random name lets the editor be asked about a file that does not exist yet. The finished
    // render is named by renderChip, not by this.
    const QString name = QStringLiteral("render-") +
                         QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                         QStringLiteral(".wav");
    return {QDir(m_session.generatedStore().directory()).filePath(name), name, std::nullopt,
            std::nullopt};
}

void BrowseChipPreviews::renderChipTune(const QString &url, const ChipRender &request,
                                        std::optional<BackupSet> backupSet, OpenInEditor open)
{
    // A new render replaces the running one; the old callbacks find their source stopped and leave
    // the new state alone.
    m_chipRenderTask.request_stop();
    m_chipRenderTask = std::stop_source();
    if (m_chipRenderFailure || m_chipRendering != url) {
        m_chipRenderFailure.reset();
        m_chipRendering = url;
        Q_EMIT chipRenderChanged();
    }
    // Copies of a stop source share one state, so this one sees a stop requested through the
    // member even after the member is replaced.
    const std::stop_source task = m_chipRenderTask;
    const auto isCurrent = [this, url, task] {
        const std::optional<FileNode> &selected = m_session.selectedNode();
        // The tune must still be selected as well as rendering, or the result would open an editor
        // for something the user has left.
        return !task.stop_requested() && m_chipRendering == url && selected && selected->url == url;
    };
    auto proceed = [self = QPointer(this), url, request, backupSet = std::move(backupSet),
                    open = std::move(open), task, isCurrent](bool mayShow) {
        // The editor question may be answered after this object is gone. This test must come
        // before isCurrent, which uses a plain this pointer.
        if (!self)
            return;
        // A refusal is no failure: the rendering mark is cleared if it is still this tune's, and
        // no message is stored.
        if (!mayShow) {
            if (self->m_chipRendering == url) {
                self->m_chipRendering.reset();
                Q_EMIT self->chipRenderChanged();
            }
            return;
        }
        // While the question was open, the user may have selected another tune or started another
        // render.
        if (!isCurrent())
            return;
        self->m_workers.run(
            task,
            [chip = self->m_session.chipServices(), generated = self->m_session.generatedStore(),
             request, url, backupSet](std::stop_token) {
                return renderChip(chip, generated, request, url, backupSet);
            },
            [self, open, isCurrent](const ChipRenderResult &result) {
                // A result nobody waits for stays in the generated-audio folder.
                if (!isCurrent())
                    return;
                // Cleared and signalled before the callback runs, so whatever it opens finds no
                // render in progress.
                self->m_chipRendering.reset();
                Q_EMIT self->chipRenderChanged();
                if (open)
                    open(result.url, result.context);
            },
            [self, url, task](std::exception_ptr error) {
                if (task.stop_requested() || self->m_chipRendering != url)
                    return;
                self->m_chipRendering.reset();
                // Stored with the URL, so the message can be matched to the tune that failed.
                self->m_chipRenderFailure = std::pair(url, describeException(error));
                Q_EMIT self->chipRenderChanged();
            });
    };
    // With no editor to ask, the render starts at once, as if the answer had been yes.
    if (m_askEditor)
        m_askEditor(chipRenderDestination(), std::move(proceed));
    else
        proceed(true);
}

BrowseChipPreviews::ChipRenderResult
BrowseChipPreviews::renderChip(const ChipServices &chip, const GeneratedAudioStore &generated,
                               const ChipRender &request, const QString &url,
                               const std::optional<BackupSet> &backupSet)
{
    const QFileInfo tune(url);
    RenderNaming naming;
    if (const auto *module = std::get_if<ChipRender::Module>(&request.value)) {
        // Offset 1 below shows channels counted from 0 as counted from 1. A render of song.mod
        // from 0 for 30 seconds with nothing muted is named "song 0.0-30.0s.wav".
        naming.rendered = chip.renderModule(
            url, ModuleRenderRequest{module->start, module->length, module->mutedChannels});
        naming.stem = tune.completeBaseName();
        naming.name = naming.stem + u' ';
        describeRange(naming, module->start, module->length, module->mutedChannels, 1);
    } else if (const auto *sid = std::get_if<ChipRender::SID>(&request.value)) {
        naming.rendered =
            chip.renderSID(url, SIDRenderRequest{sid->subtune, sid->start, sid->length,
                                                 sid->mutedVoices, sid->model});
        naming.kind = GeneratorInfo::Kind::sidRender;
        naming.stem = tune.completeBaseName();
        naming.name = naming.stem + u' ' + QString::number(sid->subtune) + u' ';
        naming.detail = QStringLiteral("SUBTUNE %1 · ").arg(sid->subtune);
        // Offset 0 writes the SID voice numbers as they are, unlike the channels and voices of the
        // other two kinds. Subtune 2 of tune.sid, from 0 for 60 seconds, is named "tune 2
        // 0.0-60.0s.wav".
        describeRange(naming, sid->start, sid->length, sid->mutedVoices, 0);
        // Any other model adds nothing to the detail.
        if (sid->model == SIDTune::Model::mos6581)
            naming.detail += QStringLiteral(" · 6581");
        else if (sid->model == SIDTune::Model::mos8580)
            naming.detail += QStringLiteral(" · 8580");
    } else {
        // The last kind left; std::get throws if the request holds something else.
        const auto &tfmx = std::get<ChipRender::TFMX>(request.value);
        naming.rendered = chip.renderTFMX(
            url, TFMXRenderRequest{tfmx.song, tfmx.start, tfmx.length, tfmx.mutedVoices});
        naming.kind = GeneratorInfo::Kind::tfmxRender;
        // The whole file name is kept with its dots as spaces, because the part after a dot may be
        // the title: "mdat.title" becomes "mdat title", where a base name would leave just "mdat".
        naming.stem = sanitizedFileName(tune.fileName().replace(u'.', u' '));
        naming.name = naming.stem + u' ' + QString::number(tfmx.song) + u' ';
        naming.detail = QStringLiteral("SONG %1 · ").arg(tfmx.song);
        describeRange(naming, tfmx.start, tfmx.length, tfmx.mutedVoices, 1);
    }
    naming.name += QStringLiteral(".wav");

    const QString adopted = generated.adopt(naming.rendered, naming.name);
    if (!backupSet)
        return {adopted, std::nullopt};
    // The name is read back from the adopted path and not assumed to be the one asked for, so the
    // placeholder and target paths match the real file.
    const QString adoptedName = QFileInfo(adopted).fileName();
    return {
        adopted,
        MacStagingContext{
            *backupSet, macPlaceholderPath(GeneratedAudioStore::folderID(), adoptedName),
            MacAddService::targetPath(QStringLiteral("/Samples/") + sanitizedFileName(naming.stem),
                                      adoptedName),
            GeneratorInfo{naming.kind, QDir::cleanPath(tune.absoluteFilePath()), naming.detail}}};
}

void BrowseChipPreviews::generatedStagingContext(const QString &url,
                                                 const std::optional<BackupSet> &backupSet,
                                                 StagingDone done)
{
    std::optional<GeneratedCopy> copy;
    const QHash<QString, QList<FileNode>> &openedRows = m_session.openedRows();
    const QHash<QString, QString> &openedArchives = m_session.openedArchives();
    // The module is found by looking for the row among the opened ones, whose key is the module's
    // path. If none holds it, the archive search below still gets its turn.
    if (ChipTuneService::isExtractedModuleSample(url)) {
        for (auto it = openedRows.cbegin(); it != openedRows.cend() && !copy; ++it) {
            const bool holds = std::any_of(it->cbegin(), it->cend(),
                                           [&](const FileNode &row) { return row.url == url; });
            if (!holds)
                continue;
            const QFileInfo module(it.key());
            const QFileInfo sample(url);
            // Sample 03.wav of song.mod is copied as "song 03.wav" with the detail "SAMPLE 03".
            copy = GeneratedCopy{module.completeBaseName() + u' ' + sample.fileName(),
                                 module.completeBaseName(),
                                 {GeneratorInfo::Kind::moduleSample, standardized(it.key()),
                                  QStringLiteral("SAMPLE ") + sample.completeBaseName().toUpper()}};
        }
    }
    if (!copy && ArchiveService::isExtractedArchivePath(url)) {
        const QString path = standardized(url);
        for (auto it = openedArchives.cbegin(); it != openedArchives.cend(); ++it) {
            const QString folder = standardized(it.value());
            // The slash stops a folder from matching a sibling whose name merely begins the same
            // way.
            if (!path.startsWith(folder + u'/'))
                continue;
            const QString inside = path.mid(folder.size() + 1);
            const QString stem = QFileInfo(it.key()).completeBaseName();
            // The path inside becomes part of a flat file name, so its slashes turn into dashes:
            // drums/kick.wav in kit.zip is copied as "kit drums-kick.wav". The detail keeps the
            // slashes, as "DRUMS/KICK.WAV". The replacement works on a copy because it edits in
            // place.
            copy = GeneratedCopy{
                stem + u' ' + QString(inside).replace(u'/', u'-'),
                stem,
                {GeneratorInfo::Kind::archiveFile, standardized(it.key()), inside.toUpper()}};
            break;
        }
    }
    // A file that came from neither is passed on unchanged, and done runs before this method
    // returns; on the other path it runs later, once the worker has finished.
    if (!copy) {
        done(url, std::nullopt);
        return;
    }
    struct Staged {
        QString url;
        std::optional<MacStagingContext> context;
    };
    m_workers.run(
        [url, backupSet, copy = *copy, generated = m_session.generatedStore()](std::stop_token) {
            // Starts as the original file with no context, so the early return after a failed copy
            // already holds the right answer.
            Staged staged{url, std::nullopt};
            try {
                staged.url = generated.importCopy(url, copy.name);
            } catch (const std::exception &failure) {
                // The editor then opens the file where it is, for a copy of its own.
                qCWarning(lcStaging)
                    << "could not copy" << url << "into the generated audio:" << failure.what();
                return staged;
            }
            // The copy is made with or without a backup set; only the staging context depends on
            // one.
            if (backupSet) {
                const QString name = QFileInfo(staged.url).fileName();
                staged.context = MacStagingContext{
                    *backupSet, macPlaceholderPath(GeneratedAudioStore::folderID(), name),
                    MacAddService::targetPath(
                        QStringLiteral("/Samples/") + sanitizedFileName(copy.stem), name),
                    copy.generator};
            }
            return staged;
        },
        [done](const Staged &staged) { done(staged.url, staged.context); });
}

} // namespace quillo
