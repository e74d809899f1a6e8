/*
 * Shows how far the reading of a backup has come. The constructor builds the widgets once, and
 * setCounts() then drives the bar and the counts line from the same two numbers, so they agree. No
 * copy of that state is kept here: title(), counts() and fraction() read it back from the child
 * widgets.
 */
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
    // The style functions below capture this closure by copy, so they stay usable after the
    // constructor returns, and they ask for the current theme whenever they are called.
    const auto &typography = [] { return Theme::current().m8Typography(); };
    m_spinner = new BusyIndicator;
    m_title = new LineText(title, {[typography] {
                                       QFont font =
                                           typography().font(M8Theme::TextRole::small, QFont::Bold);
                                       font.setLetterSpacing(QFont::AbsoluteSpacing, kTracking);
                                       return font;
                                   },
                                   [] { return Theme::current().m8Palette().ink2; }});
    m_bar = new M8CellBar(0, kCells, 8);
    m_bar->setFixedWidth(200);
    // Monospaced, so the line keeps its width as the count grows.
    m_counts = new LineText(QStringLiteral(" "),
                            {[typography] {
                                 return typography().monoFont(
                                     M8Theme::baseSize(M8Theme::TextRole::caption), QFont::Normal);
                             },
                             [] { return Theme::current().m8Palette().ink3; }});
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addStretch();
    titleRow->addWidget(m_spinner);
    titleRow->addWidget(m_title);
    titleRow->addStretch();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 32, 0, 32);
    column->setSpacing(8);
    // This stretch and the one at the end share the spare height, which keeps the group centred
    // vertically.
    column->addStretch();
    column->addLayout(titleRow);
    column->addWidget(m_bar, 0, Qt::AlignHCenter);
    column->addWidget(m_counts, 0, Qt::AlignHCenter);
    column->addStretch();
}

QString ReadingBackupState::countsText(int foldersRead, int folderCount)
{
    // Not counted yet: a blank keeps the line's height.
    if (folderCount < 1)
        return QStringLiteral(" ");
    return QString::number(foldersRead) + QStringLiteral(" OF ") + QString::number(folderCount) +
           QStringLiteral(" FOLDERS");
}

void ReadingBackupState::setCounts(int foldersRead, int folderCount)
{
    // The cast comes before the division: 3 of 12 gives 0.25, where whole numbers would give 0
    // until the last folder. A count below 1 empties the bar instead of dividing by zero.
    m_bar->setPercent(folderCount >= 1 ? double(foldersRead) / folderCount : 0);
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
    // The value is a fraction despite the name percent(): setCounts() hands the bar 0.25 for a
    // quarter, not 25.
    return m_bar->percent();
}

} // namespace quillo
