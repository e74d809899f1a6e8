/*
 * Fills the lower part of a sample's preview: the list of facts from its metadata, and the buttons
 * for copying the file or backing up the songs that use it. Both widgets hold no results of their
 * own. Their refresh() methods read the model again after its signals, and the actions also ask
 * the browser which songs use the sample. A backup started by a click comes back through
 * songBackupChanged, which then shows the folder or the error.
 */
#include "browse/ui/SamplePreviewFacts.h"

#include "browse/BackupBrowserViewModel.h"
#include "browse/BrowseSessionViewModel.h"
#include "browse/SamplePreviewViewModel.h"
#include "browse/ui/SaveACopyRow.h"
#include "core/DateText.h"
#include "core/FileSizeText.h"
#include "design/Theme.h"
#include "design/components/LineText.h"
#include "design/components/M8AccentButton.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8StatRow.h"
#include "design/components/WrappedText.h"

#include <QFileInfo>
#include <QVBoxLayout>

namespace quillo {

namespace {

constexpr int kFactSpacing = 6;
constexpr int kActionSpacing = 8;
// The backup folder's name before the type scale.
constexpr double kFolderNameBase = 9;

} // namespace

// Styles take this function itself, not its result, so the font can be asked for again when the
// theme changes.
QFont previewSmallFont()
{
    return Theme::current().m8Typography().font(M8Theme::TextRole::small, QFont::Normal);
}

// The order here is the order on screen. Bit depth and modified date are left out when unknown
// rather than shown empty, so there are between five and seven rows.
std::vector<SamplePreviewFacts::Fact> SamplePreviewFacts::facts(const SampleMetadata &metadata)
{
    std::vector<Fact> rows;
    rows.push_back({QStringLiteral("FORMAT"), metadata.formatName});
    rows.push_back({QStringLiteral("SAMPLE RATE"), SampleMetadata::rateText(metadata.sampleRate)});
    if (metadata.bitDepth)
        rows.push_back(
            {QStringLiteral("BIT DEPTH"), SampleMetadata::depthText(*metadata.bitDepth)});
    rows.push_back(
        {QStringLiteral("CHANNELS"), SampleMetadata::channelsText(metadata.channelCount)});
    rows.push_back(
        {QStringLiteral("DURATION"), SampleMetadata::formatDuration(3, metadata.durationSeconds)});
    rows.push_back({QStringLiteral("SIZE"), fileSizeText(metadata.fileSize)});
    if (metadata.modifiedDate)
        rows.push_back({QStringLiteral("MODIFIED"), abbreviatedDateText(*metadata.modifiedDate)});
    return rows;
}

SamplePreviewFacts::SamplePreviewFacts(SamplePreviewViewModel &model, QWidget *parent)
    : QWidget(parent), m_model(model), m_column(new QVBoxLayout(this)),
      m_loading(new LineText(QStringLiteral("loading metadata…"),
                             {previewSmallFont, [] { return Theme::current().m8Palette().ink3; }}))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(kFactSpacing);
    // The loading line goes in first and stays last, since refresh() inserts the rows in front of
    // it.
    m_column->addWidget(m_loading);
    connect(&model, &SamplePreviewViewModel::metadataChanged, this, &SamplePreviewFacts::refresh);
    connect(&model, &SamplePreviewViewModel::loadingChanged, this, &SamplePreviewFacts::refresh);
    refresh();
}

// Matches the row widgets to the facts by position: surplus rows go from the end, missing ones are
// added there, and then all get their label and value. Without metadata the list is empty and all
// rows go.
void SamplePreviewFacts::refresh()
{
    const std::optional<SampleMetadata> &metadata = m_model.metadata();
    const std::vector<Fact> shown = metadata ? facts(*metadata) : std::vector<Fact>{};
    // Rows are kept while their labels stay; a new file's facts only change values.
    while (m_rows.size() > shown.size()) {
        delete m_rows.back();
        m_rows.pop_back();
    }
    for (std::size_t i = 0; i < shown.size(); ++i) {
        // True only past the existing rows: going from five facts to seven creates widgets at 5
        // and 6.
        if (i == m_rows.size()) {
            m_rows.push_back(new M8StatRow());
            m_column->insertWidget(int(i), m_rows.back());
        }
        // The label is set again as well, because a position can change its meaning: without a bit
        // depth the third row holds CHANNELS instead.
        m_rows[i]->setLabel(shown[i].label);
        m_rows[i]->setValue(shown[i].value);
    }
    // When loading ends without metadata this line goes too, leaving the widget empty.
    m_loading->setVisible(!metadata && m_model.isLoadingMetadata());
}

// The copy row is built from m_node because the parameter has already been moved from. The model
// is kept by reference and must outlive this widget.
SamplePreviewActions::SamplePreviewActions(FileNode node, BrowseSessionViewModel &session,
                                           BackupBrowserViewModel *browser,
                                           SamplePreviewViewModel &model,
                                           std::function<void()> onAddToCard, QWidget *parent)
    : QWidget(parent), m_node(std::move(node)), m_browser(browser), m_model(model),
      m_saveACopy(new SaveACopyRow(m_node, session.saveACopy())),
      m_backup(new M8GhostButton(QStringLiteral("Backup Affected Songs"))),
      m_reveal(new M8AccentButton(QStringLiteral("Reveal song backup"))),
      m_folder(new LineText(
          {},
          {[] { return Theme::current().m8Typography().monoFont(kFolderNameBase, QFont::Normal); },
           [] { return Theme::current().m8Palette().ink3; }, Qt::ElideMiddle})),
      m_error(
          new WrappedText({}, {previewSmallFont, [] { return Theme::current().m8Palette().err; }}))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kActionSpacing);
    if (onAddToCard) {
        m_addToCard = new M8GhostButton(QStringLiteral("Add to Card…"));
        m_addToCard->setToolTip(
            QStringLiteral("Add this file to the card as a new file, as it is"));
        connect(m_addToCard, &M8GhostButton::clicked, this, std::move(onAddToCard));
        column->addWidget(m_addToCard);
    }
    column->addWidget(m_saveACopy);
    column->addWidget(m_backup);
    column->addWidget(m_reveal);
    column->addWidget(m_folder);
    column->addWidget(m_error);
    // The casts give the two button classes one common type for the list. The add button is null
    // when no callback was given, hence the check.
    for (QWidget *button : {static_cast<QWidget *>(m_addToCard), static_cast<QWidget *>(m_backup),
                            static_cast<QWidget *>(m_reveal)})
        if (button)
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    // The songs are asked for again at the click: the index may have changed since.
    connect(m_backup, &M8GhostButton::clicked, this,
            [this] { m_model.copySongsUsingSample(songs()); });
    connect(m_reveal, &M8AccentButton::clicked, this, [this] { m_model.revealLastSongBackup(); });
    connect(&model, &SamplePreviewViewModel::songBackupChanged, this,
            &SamplePreviewActions::refresh);
    // The index decides whether the backup button is shown, so its changes must lead to refresh().
    // Without a browser there is nothing to follow and songs() stays empty.
    if (browser)
        connect(browser, &BackupBrowserViewModel::sampleIndexChanged, this,
                &SamplePreviewActions::refresh);
    refresh();
}

QStringList SamplePreviewActions::songs() const
{
    return m_browser ? m_browser->songsReferencing(m_node.url) : QStringList{};
}

// Everything about song backups depends on the sample being used. If the index no longer lists a
// song, the folder and error of an earlier backup are hidden as well, even if the model still has
// them.
void SamplePreviewActions::refresh()
{
    const bool used = !songs().isEmpty();
    const std::optional<QString> &folder = m_model.lastSongBackupDir();
    const std::optional<QString> &error = m_model.songBackupError();
    m_backup->setVisible(used);
    m_reveal->setVisible(used && folder);
    m_folder->setVisible(used && folder);
    // Only the last part of the path is shown: "/Music/Songs 1" reads "Songs 1".
    m_folder->setText(folder ? QFileInfo(*folder).fileName() : QString());
    m_error->setVisible(used && error);
    m_error->setText(error.value_or(QString()));
}

} // namespace quillo
