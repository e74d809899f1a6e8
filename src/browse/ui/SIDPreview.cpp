/*
 * Turns a C64 SID tune into the texts and chip facts of its preview. startLoad() asks the reader
 * for the tune and stores it in m_tune, and showFacts() writes the title, author, fact rows and
 * chip controls from m_tune and the file name. An empty m_tune is the state before a tune is
 * there, with pending marks in the rows.
 */
#include "browse/ui/SIDPreview.h"

#include "design/Theme.h"
#include "design/components/LineText.h"

#include <QVBoxLayout>

namespace quillo {

SIDPreview::SIDPreview(FileNode node, BrowseChipPreviews &chip, std::optional<BackupSet> backupSet,
                       BrowseChipPreviews::OpenInEditor openInEditor, ChipPreviewReaders readers,
                       QWidget *parent)
    : ChipPreview(QStringLiteral("SID Tune"),
                  {QStringLiteral("Released"), QStringLiteral("Tunes"), QStringLiteral("Chip"),
                   QStringLiteral("Format")},
                  std::move(node), chip, std::move(backupSet), std::move(openInEditor),
                  std::move(readers), parent),
      m_author(new LineText(
          {}, {[] { return Theme::current().m8Typography().monoFont(11, QFont::Normal); },
               [] { return Theme::current().m8Palette().ink1; }, Qt::ElideRight}))
{
    titleColumn()->addWidget(m_author);
    // The author line must exist by now, as showFacts() writes to it. m_tune is still empty, so
    // the rows start as pending.
    showFacts();
}

QString SIDPreview::chipText(const SIDTune &tune)
{
    // This stays for a tune that names neither model, so two such chips read "2 × ANY".
    QString model = QStringLiteral("ANY");
    if (tune.model == SIDTune::Model::mos6581)
        model = QStringLiteral("6581");
    else if (tune.model == SIDTune::Model::mos8580)
        model = QStringLiteral("8580");
    return tune.chips >= 2 ? QString::number(tune.chips) + QStringLiteral(" × ") + model : model;
}

QString SIDPreview::formatText(const SIDTune &tune)
{
    return (tune.isRSID ? QStringLiteral("RSID") : QStringLiteral("PSID")) + QStringLiteral(" v") +
           QString::number(tune.version);
}

QString SIDPreview::displayTitle(const std::optional<SIDTune> &tune, const QString &fileName)
{
    return tune && !tune->name.isEmpty() ? tune->name : fileName;
}

ChipTuneFacts SIDPreview::chipFacts(const SIDTune &tune)
{
    // A tune for two chips gets 2 * 3 = 6 channels. The SID header holds no playing times, so the
    // length is unknown for whatever song is asked.
    return {.kind = ChipKind::sid,
            .channels = tune.chips * 3,
            .songs = tune.songs,
            .startSong = tune.startSong,
            .songLength = [](int) -> std::optional<double> { return std::nullopt; }};
}

void SIDPreview::startLoad()
{
    // The callback only stores the tune; the labels change when showFacts() runs.
    read(readers().loadSIDTune, [this](SIDTune tune) { m_tune = std::move(tune); });
}

void SIDPreview::showFacts()
{
    setTitle(displayTitle(m_tune, node().name));
    m_author->setText(m_tune ? m_tune->author : QString());
    m_author->setVisible(m_tune && !m_tune->author.isEmpty());
    // A tune without a release text gets a dash, so it can be told from one that is still pending.
    // The labels here and below must match those the constructor gives to ChipPreview.
    setFactValue(QStringLiteral("Released"), !m_tune                      ? kPending
                                             : m_tune->released.isEmpty() ? QStringLiteral("—")
                                                                          : m_tune->released);
    setFactValue(QStringLiteral("Tunes"), m_tune ? QString::number(m_tune->songs) +
                                                       QStringLiteral(" · starts at ") +
                                                       QString::number(m_tune->startSong)
                                                 : kPending);
    setFactValue(QStringLiteral("Chip"), m_tune ? chipText(*m_tune) : kPending);
    setFactValue(QStringLiteral("Format"), m_tune ? formatText(*m_tune) : kPending);
    // Without a tune the controls get an empty optional, which takes the place of facts from an
    // earlier call.
    controls()->setFacts(m_tune ? std::optional(chipFacts(*m_tune)) : std::nullopt);
}

} // namespace quillo
