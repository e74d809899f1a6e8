#pragma once

#include "core/FileDiff.h"
#include "design/M8Accessible.h"
#include "design/M8Control.h"
#include "design/components/ScrollArea.h"

#include <QList>

namespace quillo {

// The rows of a comparison's result, one per changed path in the given order: the kind's symbol
// in a 16-wide frame, then the path cut in its middle when too long, with the whole path as the
// row's tooltip, and a hairline under each row. Only the rows in view are painted, so long
// results stay cheap. A stop for Tab whose current row Up, Down, Home and End move (shown on bg2
// while it has the focus, scrolled into view): assistive technology reads a list named by its
// accessible name, its rows as list items ("Added, Songs/a.m8s"), the current row focused and
// each move told as the focus moving to it. GUI thread.
class ComparisonResultRows : public M8Control, public M8Accessible
{
public:
    static constexpr double kPaddingH = 8;
    static constexpr double kPaddingV = 4;
    static constexpr double kSymbolFrame = 16;
    static constexpr double kSpacing = 8;

    explicit ComparisonResultRows(QWidget *parent = nullptr);

    const QList<FileDiff> &diffs() const { return m_diffs; }
    void setDiffs(const QList<FileDiff> &diffs);

    static QString symbolName(FileDiff::Kind kind);
    // The symbol's colour for a kind: ok, warn, err.
    static QColor symbolColour(FileDiff::Kind kind);
    // Monospaced, the 9-point role, regular.
    static QFont pathFont();

    double rowHeight() const;
    // The row under a point, or -1.
    int rowAt(const QPointF &point) const;
    // The row's path as painted at the current width.
    QString displayedPath(int row) const;

    // The row the keys move; -1 before the list first had the focus or without rows.
    int currentRow() const { return m_current; }

    QAccessible::Role accessibleRole() const override { return QAccessible::List; }
    QAccessibleInterface *createAccessibleInterface(QWidget *self) override;

protected:
    QSize boundsSizeHint() const override;
    void paintControl(QPainter &painter) override;
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QRectF pathRect(int row) const;
    QRectF rowRect(int row) const;
    void setCurrent(int row);

    QList<FileDiff> m_diffs;
    int m_current = -1;
};

// The scrolling area around the rows: vertical scroll bar always shown, background bg0. It takes
// no focus of its own: the rows are the stop.
class ComparisonResultList : public ScrollArea
{
public:
    explicit ComparisonResultList(QWidget *parent = nullptr);

    ComparisonResultRows *rows() const { return m_rows; }

private:
    ComparisonResultRows *m_rows;
};

} // namespace quillo
