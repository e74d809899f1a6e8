#pragma once

#include "design/M8Accessible.h"
#include "design/M8Theme.h"

#include <QFont>
#include <QString>
#include <QWidget>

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
// A spinner tinted with the accent beside a body-font text in ink2.
QWidget *loadingRow(const QString &text);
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
