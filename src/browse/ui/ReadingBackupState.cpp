#include "browse/ui/ReadingBackupState.h"

#include "design/M8Theme.h"
#include "design/Theme.h"
#include "design/components/BusyIndicator.h"
#include "design/components/LineText.h"
#include "design/components/M8CellBar.h"

#include <QBoxLayout>

namespace quillo {

ReadingBackupState::ReadingBackupState(const QString &title, QWidget *parent) : QWidget(parent)
{
    const auto &typography = [] { return Theme::current().m8Typography(); };
    m_spinner = new BusyIndicator;
    m_title = new LineText(
        title, {[typography] { return typography().font(M8Theme::TextRole::small, QFont::Bold); },
                [] { return Theme::current().m8Palette().ink0; }});
    m_bar = new M8CellBar(0, 20, 8);
    m_bar->setFixedWidth(200);
    m_counts = new LineText(QStringLiteral(" "),
                            {[typography] {
                                 return typography().monoFont(
                                     M8Theme::baseSize(M8Theme::TextRole::micro), QFont::Normal);
                             },
                             [] { return Theme::current().m8Palette().ink2; }});
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addStretch();
    titleRow->addWidget(m_spinner);
    titleRow->addWidget(m_title);
    titleRow->addStretch();
    auto *column = new QVBoxLayout(this);
    column->setSpacing(10);
    column->addStretch();
    column->addLayout(titleRow);
    column->addWidget(m_bar, 0, Qt::AlignHCenter);
    column->addWidget(m_counts, 0, Qt::AlignHCenter);
    column->addStretch();
}

QString ReadingBackupState::countsText(int foldersRead, int folderCount)
{
    if (folderCount == 0)
        return QStringLiteral(" ");
    return QString::number(foldersRead) + QStringLiteral(" OF ") + QString::number(folderCount) +
           QStringLiteral(" FOLDERS");
}

void ReadingBackupState::setCounts(int foldersRead, int folderCount)
{
    m_bar->setPercent(folderCount > 0 ? double(foldersRead) / folderCount : 0);
    m_counts->setText(countsText(foldersRead, folderCount));
}

QString ReadingBackupState::title() const
{
    return m_title->text();
}

QString ReadingBackupState::counts() const
{
    return m_counts->text();
}

double ReadingBackupState::fraction() const
{
    return m_bar->percent();
}

} // namespace quillo
