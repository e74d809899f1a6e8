#include "backup/ui/NextBackupBox.h"

#include "backup/BackupViewModel.h"
#include "backup/ui/BackupCardPanel.h"
#include "backup/ui/BackupCardWidgets.h"
#include "core/AppSettings.h"
#include "design/components/M8GhostButton.h"

#include <QBoxLayout>
#include <QDateTime>
#include <QDir>

namespace quillo {

using namespace BackupCardWidgets;
namespace Texts = BackupCardTexts;

NextBackupBox::NextBackupBox(BackupCardPanel &panel) : QWidget(&panel), m_panel(panel)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *box = new Box(6, Box::Fill::bgLCD, Box::Border::border0);
    m_figureBox = new QVBoxLayout(box);
    m_figureBox->setContentsMargins(12, 12, 12, 12);
    m_figureBox->setSpacing(4);
    column->addWidget(box);
    m_status = new QVBoxLayout;
    m_status->setContentsMargins(0, 8, 0, 8);
    m_status->setSpacing(6);
    column->addLayout(m_status);

    BackupViewModel &vm = panel.vm();
    for (auto signal : {&BackupCardContent::cardContentSummaryChanged,
                        &BackupCardContent::cardContentScanProgressChanged,
                        &BackupCardContent::cardFreshnessChanged})
        connect(&vm.content(), signal, this, &NextBackupBox::refresh);
    connect(&vm, &BackupViewModel::cardBackupInfoChanged, this, &NextBackupBox::refresh);
    connect(&vm.settings(), &AppSettings::settingChanged, this, &NextBackupBox::refresh);
    connect(&panel, &BackupCardPanel::recentVersionsChanged, this, &NextBackupBox::refresh);
    refresh();
}

void NextBackupBox::refresh()
{
    const BackupViewModel &vm = m_panel.vm();
    const AppSettings &settings = vm.settings();
    const QString id = m_panel.cardID();
    const auto entry = [&id](const auto &hash) {
        return hash.contains(id) ? std::optional(hash.value(id)) : std::nullopt;
    };
    const auto info = entry(vm.cardBackupInfo());
    const auto freshness = entry(vm.content().cardFreshness());

    m_figures = Texts::nextBackupTexts(entry(vm.content().cardContentSummary()),
                                       entry(vm.content().cardContentScanProgress()), info);
    clearLayout(m_figureBox);
    m_figureBox->addWidget(monoLine(m_figures.first, 26, ink0(), QFont::Black));
    m_figureBox->addWidget(monoLine(m_figures.second, 9, ink(Texts::Colour::ink2)));
    showAdded(m_figureBox);

    m_rows = {
        {QStringLiteral("Status"), BackupCardContent::freshnessText(freshness)},
        {QStringLiteral("Since last"),
         Texts::sinceLastText(m_panel.recentVersions(), QDateTime::currentDateTime())},
        {QStringLiteral("Estimate (full)"), Texts::fullEstimateText(info)},
        {QStringLiteral("Destination"),
         Texts::destinationText(settings.backupBaseURL(), m_panel.card().setFolderName(),
                                QDir::homePath())},
        {QStringLiteral("Keep"), Texts::keepText(settings.rotateBackups(), settings.keepCount())},
    };
    clearLayout(m_status);
    m_showChanges = nullptr;
    for (const auto &[label, value] : std::as_const(m_rows)) {
        auto *row = new QHBoxLayout;
        row->addWidget(monoLine(label.toUpper(), 10, ink(Texts::Colour::ink2), QFont::Bold,
                                Qt::ElideNone, 1.2));
        row->addStretch(1);
        const Texts::Colour colour =
            label == QLatin1String("Status") ? Texts::statusColour(freshness) : Texts::Colour::ink1;
        // At the trailing edge, cut in the middle only when the row runs short.
        auto *text = monoLine(value, 11, ink(colour), QFont::Normal, Qt::ElideMiddle);
        row->addWidget(text);
        if (label == QLatin1String("Status"))
            text->setToolTip(QStringLiteral(
                "Compared by file size and date. The backup itself still verifies file contents."));
        m_status->addLayout(row);
        if (label == QLatin1String("Status") && freshness &&
            freshness->kind == BackupFreshness::Kind::changes) {
            m_showChanges = new M8GhostButton(QStringLiteral("Show changes"),
                                              QStringLiteral("list.bullet"), M8ButtonSize::sm);
            m_showChanges->setToolTip(QStringLiteral("Which files differ from the last backup"));
            connect(m_showChanges, &M8GhostButton::clicked, &m_panel,
                    [this] { Q_EMIT m_panel.showChangesRequested(m_panel.cardID()); });
            auto *buttonRow = new QHBoxLayout;
            buttonRow->addWidget(m_showChanges);
            buttonRow->addStretch(1);
            m_status->addLayout(buttonRow);
        }
    }
    showAdded(m_status);
}

} // namespace quillo
