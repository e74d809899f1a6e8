/*
 * Shows the edits staged for one backup set as a read-only column: a header with their number, an
 * error box, an empty notice and a scrolling list of rows. The constructor builds the fixed
 * widgets once; sync then copies the session's rows and error into them, first at construction and
 * again whenever the session signals a change. The text accessors report what the last sync left
 * in the widgets.
 */
#include "edits/ui/PendingEditsPanel.h"

#include "browse/BrowseSessionViewModel.h"
#include "design/Theme.h"
#include "design/components/LineText.h"
#include "design/components/M8Label.h"
#include "design/components/PaletteBand.h"
#include "edits/PendingEditRow.h"

#include <QBoxLayout>
#include <QScrollArea>

#include <functional>
#include <utility>

namespace quillo {

namespace {

constexpr int kPadding = 18;

// Gives back a closure, not a colour: the palette is read at each call, so a text styled with it
// can follow a theme change without being built again.
std::function<QColor()> ink(QColor M8Theme::Palette::*colour)
{
    return [colour] { return Theme::current().m8Palette().*colour; };
}

std::function<QFont()> mono(double base, QFont::Weight weight)
{
    return [base, weight] { return Theme::current().m8Typography().monoFont(base, weight); };
}

// A box padded by `padding` on every side around one widget.
QWidget *padded(QWidget *content, int left, int top, int right, int bottom)
{
    // Neither widget needs a parent beforehand: the layout puts `content` under the box, and the
    // box gets its parent when the caller adds it to a layout.
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(left, top, right, bottom);
    layout->addWidget(content);
    return box;
}

} // namespace

PendingEditsPanel::PendingEditsPanel(BrowseSessionViewModel &session, BackupSet set,
                                     std::shared_ptr<EditManifestStore> editStore,
                                     AppSettings & /*settings*/, QWidget *parent)
    : QWidget(parent), m_session(session), m_set(std::move(set)), m_editStore(std::move(editStore))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget;
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(kPadding, 10, kPadding, 10);
    headerRow->setSpacing(8);
    headerRow->addWidget(new M8Label(QStringLiteral("Pending Edits"), true));
    m_count = new LineText(QString(), {mono(11, QFont::Normal), ink(&M8Theme::Palette::ink2)});
    headerRow->addWidget(m_count);
    headerRow->addStretch(1);
    column->addWidget(header);
    column->addWidget(PaletteBand::rule());

    // An error's text is the session's, shown as it is.
    m_error = new LineText(QString(), {[] {
                                           return Theme::current().m8Typography().font(
                                               M8Theme::TextRole::caption, QFont::Normal);
                                       },
                                       ink(&M8Theme::Palette::err), Qt::ElideRight});
    m_errorBox = padded(m_error, kPadding, kPadding, kPadding, kPadding);
    column->addWidget(m_errorBox);

    m_nothing = new LineText(QStringLiteral("NOTHING STAGED"),
                             {mono(10, QFont::Normal), ink(&M8Theme::Palette::ink3)});
    m_nothingBox = padded(m_nothing, kPadding, kPadding, kPadding, kPadding);
    column->addWidget(m_nothingBox);

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setFocusPolicy(Qt::NoFocus);
    m_rows = new QWidget;
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    // This stretch stays the last item: it holds a few rows at the top, and sync counts on it when
    // it clears and inserts.
    m_rowsLayout->addStretch(1);
    scroll->setWidget(m_rows);
    column->addWidget(scroll, 1);

    connect(&m_session, &BrowseSessionViewModel::pendingEditsChanged, this,
            &PendingEditsPanel::sync);
    // The signal tells of later changes only, so rows the session already holds are taken here.
    sync();
}

QString PendingEditsPanel::countText() const
{
    return m_count->text();
}

QString PendingEditsPanel::errorText() const
{
    // isHidden reads the flag sync set on the box itself, so the answer holds even before the
    // panel is shown.
    return m_errorBox->isHidden() ? QString() : m_error->text();
}

QStringList PendingEditsPanel::lineTexts() const
{
    return m_lines;
}

void PendingEditsPanel::sync()
{
    const QList<PendingEditRow> &rows = m_session.pendingRows();
    m_count->setText(QString::number(rows.size()));
    const std::optional<QString> &error = m_session.pendingError();
    m_error->setText(error.value_or(QString()));
    m_error->setToolTip(error.value_or(QString()));
    m_errorBox->setHidden(!error);
    m_nothingBox->setHidden(!rows.isEmpty());

    // The rows change only when the session publishes new ones: built again in full.
    while (m_rowsLayout->count() > 1) {
        // takeAt only hands the item over, so the row's widget and the item are both deleted here.
        // Stopping at one item spares the stretch.
        QLayoutItem *item = m_rowsLayout->takeAt(0);
        delete item->widget();
        delete item;
    }
    m_lines.clear();
    for (const PendingEditRow &row : rows) {
        auto *line = new QWidget;
        auto *layout = new QHBoxLayout(line);
        layout->setContentsMargins(kPadding, 6, kPadding, 6);
        layout->setSpacing(8);
        const QString kind = rawValue(row.kind);
        layout->addWidget(new LineText(kind, {mono(9, QFont::Bold), ink(&M8Theme::Palette::ink3)}));
        auto *target = new LineText(
            row.target, {mono(12, QFont::Normal), ink(&M8Theme::Palette::ink1), Qt::ElideMiddle});
        target->setToolTip(row.target);
        layout->addWidget(target, 1);
        // Inserts in front of the stretch: index 0 while the stretch is alone, 1 after the first
        // row, so the rows keep the session's order.
        m_rowsLayout->insertWidget(m_rowsLayout->count() - 1, line);
        m_lines.append(kind + QLatin1Char(' ') + row.target);
    }
}

} // namespace quillo
