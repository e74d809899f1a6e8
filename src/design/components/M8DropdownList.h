#pragma once

#include "design/ControlClock.h"
#include "design/M8Accessible.h"
#include "design/M8Control.h"
#include "design/components/M8MenuOption.h"

#include <QStringList>
#include <QStringView>

#include <optional>

class QKeyEvent;

namespace quillo {

// Whether `text` holds a control or format character, or a character of the private-use range
// U+E000…U+F8FF: what keys that type no text deliver. False for an empty text.
bool containsNonTextCharacters(QStringView text);

// The index of the first label that begins with `typed`, both lower-cased; none for an empty
// `typed` or when no label does. Case is ignored, accents are not: a prefix must end on a whole
// character of the label.
std::optional<int> typeAheadMatch(const QString &typed, const QStringList &labels);

// The list inside a dropdown's popup: one 32-high row per option, ten visible at most, a
// highlight that follows the pointer, the arrow keys, Home and End, and type-ahead, Return to
// pick, Escape to ask for closing. On first showing it highlights the row of `selection`, centres
// it and takes the keyboard focus. Assistive technology reads it as a list named by its accessible
// name, its rows as list items, the highlighted row selected and, while the list has the focus,
// focused, each move of the highlight told as the focus moving to that row. GUI thread.
class M8DropdownList : public M8Control, public M8Accessible
{
    Q_OBJECT

public:
    static constexpr double kRowHeight = 32.0;
    static constexpr double kPadding = 4.0;
    static constexpr int kVisibleRows = 10;
    static constexpr double kRowRadius = 4.0;
    static constexpr double kRowInset = 8.0;
    // Keys typed at most this far apart extend the type-ahead text.
    static constexpr std::chrono::milliseconds kTypeAheadWindow{1000};

    M8DropdownList(const M8MenuOptions &options, const QVariant &selection, double minWidth,
                   QWidget *parent = nullptr);

    const M8MenuOptions &options() const { return m_options; }
    // Replaces the rows; the highlight stays (an index past the end is ignored by Return).
    void setOptions(const M8MenuOptions &options);
    QVariant selection() const { return m_selection; }
    double minWidth() const { return m_minWidth; }

    std::optional<int> highlighted() const { return m_highlighted; }
    QString typed() const { return m_typed; }
    double scrollOffset() const { return m_offset; }
    bool showsScrollIndicator() const { return m_options.size() > kVisibleRows; }

    // min(count, 10) × 32 + 8.
    static double listHeight(qsizetype count);
    double listHeight() const { return listHeight(m_options.size()); }
    // Row `index` in content coordinates (before scrolling) of a list `width` wide.
    static QRectF rowRect(int index, double width);
    // The row under a point in content coordinates; none over the padding or past the rows.
    static std::optional<int> rowAt(const QPointF &contentPoint, double width, qsizetype count);
    static double maxScrollOffset(qsizetype count);
    // The offset that centres row `index` (as far as the ends allow).
    static double centredOffset(int index, qsizetype count);
    // The smallest move from `offset` that shows row `index` whole.
    static double revealOffset(double offset, int index, qsizetype count);

    // A key-down press: arrows, Home and End, Return, Escape, then type-ahead. False when not
    // handled (the press goes on to the window).
    bool handleKey(const QKeyEvent &event);

    QAccessible::Role accessibleRole() const override { return QAccessible::List; }
    QAccessibleInterface *createAccessibleInterface(QWidget *self) override;

Q_SIGNALS:
    // A row was clicked, or Return pressed on the highlighted row.
    void picked(const QVariant &value);
    // Escape: close without a choice.
    void closeRequested();

protected:
    QSize boundsSizeHint() const override;
    void paintControl(QPainter &painter) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void setHighlighted(std::optional<int> index);
    void setScrollOffset(double offset);
    std::optional<int> rowAtWidgetPoint(const QPointF &point) const;

    M8MenuOptions m_options;
    QVariant m_selection;
    double m_minWidth;
    std::optional<int> m_highlighted;
    QString m_typed;
    std::optional<ControlClock::TimePoint> m_typedAt;
    double m_offset = 0.0;
    bool m_appeared = false;
    std::optional<int> m_pressedRow;
};

} // namespace quillo
