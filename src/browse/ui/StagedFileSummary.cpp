/*
 * Reads the facts of one file on a worker and shows them as two lines of text. A new URL stops the
 * running read and starts another; its result or its failure ends in show(), which sets the stored
 * facts, both lines and the visibility together and then signals the change. The URL is kept apart
 * from the facts, so old facts can stay up while the next read runs.
 */
#include "browse/ui/StagedFileSummary.h"

#include "core/FileSizeText.h"
#include "design/Theme.h"
#include "design/components/LineText.h"
#include "samples/SampleAnalyzer.h"

#include <QBoxLayout>

namespace quillo {

StagedFileSummary::StagedFileSummary(QWidget *parent)
    : QWidget(parent),
      m_facts(new LineText(
          {}, {[] { return Theme::current().m8Typography().monoFont(10, QFont::Normal); },
               [] { return Theme::current().m8Palette().ink1; }})),
      m_size(new LineText(
          {}, {[] { return Theme::current().m8Typography().monoFont(9, QFont::Normal); },
               [] { return Theme::current().m8Palette().ink2; }}))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(m_facts);
    column->addWidget(m_size);
    show(std::nullopt);
}

StagedFileSummary::~StagedFileSummary()
{
    m_load.request_stop();
    m_workers.requestStop();
}

QString StagedFileSummary::factsLine(const SampleMetadata &metadata)
{
    const QString channels =
        metadata.channelCount == 1 ? QStringLiteral("MONO") : QStringLiteral("STEREO");
    return SampleMetadata::formatDuration(3, metadata.durationSeconds) +
           QString::asprintf("  \u00B7  %.1f kHz  \u00B7  ", metadata.sampleRate / 1000) + channels;
}

QString StagedFileSummary::sizeLine(const SampleMetadata &metadata)
{
    return fileSizeText(metadata.fileSize);
}

void StagedFileSummary::setUrl(const QString &url)
{
    // After a failed read the URL stays set, so giving the same one again starts no new read until
    // clear() resets it.
    if (m_url == url)
        return;
    m_url = url;
    // The running read is for another file now: its facts are not shown.
    m_load.request_stop();
    // A stop source stays stopped once asked, so the next read needs a new one or it would begin
    // already stopped.
    m_load = std::stop_source();
    m_loading = true;
    // The read captures only its own copy of the URL and not this widget, whose members belong to
    // the GUI thread.
    m_workers.run(
        m_load, [url](std::stop_token stop) { return SampleAnalyzer::loadMetadata(url, stop); },
        [this](const SampleMetadata &metadata) {
            m_loading = false;
            show(metadata);
        },
        [this](std::exception_ptr) {
            m_loading = false;
            show(std::nullopt);
        });
}

void StagedFileSummary::clear()
{
    m_load.request_stop();
    m_load = std::stop_source();
    m_loading = false;
    m_url.reset();
    // With nothing shown already, no second metadataChanged goes out.
    if (m_metadata)
        show(std::nullopt);
}

QString StagedFileSummary::factsText() const
{
    return m_metadata ? m_facts->text() : QString();
}

QString StagedFileSummary::sizeText() const
{
    return m_metadata ? m_size->text() : QString();
}

// The name hides QWidget::show() in this class, so visibility is changed through setHidden().
void StagedFileSummary::show(const std::optional<SampleMetadata> &metadata)
{
    m_metadata = metadata;
    m_facts->setText(metadata ? factsLine(*metadata) : QString());
    m_size->setText(metadata ? sizeLine(*metadata) : QString());
    // Nothing at all, not even room, before facts arrive.
    setHidden(!metadata);
    // Sent last, so a listener finds the new facts, texts and visibility in place.
    Q_EMIT metadataChanged();
}

} // namespace quillo
