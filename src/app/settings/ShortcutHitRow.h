#pragma once

#include "design/M8Accessible.h"

#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace quillo {

class M8SettingsRow;

// One row of an open group of the shortcuts page: its settings line (the description and the
// key caps) and, under it, the row's notice line, on a rounded background that marks the row
// under the keyboard cursor (accent at 0.08) and the row just picked with Return (0.18). The
// page builds its contents. A row that is a stop of its own reads as one text, its name; any
// other holds its key cells. GUI thread.
class ShortcutHitRow : public QWidget, public M8Accessible
{
    Q_OBJECT

public:
    enum class Highlight { none, cursor, flashed };

    static constexpr int kHorizontalPadding = 8;
    static constexpr int kVerticalPadding = 4;
    static constexpr int kSpacing = 4;
    static constexpr double kRadius = 4;
    static constexpr double kCursorOpacity = 0.08;
    static constexpr double kFlashOpacity = 0.18;

    // `line` and `notice` (may be null) become children of the row.
    ShortcutHitRow(const QString &id, M8SettingsRow *line, QWidget *notice,
                   QWidget *parent = nullptr);

    QString id() const { return m_id; }
    M8SettingsRow *line() const { return m_line; }
    QWidget *notice() const { return m_notice; }
    // Replaces the notice line (may be null); the old one is deleted later, as one of its
    // buttons may be emitting the click that led here.
    void setNotice(QWidget *notice);
    Highlight highlight() const { return m_highlight; }
    void setHighlight(Highlight highlight);
    // A row with no key to change is a stop of its own, named `name` ("<action>, <keys>"), and
    // marked as the cursor's row while it has the focus; empty: no stop.
    void setStopName(const QString &name);

    QAccessible::Role accessibleRole() const override
    {
        return isStop() ? QAccessible::StaticText : QAccessible::Grouping;
    }
    bool accessibleShowsChild(const QWidget *) const override { return !isStop(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool isStop() const { return focusPolicy() != Qt::NoFocus; }

    QString m_id;
    M8SettingsRow *m_line;
    QWidget *m_notice;
    Highlight m_highlight = Highlight::none;
};

} // namespace quillo
