#pragma once

#include "design/M8Accessible.h"
#include "design/M8Theme.h"

#include <QFont>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QStackedWidget;

namespace quillo {

class LineText;

// Small pieces the restore steps share. GUI thread.
namespace RestoreUi {

using Ink = QColor M8Theme::Palette::*;

// A one-line text in the monospaced face at a text role's size, whatever the type mode.
LineText *monoText(const QString &text, M8Theme::TextRole role, QFont::Weight weight, Ink ink,
                   Qt::TextElideMode elide = Qt::ElideNone);
// A one-line text in the body font.
LineText *bodyText(const QString &text, Ink ink);
// A one-line text in the display font.
LineText *displayText(const QString &text, Ink ink);
// A spinner tinted with the accent beside a body-font text in ink2, a tab stop where the focus
// waits for what loads.
QWidget *loadingRow(const QString &text);
// Makes page `index` of `pages` current. A focus on the page that goes moves to the new page's
// first tab stop first: hidden with the focus, the old page would hand it to the next control.
void showPage(QStackedWidget &pages, int index);
// Drops the rows of a list made anew, later: a row's own click may be what got here. The row
// holding the focus stays until the next turn, as the new rows show (hidden with the focus, it
// would hand it to the next control first); then, with the focus still in it, `successor()` (its
// new row's control, or null) takes it: a choice that moved the wizard on leaves the next step
// to take it. Without a successor, every row goes now.
void dropRows(QObject &context, const QList<QWidget *> &rows, std::function<QWidget *()> successor);
// What follows a count of referenced samples when some are not in the version:
// ", 1 not found in this backup"; empty for none.
QString samplesNotFound(qsizetype missing);

// The page of one of the wizard's choosing steps: a form, which a reader names by its accessible
// name (the step's title and what it asks for) as the focus enters it and, unlike a panel, without
// reading every text in it again.
class StepPage : public QWidget, public M8Accessible
{
    Q_OBJECT

public:
    using QWidget::QWidget;
    QAccessible::Role accessibleRole() const override { return QAccessible::Form; }
};

// The content of a select card that spans the whole card: a card places its content at its
// leading edge at the content's preferred width, so this one prefers more than any card has.
class FullWidthContent : public QWidget
{
public:
    using QWidget::QWidget;
    QSize sizeHint() const override { return {kWide, QWidget::sizeHint().height()}; }

private:
    static constexpr int kWide = 1 << 16;
};

} // namespace RestoreUi

// The 18 × 18 check box of a selectable row: accent fill and a black "✓" when checked, else
// clear with a border0 edge.
class RestoreCheckMark : public QWidget
{
public:
    explicit RestoreCheckMark(bool checked, QWidget *parent = nullptr);
    bool isChecked() const { return m_checked; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_checked;
};

} // namespace quillo
