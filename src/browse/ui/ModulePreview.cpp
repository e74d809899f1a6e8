/*
 * Fills the chip preview base with a tracker module's title and facts. startLoad gives the base's
 * reader a callback that stores the result in m_info, and showFacts turns that one optional into
 * the title, the fact values and the facts of the chip controls, so they change together between
 * pending and loaded. The captions passed to the base at construction are the same strings
 * showFacts sets values under, so a renamed caption has to change in both places.
 */
#include "browse/ui/ModulePreview.h"

#include "design/components/M8GhostButton.h"

#include <cmath>

namespace quillo {

namespace {

// Foundation's whitespace set: tab and the Unicode space separators, not line breaks.
bool isBlank(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

} // namespace

ModulePreview::ModulePreview(FileNode node, BrowseChipPreviews &chip,
                             std::optional<BackupSet> backupSet,
                             BrowseChipPreviews::OpenInEditor openInEditor,
                             ChipPreviewReaders readers, QWidget *parent)
    : ChipPreview(QStringLiteral("Module"),
                  {QStringLiteral("Type"), QStringLiteral("Channels"), QStringLiteral("Length"),
                   QStringLiteral("Samples")},
                  std::move(node), chip, std::move(backupSet), std::move(openInEditor),
                  std::move(readers), parent),
      m_openSamples(new M8GhostButton(QStringLiteral("Open Samples"), {}, M8ButtonSize::sm))
{
    m_openSamples->setToolTip(
        QStringLiteral("The module's own instrument samples, like a folder (→)"));
    // The node and session are looked up at the click, not when connecting.
    connect(m_openSamples, &M8GhostButton::clicked, this,
            [this] { this->session().openItem(this->node()); });
    addAfterErrorLine(m_openSamples);
    // m_info is still empty here, so this gives the file name and pending values.
    showFacts();
}

QString ModulePreview::lengthText(double seconds)
{
    // Beyond ±2^63 a whole number of seconds no longer fits.
    constexpr double kLimit = 9.2e18;
    // Rounding comes before the split into minutes and seconds, so 59.6 becomes 60 and reads 1:00,
    // never 0:60.
    const qint64 s =
        std::isfinite(seconds) && std::fabs(seconds) < kLimit ? std::llround(seconds) : 0;
    return QString::asprintf("%lld:%02lld", static_cast<long long>(s / 60),
                             static_cast<long long>(s % 60));
}

QString ModulePreview::displayTitle(const std::optional<ModuleInfo> &info, const QString &fileName)
{
    if (!info)
        return fileName;
    const QString &title = info->title;
    qsizetype start = 0;
    qsizetype end = title.size();
    while (start < end && isBlank(title.at(start)))
        ++start;
    while (end > start && isBlank(title.at(end - 1)))
        --end;
    // "  Song " gives start 2 and end 6, hence "Song"; a title of blanks alone makes the two meet
    // and falls back to the file name.
    return start == end ? fileName : title.mid(start, end - start);
}

ChipTuneFacts ModulePreview::chipFacts(const ModuleInfo &info)
{
    // Copied out so that the lambda holds a number and no reference to `info`, which may be gone
    // when the length is asked for.
    const double duration = info.duration;
    return {.kind = ChipKind::module,
            .channels = static_cast<int>(info.channels),
            .songs = 1,
            .startSong = 1,
            .songLength = [duration](int) -> std::optional<double> {
                // NaN needs its own test: it compares false with everything, so std::max(duration,
                // 0.5) would return the NaN.
                return std::isnan(duration) ? 0.5 : std::max(duration, 0.5);
            }};
}

void ModulePreview::startLoad()
{
    read(readers().moduleInfo, [this](ModuleInfo info) { m_info = std::move(info); });
}

void ModulePreview::showFacts()
{
    setTitle(displayTitle(m_info, node().name));
    setFactValue(QStringLiteral("Type"), m_info ? m_info->type.toUpper() : kPending);
    setFactValue(QStringLiteral("Channels"), m_info ? QString::number(m_info->channels) : kPending);
    setFactValue(QStringLiteral("Length"), m_info ? lengthText(m_info->duration) : kPending);
    setFactValue(QStringLiteral("Samples"),
                 m_info ? QString::number(m_info->samples.size()) : kPending);
    controls()->setFacts(m_info ? std::optional(chipFacts(*m_info)) : std::nullopt);
}

} // namespace quillo
