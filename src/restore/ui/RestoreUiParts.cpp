/*
 * Builds the small widgets the restore steps share and moves the keyboard focus when pages or rows
 * are replaced. The text makers return a line with functions that look up font and colour in the
 * current theme, not fixed values. showPage() and dropRows() both settle where the focus goes
 * before the widget holding it is hidden. The check mark paints a state fixed when it is made.
 */
#include "restore/ui/RestoreUiParts.h"

#include "design/Decoration.h"
#include "design/Theme.h"
#include "design/components/BusyIndicator.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/LineText.h"

#include <QBoxLayout>
#include <QFontDatabase>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>

namespace quillo {

namespace RestoreUi {

LineText *monoText(const QString &text, M8Theme::TextRole role, QFont::Weight weight, Ink ink,
                   Qt::TextElideMode elide)
{
    // The functions outlive this call, so they copy role, weight and ink. The ink is a pointer to
    // a palette member and so picks its colour from whichever palette is current.
    return new LineText(text, {[role, weight] {
                                   return Theme::current().m8Typography().monoFont(
                                       M8Theme::baseSize(role), weight);
                               },
                               [ink] { return Theme::current().m8Palette().*ink; }, elide});
}

LineText *bodyText(const QString &text, Ink ink)
{
    return new LineText(text, {[] { return Theme::current().m8Typography().bodyFont(); },
                               [ink] { return Theme::current().m8Palette().*ink; }});
}

LineText *displayText(const QString &text, Ink ink)
{
    return new LineText(text, {[] { return Theme::current().m8Typography().displayFont(); },
                               [ink] { return Theme::current().m8Palette().*ink; }});
}

QWidget *loadingRow(const QString &text)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    layout->addWidget(new BusyIndicator);
    // Where the focus waits for what loads.
    LineText *line = bodyText(text, &M8Theme::Palette::ink2);
    line->setTabStop(true);
    layout->addWidget(line);
    layout->addStretch(1);
    return row;
}

void showPage(QStackedWidget &pages, int index)
{
    QWidget *old = pages.currentWidget();
    QWidget *next = pages.widget(index);
    // The new page is shown first because a hidden one cannot take the focus. An index without a
    // page gives null and skips the move.
    if (old && next && old != next && KeyboardFocus::isInside(*old)) {
        next->show();
        KeyboardFocus::moveInto(*next);
    }
    pages.setCurrentIndex(index);
}

void dropRows(QObject &context, const QList<QWidget *> &rows, std::function<QWidget *()> successor)
{
    QPointer<QWidget> focused;
    // With rows A, B and C and the focus in B, A and C hide now and B waits for the timer.
    for (QWidget *row : rows) {
        if (successor && KeyboardFocus::isInside(*row)) {
            focused = row;
            continue;
        }
        row->hide();
        row->deleteLater();
    }
    if (!focused)
        return;
    // The guarded pointer covers a row deleted before the timer fires, and the context drops the
    // call if it is destroyed first.
    QTimer::singleShot(0, &context, [focused, successor = std::move(successor)] {
        if (!focused)
            return;
        // Asked again, since the focus may have left the row meanwhile. Without a visible control
        // to take it, the row simply goes.
        if (KeyboardFocus::isInside(*focused))
            if (QWidget *control = successor(); control && control->isVisible())
                KeyboardFocus::focus(*control, Qt::OtherFocusReason);
        focused->hide();
        focused->deleteLater();
    });
}

QString samplesNotFound(qsizetype missing)
{
    // Zero or less adds nothing, so the result can be appended unconditionally; 3 gives ", 3 not
    // found in this backup".
    if (missing < 1)
        return {};
    return QStringLiteral(", ") + QString::number(missing) +
           QStringLiteral(" not found in this backup");
}

} // namespace RestoreUi

RestoreCheckMark::RestoreCheckMark(bool checked, QWidget *parent)
    : QWidget(parent), m_checked(checked)
{
    setFixedSize(18, 18);
    // The card it stands in tells whether it is selected.
    markAsDecoration(*this);
}

void RestoreCheckMark::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    const M8Theme::Palette &p = Theme::current().m8Palette();
    const QColor accent = Theme::current().m8Accent();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 18 wide box is stroked along 0.5 and 17.5, which keeps the 1 wide edge inside the
    // widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(m_checked ? accent : p.border0, 1));
    painter.setBrush(m_checked ? QBrush(accent) : QBrush(Qt::NoBrush));
    painter.drawRoundedRect(box, 2, 2);
    if (m_checked) {
        QFont mark = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mark.setPointSizeF(15);
        mark.setBold(true);
        painter.setFont(mark);
        painter.setPen(Qt::black);
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("✓"));
    }
}

} // namespace quillo
