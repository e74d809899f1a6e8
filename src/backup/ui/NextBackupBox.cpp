/*
 * Lays out the figures and five status rows once, then rewrites their texts in place when the
 * card's content, backup info, versions or the settings change. refresh() does the whole job: it
 * looks up the card's entries in the model, turns them into texts, builds the spoken name and
 * decides whether Show changes is visible. The status value gets its colour through a function
 * that reads m_statusColour, so a new tone needs a repaint but no new widget.
 */
#include "backup/ui/NextBackupBox.h"

#include "backup/BackupViewModel.h"
#include "backup/ui/BackupCardPanel.h"
#include "backup/ui/BackupCardWidgets.h"
#include "core/AppSettings.h"
#include "design/M8Accessible.h"
#include "design/components/KeyboardFocus.h"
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
    auto *figureBox = new QVBoxLayout(box);
    figureBox->setContentsMargins(12, 12, 12, 12);
    figureBox->setSpacing(4);
    m_figure = monoLine(QString(), 26, ink0(), QFont::Black);
    // A reader speaks a line's name alone: the figures' name says the whole box.
    m_figure->setTabStop(true);
    figureBox->addWidget(m_figure);
    m_caption = monoLine(QString(), 9, ink(Texts::Colour::ink2));
    figureBox->addWidget(m_caption);
    column->addWidget(box);

    auto *status = new QVBoxLayout;
    status->setContentsMargins(0, 8, 0, 8);
    status->setSpacing(6);
    // Order matters: refresh() fills m_values by index from m_rows, so this list and that one must
    // keep the same rows in the same order. A row added there alone would index past the end of
    // m_values.
    const QString labels[] = {QStringLiteral("Status"), QStringLiteral("Since last"),
                              QStringLiteral("Estimate (full)"), QStringLiteral("Destination"),
                              QStringLiteral("Keep")};
    for (const QString &label : labels) {
        auto *row = new QHBoxLayout;
        row->addWidget(monoLine(label.toUpper(), 10, ink(Texts::Colour::ink2), QFont::Bold,
                                Qt::ElideNone, 1.2));
        row->addStretch(1);
        // m_values is still empty on the first pass, which marks the Status row; it alone gets the
        // changing colour, the tooltip and the Show changes row under it.
        const bool first = m_values.isEmpty();
        const ColourFn colourFn =
            first ? ColourFn([this] { return colour(m_statusColour); }) : ink(Texts::Colour::ink1);
        // At the trailing edge, cut in the middle only when the row runs short.
        auto *value = monoLine(QString(), 11, colourFn, QFont::Normal, Qt::ElideMiddle);
        row->addWidget(value);
        m_values << value;
        status->addLayout(row);
        if (!first)
            continue;
        value->setToolTip(QStringLiteral(
            "Compared by file size and date. The backup itself still verifies file contents."));
        m_showChanges = new M8GhostButton(QStringLiteral("Show changes"),
                                          QStringLiteral("list.bullet"), M8ButtonSize::sm);
        m_showChanges->setToolTip(QStringLiteral("Which files differ from the last backup"));
        connect(m_showChanges, &M8GhostButton::clicked, &m_panel,
                [this] { Q_EMIT m_panel.showChangesRequested(m_panel.cardID()); });
        m_showChangesRow = new QWidget;
        auto *buttonRow = new QHBoxLayout(m_showChangesRow);
        buttonRow->setContentsMargins(0, 0, 0, 0);
        buttonRow->addWidget(m_showChanges);
        buttonRow->addStretch(1);
        m_showChangesRow->hide();
        status->addWidget(m_showChangesRow);
    }
    column->addLayout(status);

    BackupViewModel &vm = panel.vm();
    for (auto signal : {&BackupCardContent::cardContentSummaryChanged,
                        &BackupCardContent::cardContentScanProgressChanged,
                        &BackupCardContent::cardFreshnessChanged})
        connect(&vm.content(), signal, this, &NextBackupBox::refresh);
    connect(&vm, &BackupViewModel::cardBackupInfoChanged, this, &NextBackupBox::refresh);
    // Not filtered by key: the destination and keep texts both come from the settings, and a
    // refresh just rewrites labels.
    connect(&vm.settings(), &AppSettings::settingChanged, this, &NextBackupBox::refresh);
    connect(&panel, &BackupCardPanel::recentVersionsChanged, this, &NextBackupBox::refresh);
    refresh();
}

M8GhostButton *NextBackupBox::showChangesButton() const
{
    // isVisibleTo() leaves the box's own ancestors out of account, so the answer holds even while
    // the panel is hidden; isVisible() would be false then.
    return m_showChangesRow->isVisibleTo(this) ? m_showChanges : nullptr;
}

void NextBackupBox::refresh()
{
    const BackupViewModel &vm = m_panel.vm();
    const AppSettings &settings = vm.settings();
    const QString id = m_panel.cardID();
    // Keeps a card with no entry apart from one with a default value: a missing key gives nullopt,
    // which is passed on to the text functions.
    const auto entry = [&id](const auto &hash) {
        return hash.contains(id) ? std::optional(hash.value(id)) : std::nullopt;
    };
    const auto info = entry(vm.cardBackupInfo());
    const auto freshness = entry(vm.content().cardFreshness());

    m_figures = Texts::nextBackupTexts(entry(vm.content().cardContentSummary()),
                                       entry(vm.content().cardContentScanProgress()), info);
    m_figure->setText(m_figures.first);
    m_caption->setText(m_figures.second);

    // The age is measured against the time of this call, so it moves on with the next refresh and
    // not by itself.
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
    // With figures A and B and status C, the name starts "Next Backup: A, B. Status: C." and goes
    // on through the remaining rows.
    QString spoken = QStringLiteral("Next Backup: ") + m_figures.first + QStringLiteral(", ") +
                     m_figures.second + u'.';
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        m_values.at(i)->setText(m_rows.at(i).second);
        spoken += u' ' + m_rows.at(i).first + QStringLiteral(": ") + m_rows.at(i).second + u'.';
    }
    setAccessibleNameOutsideFocus(*m_figure, spoken);
    if (const Texts::Colour tone = Texts::statusColour(freshness); tone != m_statusColour) {
        m_statusColour = tone;
        m_values.first()->update();
    }

    // Shown while its changes are checked again, so that it stays as their count changes.
    const bool checking = !freshness || freshness->kind == BackupFreshness::Kind::checking;
    // The row's present state decides the checking case: changes followed by checking leaves it
    // shown, while a first check, with the row still hidden, leaves it hidden. A check that ends
    // in another kind hides it.
    const bool changes = (freshness && freshness->kind == BackupFreshness::Kind::changes) ||
                         (checking && m_showChangesRow->isVisibleTo(this));
    // A Show changes that goes with the focus on it hands it to the box's facts, beside it.
    if (!changes && m_showChanges->hasFocus())
        KeyboardFocus::focus(*m_figure, Qt::OtherFocusReason);
    // Hidden after the focus has been handed over: hiding a focused widget makes Qt move the focus
    // by itself, and hasFocus() would then be false.
    m_showChangesRow->setVisible(changes);
}

} // namespace quillo
