/*
 * Plays chip tunes as live streams and renders stretches of them to WAV files. A preview opens its
 * transport on a worker, then hands it to the player on return; setting changes go straight into a
 * stream already playing. Previews and renders each own a stop source, replaced on every start,
 * and results check it so that an overtaken request leaves the newer one's state alone. A render
 * may first ask the editor for leave, and its callbacks also check that the tune is still the
 * selected one.
 */
#include "audio/ChipStreamPlayer.h"
#include "browse/BrowseSessionViewModel.h"
#include "browse/MacAddService.h"
#include "core/ErrorText.h"
#include "edits/EditNames.h"
#include "samples/GeneratedAudioStore.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <chrono>

namespace quillo {

namespace {

// Each new request cancels the waiting one, so range changes less than 80 ms apart end in a single
// seek to the last position.
constexpr std::chrono::milliseconds kChipSeekDelay{80};

// Seconds as render names and details write them, with a "." whatever the locale.
QString tenths(double seconds)
{
    // QString::number ignores the locale, which keeps file names alike on every system. 3.46
    // becomes "3.5" and 2 becomes "2.0".
    return QString::number(seconds, 'f', 1);
}

QString joined(const std::vector<int> &numbers, int offset, QChar separator)
{
    // The offset turns stored indexes into shown numbers: {0, 2} with offset 1 and '-' gives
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
    GeneratorInfo::Kind kind = GeneratorInfo::Kind::moduleRender;
};

// The name and detail parts shared by every kind: "<start>-<end>s" with the muted voices
// (numbered from 1) after " mute ", and "<start>–<end> S" with them after " · MUTED ".
void describeRange(RenderNaming &naming, double start, double length, const std::vector<int> &muted,
                   int offset)
{
    // For start 1.5, length 2 and muted {0, 2} with offset 1, the name gains "1.5-3.5s mute 1-3"
    // and the detail "1.5–3.5 S · MUTED 1,3". Both are appended, so the caller puts the stem and
    // any song number in first.
    const double end = start + length;
    naming.name += tenths(start) + u'-' + tenths(end) + u's';
    naming.detail += tenths(start) + QStringLiteral("–") + tenths(end) + QStringLiteral(" S");
    if (muted.empty())
        return;
    naming.name += QStringLiteral(" mute ") + joined(muted, offset, u'-');
    naming.detail += QStringLiteral(" · MUTED ") + joined(muted, offset, u',');
}

} // namespace

ChipSettings BrowseSessionViewModel::chipSettings(const QString &url) const
{
    return m_chipSettings->settings(url);
}

void BrowseSessionViewModel::updateChipSettings(const ChipSettings &settings, const FileNode &node)
{
    // Taken before the store is overwritten, since every comparison below needs the former values
    // to send the stream just what changed.
    const ChipSettings old = chipSettings(node.url);
    if (settings == old)
        return;
    m_chipSettings->setSettings(node.url, settings);
    // The settings are stored by now; without a playing stream of this very tune there is nothing
    // to update, and the next preview reads them when it opens.
    if (!m_audition->player().hasChipStream() || !m_audition->player().isPlaying() ||
        m_audition->player().currentURL() != node.url)
        return;
    if (settings.song && settings.song != old.song)
        m_audition->player().stream()->selectSong(*settings.song);
    if (settings.model != old.model)
        m_audition->player().stream()->selectModel(settings.model);
    if (settings.muted != old.muted)
        m_audition->player().send(ChipStreamCommand::mute(settings.mutedList()));
    const double start = settings.start;
    const double end = settings.streamEnd();
    // The effective ends are compared, so a change elsewhere in the settings neither resets the
    // range nor moves the playback position.
    if (start == old.start && end == old.streamEnd())
        return;
    m_audition->player().setStreamRange(start, end);
    // The end is exclusive. With a range of 10 to 20, a position of 15 plays on, while 20 or 5
    // goes back to 10 after the delay.
    const double time = m_audition->player().playbackTime();
    if (time < start || time >= end)
        scheduleChipSeek(node.url, start);
}

void BrowseSessionViewModel::toggleChipPlayback(const FileNode &node)
{
    focusChipNode(node);
    // A preview still loading counts as running, so a second press cancels it instead of starting
    // another.
    if (m_audition->playingURL() == node.url || m_chipPreviewLoading == node.url) {
        m_chipPreviewTask.request_stop();
        // The id is zeroed as it is cancelled, so no finished or cancelled timer stays recorded as
        // pending.
        m_clock.cancel(std::exchange(m_chipPreviewDelay, 0));
        setChipPreviewLoading(std::nullopt);
        m_audition->player().stop();
        return;
    }
    m_audition->setAuditionOn(true);
    startChipPreview(node, 0, std::nullopt);
}

void BrowseSessionViewModel::seekChipPreview(const FileNode &node, double seconds)
{
    if (m_audition->player().hasChipStream() && m_audition->player().isPlaying() &&
        m_audition->player().currentURL() == node.url) {
        // A direct seek overrides the delayed one, which would otherwise pull playback back to the
        // range start moments later.
        m_clock.cancel(std::exchange(m_chipSeekTask, 0));
        m_audition->player().seek(seconds);
        return;
    }
    focusChipNode(node);
    m_audition->setAuditionOn(true);
    // No matching stream is playing, so one is opened and the position travels along to
    // playChipStream.
    startChipPreview(node, 0, seconds);
}

void BrowseSessionViewModel::startChipPreview(const FileNode &node, double delaySeconds,
                                              std::optional<double> position)
{
    // Whatever an earlier preview still has under way is called off first: its opening, its
    // delayed start and its pending seek.
    m_chipPreviewTask.request_stop();
    m_clock.cancel(std::exchange(m_chipPreviewDelay, 0));
    m_clock.cancel(std::exchange(m_chipSeekTask, 0));
    const QString url = node.url;
    // Listeners are told only when something visible changes; starting the same loading tune again
    // without an error emits nothing.
    if (m_chipPreviewError || m_chipPreviewLoading != url) {
        m_chipPreviewError.reset();
        m_chipPreviewLoading = url;
        Q_EMIT chipPreviewChanged();
    }
    // A stop source cannot be rearmed once stopped, so each preview gets a new one. The callbacks
    // hold its token and compare nothing else to know they were overtaken.
    m_chipPreviewTask = std::stop_source();
    const std::stop_token token = m_chipPreviewTask.get_token();

    auto open = [this, url, position, token] {
        if (token.stop_requested())
            return;
        // Read when the opening really begins, so changes made during the delay are included. The
        // same copy goes to the result callback as the record of what the transport was started
        // with.
        const ChipSettings opening = chipSettings(url);
        m_workers.run(
            [chip = m_chip, url, opening, token](std::stop_token) {
                auto transport = chipStreamTransport(chip, url, opening.song, opening.model);
                // A stop during the opening is dealt with here on the worker, where shutdown may
                // block; the null transport then tells the result callback to do nothing.
                if (token.stop_requested()) {
                    transport->shutdown();
                    transport.reset();
                }
                return transport;
            },
            [this, url, position, opening, token](std::shared_ptr<ChipStreamTransport> transport) {
                if (!transport)
                    return;
                // The stop can still come between the worker's return and this callback, so the
                // token is checked once more.
                if (token.stop_requested()) {
                    // Its shutdown may block.
                    m_workers.run([transport](std::stop_token) { transport->shutdown(); });
                    return;
                }
                // The user may have changed them while the helper started.
                const ChipSettings fresh = chipSettings(url);
                m_audition->player().playChipStream(url, std::move(transport),
                                                    fresh.initialStreamCommands(), position,
                                                    fresh.start, fresh.streamEnd());
                // The transport was opened with the older song and model, so a difference is
                // applied to the running stream. The mutes and range need no such step, as
                // playChipStream already got them from the fresh settings.
                if (ChipStreamPlayer *stream = m_audition->player().stream()) {
                    if (fresh.song && fresh.song != opening.song)
                        stream->selectSong(*fresh.song);
                    if (fresh.model != opening.model)
                        stream->selectModel(fresh.model);
                }
                setChipPreviewLoading(std::nullopt);
                m_audition->setAuditionURL(url);
            },
            [this, token](std::exception_ptr error) {
                // After a stop the loading state may belong to a newer preview, so this error must
                // not replace it.
                if (token.stop_requested())
                    return;
                m_chipPreviewLoading.reset();
                m_chipPreviewError = describeException(error);
                Q_EMIT chipPreviewChanged();
            });
    };
    if (delaySeconds <= 0) {
        open();
        return;
    }
    const auto delay =
        std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(delaySeconds));
    m_chipPreviewDelay = m_clock.callAfter(delay, this, [this, open] {
        // The timer has fired, so its id is forgotten before the opening starts.
        m_chipPreviewDelay = 0;
        open();
    });
}

void BrowseSessionViewModel::scheduleChipSeek(const QString &url, double position)
{
    m_clock.cancel(m_chipSeekTask);
    m_chipSeekTask = m_clock.callAfter(kChipSeekDelay, this, [this, url, position] {
        m_chipSeekTask = 0;
        // Within the delay the stream may have stopped or changed to another tune, and the seek
        // must not land there.
        if (m_audition->player().hasChipStream() && m_audition->player().isPlaying() &&
            m_audition->player().currentURL() == url)
            m_audition->player().seek(position);
    });
}

ChipRender BrowseSessionViewModel::chipRender(const QString &url, ChipKind kind,
                                              std::optional<double> duration, int startSong) const
{
    return chipSettings(url).renderRequest(kind, duration, startSong);
}

EditorIdentity BrowseSessionViewModel::chipRenderDestination() const
{
    // A fresh UUID makes the name unique. The identity only serves the question to the editor; the
    // rendered file gets its name in renderChip.
    const QString name = QStringLiteral("render-") +
                         QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                         QStringLiteral(".wav");
    return {QDir(m_generatedStore->directory()).filePath(name), name, std::nullopt, std::nullopt};
}

void BrowseSessionViewModel::renderChipTune(const QString &url, const ChipRender &request,
                                            std::optional<BackupSet> backupSet, OpenInEditor open)
{
    // One render counts at a time. The earlier one is asked to stop, and its callbacks see the
    // stop request and leave the state alone.
    m_chipRenderTask.request_stop();
    m_chipRenderTask = std::stop_source();
    if (m_chipRenderFailure || m_chipRendering != url) {
        m_chipRenderFailure.reset();
        m_chipRendering = url;
        Q_EMIT chipRenderChanged();
    }
    const std::stop_source task = m_chipRenderTask;
    // Besides the stop request, the tune must still be the selected node, so a render finished
    // after the user moved on does not open in the editor.
    const auto isCurrent = [this, url, task] {
        return !task.stop_requested() && m_chipRendering == url && m_selectedNode &&
               m_selectedNode->url == url;
    };
    auto proceed = [self = QPointer(this), url, request, backupSet = std::move(backupSet),
                    open = std::move(open), task, isCurrent](bool mayShow) {
        // The editor may answer after this object is gone. This test comes first because isCurrent
        // uses a plain this pointer.
        if (!self)
            return;
        if (!mayShow) {
            // A refusal ends the rendering state, but only if it is still this tune's.
            if (self->m_chipRendering == url) {
                self->m_chipRendering.reset();
                Q_EMIT self->chipRenderChanged();
            }
            return;
        }
        if (!isCurrent())
            return;
        // The store is copied and the rest captured by value, so the worker reads no member of the
        // view model.
        self->m_workers.run(
            task,
            [chip = self->m_chip, generated = *self->m_generatedStore, request, url, backupSet](
                std::stop_token) { return renderChip(chip, generated, request, url, backupSet); },
            [self, open, isCurrent](const ChipRenderResult &result) {
                // A result nobody waits for stays in the generated-audio folder.
                if (!isCurrent())
                    return;
                self->m_chipRendering.reset();
                Q_EMIT self->chipRenderChanged();
                if (open)
                    open(result.url, result.context);
            },
            [self, url, task](std::exception_ptr error) {
                // Unlike a result, a failure is kept even if another node is selected by now; it
                // is stored with its URL so it can be matched to its tune.
                if (task.stop_requested() || self->m_chipRendering != url)
                    return;
                self->m_chipRendering.reset();
                self->m_chipRenderFailure = std::pair(url, describeException(error));
                Q_EMIT self->chipRenderChanged();
            });
    };
    // Without an editor to ask, the render goes ahead at once.
    if (m_askEditor)
        m_askEditor(chipRenderDestination(), std::move(proceed));
    else
        proceed(true);
}

BrowseSessionViewModel::ChipRenderResult
BrowseSessionViewModel::renderChip(const ChipServices &chip, const GeneratedAudioStore &generated,
                                   const ChipRender &request, const QString &url,
                                   const std::optional<BackupSet> &backupSet)
{
    // Runs on a worker and works from its arguments alone. Each branch renders to a temporary file
    // and fills in the naming; the shared part below moves that file into the store and builds the
    // staging context.
    const QFileInfo tune(url);
    RenderNaming naming;
    if (const auto *module = std::get_if<ChipRender::Module>(&request.value)) {
        naming.rendered = chip.renderModule(
            url, ModuleRenderRequest{module->start, module->length, module->mutedChannels});
        naming.stem = tune.completeBaseName();
        naming.name = naming.stem + u' ';
        // Channels are stored from 0, so they are shown one higher. The kind stays at its default,
        // moduleRender.
        describeRange(naming, module->start, module->length, module->mutedChannels, 1);
    } else if (const auto *sid = std::get_if<ChipRender::SID>(&request.value)) {
        naming.rendered =
            chip.renderSID(url, SIDRenderRequest{sid->subtune, sid->start, sid->length,
                                                 sid->mutedVoices, sid->model});
        naming.kind = GeneratorInfo::Kind::sidRender;
        naming.stem = tune.completeBaseName();
        naming.name = naming.stem + u' ' + QString::number(sid->subtune) + u' ';
        naming.detail = QStringLiteral("SUBTUNE %1 · ").arg(sid->subtune);
        // Offset 0 writes the voice numbers as the request holds them. For subtune 2 from 0 to 30
        // seconds, the name becomes "<stem> 2 0.0-30.0s.wav".
        describeRange(naming, sid->start, sid->length, sid->mutedVoices, 0);
        if (sid->model == SIDTune::Model::mos6581)
            naming.detail += QStringLiteral(" · 6581");
        else if (sid->model == SIDTune::Model::mos8580)
            naming.detail += QStringLiteral(" · 8580");
    } else {
        // std::get throws on a mismatch, so a new kind of request needs its own branch above this
        // one.
        const auto &tfmx = std::get<ChipRender::TFMX>(request.value);
        naming.rendered = chip.renderTFMX(
            url, TFMXRenderRequest{tfmx.song, tfmx.start, tfmx.length, tfmx.mutedVoices});
        naming.kind = GeneratorInfo::Kind::tfmxRender;
        // The whole file name is kept, with dots as spaces: completeBaseName would cut
        // "mdat.title" to "mdat", while this gives "mdat title".
        naming.stem = sanitizedFileName(tune.fileName().replace(u'.', u' '));
        naming.name = naming.stem + u' ' + QString::number(tfmx.song) + u' ';
        naming.detail = QStringLiteral("SONG %1 · ").arg(tfmx.song);
        describeRange(naming, tfmx.start, tfmx.length, tfmx.mutedVoices, 1);
    }
    naming.name += QStringLiteral(".wav");

    const QString adopted = generated.adopt(naming.rendered, naming.name);
    // Without a backup set there is nothing to stage for, and the file alone is returned.
    if (!backupSet)
        return {adopted, std::nullopt};
    // Read back from the adopted path, so the context names the file as it is really stored.
    const QString adoptedName = QFileInfo(adopted).fileName();
    return {
        adopted,
        MacStagingContext{
            *backupSet, macPlaceholderPath(GeneratedAudioStore::folderID(), adoptedName),
            MacAddService::targetPath(QStringLiteral("/Samples/") + sanitizedFileName(naming.stem),
                                      adoptedName),
            GeneratorInfo{naming.kind, QDir::cleanPath(tune.absoluteFilePath()), naming.detail}}};
}

} // namespace quillo
