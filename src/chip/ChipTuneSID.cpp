/*
 * Turns a SID file into a rendered WAV or a live stream. Both ways start with loadSIDTune, whose
 * header supplies the limits that a request is fitted to. renderSID then has sidRenderCommand
 * build the command line and time cap without touching any file, and runs the helper;
 * sidStreamTransport passes its clamped song to makeStreamTransport.
 */
#include "chip/ChipTuneService.h"
#include "core/FileOps.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <system_error>

namespace quillo {

SIDTune ChipTuneService::loadSIDTune(const QString &path)
{
    const QFileInfo info(path);
    if (info.exists() && info.size() > SIDTune::kMaximumFileSize)
        throw SIDTune::Invalid();
    // canonicalFilePath gives an empty string for a file that does not exist, so such a path is
    // passed on as it came.
    const QString target = info.exists() ? info.canonicalFilePath() : path;
    const FileOps::SmallFile file =
        FileOps::readSmallRegularFile(target, SIDTune::kMaximumFileSize);
    // A file can grow after the size check above, so the read applies the limit again. This test
    // must precede the general one to report Invalid rather than a system error.
    if (file.error == std::errc::file_too_large)
        throw SIDTune::Invalid();
    if (!file)
        throw std::system_error(file.error, QFile::encodeName(path).toStdString());
    return SIDTune::fromFile(file.bytes);
}

SIDRenderCommand ChipTuneService::sidRenderCommand(const QString &path, const QString &output,
                                                   const SIDTune &tune,
                                                   const SIDRenderRequest &request)
{
    // std::max and std::min both hand back a NaN first argument, so without the explicit test NaN
    // would reach the command line and the timeout.
    const double length =
        std::isnan(request.length)
            ? kShortestSIDRender
            : std::min(std::max(request.length, kShortestSIDRender), kLongestRender);
    std::vector<int> voices;
    // Requests count voices from 1, the command line from 0, with three voices to a chip. With one
    // chip, 3, 1 and 4 become "0,2": 4 is out of range and the rest are sorted.
    for (const int voice : request.mutedVoices) {
        if (voice >= 1 && voice <= 3 * tune.chips)
            voices.push_back(voice - 1);
    }
    std::sort(voices.begin(), voices.end());
    QStringList muted;
    for (const int voice : voices)
        muted << QString::number(voice);
    const int song = std::min(std::max(request.song, 1), tune.songs);
    QString model = QStringLiteral("tune");
    if (request.model)
        model = *request.model == SIDTune::Model::mos6581 ? QStringLiteral("6581")
                                                          : QStringLiteral("8580");
    SIDRenderCommand command;
    command.arguments = {QStringLiteral("render"),
                         path,
                         output,
                         QString::asprintf("%.3f", std::max(request.start, 0.0)),
                         QString::asprintf("%.3f", length),
                         QStringLiteral("44100"),
                         muted.isEmpty() ? QStringLiteral("-") : muted.join(u','),
                         QStringLiteral("--song"),
                         QString::number(song),
                         QStringLiteral("--model"),
                         model};
    // Time before the start counts too: start 10 and length 30 allow 90 seconds.
    command.timeout = 2 * (request.start + length) + 10;
    return command;
}

QString ChipTuneService::renderSID(const QString &path, const SIDRenderRequest &request) const
{
    // Looking for the helper first means a missing one is reported before the tune is read.
    const QString helper = requireHelper(ChipTuneKind::sid);
    const SIDTune tune = loadSIDTune(path);
    const QString output = temporaryWAVPath();
    const SIDRenderCommand command = sidRenderCommand(path, output, tune, request);
    renderRemovingOnFailure(output, [&] {
        runHelper(helper, command.arguments, kRenderOutputCap, command.timeout, m_capClock);
    });
    if (!QFileInfo(output).isFile())
        throw Failure(QStringLiteral("THE TUNE DID NOT PLAY"));
    return output;
}

std::shared_ptr<ChipStreamTransport>
ChipTuneService::sidStreamTransport(const QString &path, std::optional<int> song) const
{
    const SIDTune tune = loadSIDTune(path);
    ChipPreviewSettings settings;
    settings.song = std::min(std::max(song.value_or(tune.startSong), 1), tune.songs);
    settings.model = ChipStreamCommand::Model::asTune;
    return makeStreamTransport(ChipTuneKind::sid, path, settings);
}

} // namespace quillo
