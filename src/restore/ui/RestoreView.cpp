#include "restore/ui/RestoreView.h"

#include "core/AppNotifications.h"
#include "design/M8Theme.h"
#include "design/Theme.h"
#include "design/components/LineText.h"
#include "design/components/M8Label.h"
#include "restore/RestoreViewModel.h"
#include "restore/ui/StepVersion.h"

#include <QBoxLayout>
#include <QListWidget>
#include <QPainter>
#include <QStringList>

namespace quillo {

RestoreView::RestoreView(RestoreViewModel &restore, BackupViewModel &backup,
                         QList<PendingSet> disconnectedPending, QWidget *parent)
    : QWidget(parent), m_restore(restore), m_backup(backup)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto *side = new QVBoxLayout;
    side->setContentsMargins(16, 16, 0, 16);
    side->setSpacing(8);
    side->addWidget(new M8Label(QStringLiteral("Backups"), true));
    m_sets = new QListWidget;
    m_sets->setFixedWidth(220);
    m_sets->setFrameShape(QFrame::NoFrame);
    const auto paintList = [this] {
        const M8Theme::Palette &p = Theme::current().m8Palette();
        QPalette colours = m_sets->palette();
        colours.setColor(QPalette::Base, p.bg1);
        colours.setColor(QPalette::Text, p.ink0);
        colours.setColor(QPalette::Highlight, p.bg2);
        colours.setColor(QPalette::HighlightedText, Theme::current().m8AccentText());
        m_sets->setPalette(colours);
        m_sets->setFont(Theme::current().m8Typography().bodyFont());
    };
    paintList();
    connect(&Theme::current(), &Theme::changed, this, paintList);
    side->addWidget(m_sets, 1);
    m_pending =
        new LineText({}, {[] {
                              return Theme::current().m8Typography().monoFont(
                                  M8Theme::baseSize(M8Theme::TextRole::micro), QFont::Normal);
                          },
                          [] { return Theme::current().m8Palette().warn; }});
    side->addWidget(m_pending);
    row->addLayout(side);

    m_step = new StepVersion(restore, backup);
    row->addWidget(m_step, 1);

    connect(m_sets, &QListWidget::currentRowChanged, this, [this](int index) {
        const QList<BackupSet> &sets = m_restore.availableSets();
        if (index < 0 || index >= sets.size())
            return;
        const std::optional<BackupSet> &chosen = m_restore.selectedSet();
        if (!chosen || chosen->id != sets.at(index).id)
            m_restore.selectSet(sets.at(index));
    });
    connect(&restore, &RestoreViewModel::availableSetsChanged, this, &RestoreView::fillSets);
    connect(&AppNotifications::instance(), &AppNotifications::backupsDidChange, this,
            [this](const QString &) { m_restore.loadSets(); });
    setDisconnectedPending(disconnectedPending);
    fillSets();
    m_restore.loadSets();
}

void RestoreView::fillSets()
{
    const QSignalBlocker quiet(m_sets);
    m_sets->clear();
    const std::optional<BackupSet> &chosen = m_restore.selectedSet();
    for (const BackupSet &set : m_restore.availableSets()) {
        m_sets->addItem(set.folderName);
        if (chosen && chosen->id == set.id)
            m_sets->setCurrentRow(m_sets->count() - 1);
    }
}

void RestoreView::setDisconnectedPending(const QList<PendingSet> &sets)
{
    m_disconnectedPending = sets;
    QStringList lines;
    for (const PendingSet &set : sets)
        lines.append(QStringLiteral("%1 · %2 PENDING").arg(set.name).arg(set.count));
    m_pending->setText(lines.join(QStringLiteral("  ")));
    m_pending->setVisible(!lines.isEmpty());
}

void RestoreView::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.fillRect(rect(), Theme::current().m8Palette().bg0);
}

} // namespace quillo
