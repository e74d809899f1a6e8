/*
 * Shows the facts of one TFMX tune and hands them to the chip controls. Loading runs as two
 * separate reads, one for the companion sample file and one for the tune's info, and showFacts()
 * fills in whatever has arrived while the rest stays pending. The static helpers turn the info
 * into a title, control facts and a length without touching the preview's state.
 */
#include "browse/ui/TFMXPreview.h"

#include "browse/ui/ModulePreview.h"

#include <QFileInfo>

#include <algorithm>

namespace quillo {

TFMXPreview::TFMXPreview(FileNode node, BrowseChipPreviews &chip,
                         std::optional<BackupSet> backupSet,
                         BrowseChipPreviews::OpenInEditor openInEditor, ChipPreviewReaders readers,
                         QWidget *parent)
    : ChipPreview(QStringLiteral("TFMX Tune"),
                  {QStringLiteral("Format"), QStringLiteral("Songs"), QStringLiteral("Voices"),
                   QStringLiteral("Length"), QStringLiteral("Samples")},
                  std::move(node), chip, std::move(backupSet), std::move(openInEditor),
                  std::move(readers), parent)
{
    // The base constructor cannot reach this class's override, so the first fill is made here,
    // with the facts still pending.
    showFacts();
}

QString TFMXPreview::displayTitle(const std::optional<TFMXInfo> &info, const QString &fileName)
{
    return info && !info->name.isEmpty() ? info->name : fileName;
}

ChipTuneFacts TFMXPreview::chipFacts(const TFMXInfo &info)
{
    // The length function holds its own copy of the durations, so it stays valid after `info` is
    // gone.
    return {.kind = ChipKind::tfmx,
            .channels = static_cast<int>(std::max<qint64>(info.voices, 1)),
            .songs = static_cast<int>(info.songs),
            .startSong = 1,
            .songLength = [durations = info.durations](int song) -> std::optional<double> {
                // Durations are in milliseconds and songs count from 1: song 2 with entries 60000
                // and 90500 gives 90.5. The lower bound is tested before the cast, since song 0
                // would otherwise index far out of range.
                const double seconds = song >= 1 && std::size_t(song) <= durations.size()
                                           ? double(durations[std::size_t(song) - 1]) / 1000
                                           : 0;
                // A missing or zero duration gives 0.5, so the result always holds a value.
                return std::max(seconds, 0.5);
            }};
}

double TFMXPreview::firstSongSeconds(const TFMXInfo &info)
{
    // No half-second floor here: an entry of 200 gives 0.2, while the controls get 0.5.
    return info.durations.empty() ? 0 : double(info.durations.front()) / 1000;
}

void TFMXPreview::clearFacts()
{
    m_info.reset();
    m_samplesName.reset();
    // This flag tells "not looked yet" from "looked and found none", as the name is empty in both
    // cases.
    m_samplesKnown = false;
}

void TFMXPreview::startLoad()
{
    // The read takes a copy of the finder instead of this preview, and passes on the file name
    // without its folder.
    read(
        [find = readers().tfmxSamplesFile](const QString &songPath) -> std::optional<QString> {
            const std::optional<QString> samples = find(songPath);
            return samples ? std::optional(QFileInfo(*samples).fileName()) : std::nullopt;
        },
        [this](std::optional<QString> name) {
            m_samplesName = std::move(name);
            m_samplesKnown = true;
        });
    read(readers().tfmxInfo, [this](TFMXInfo info) { m_info = std::move(info); });
}

void TFMXPreview::showFacts()
{
    setTitle(displayTitle(m_info, node().name));
    setFactValue(QStringLiteral("Format"), m_info ? m_info->formatName.toUpper() : kPending);
    setFactValue(QStringLiteral("Songs"), m_info ? QString::number(m_info->songs) : kPending);
    setFactValue(QStringLiteral("Voices"), m_info ? QString::number(m_info->voices) : kPending);
    setFactValue(QStringLiteral("Length"),
                 m_info ? ModulePreview::lengthText(firstSongSeconds(*m_info)) : kPending);
    setFactValue(QStringLiteral("Samples"),
                 m_samplesKnown ? m_samplesName.value_or(QStringLiteral("IN THE FILE")) : kPending);
    // The controls get no facts until the info is there, even if the sample file is known already.
    controls()->setFacts(m_info ? std::optional(chipFacts(*m_info)) : std::nullopt);
}

} // namespace quillo
