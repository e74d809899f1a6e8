#pragma once

#include "backup/ui/ChangesSectionsMemo.h"
#include "design/M8Accessible.h"
#include "design/M8Control.h"
#include "design/windows/CompanionWindowController.h"

#include <QList>
#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <functional>

class QStackedWidget;

namespace quillo {

class BackupViewModel;
class CardRegistry;
class LineText;
class M8GhostButton;
struct BackupFreshness;
struct SDCard;

// The rows of the changes list: per section a header (the kind's caption and its count) and one
// row per change (the kind's badge, then the path cut in its middle, the whole path as tooltip),
// the row under the pointer on a bg2 fill. Only the lines in view are painted. One tab stop,
// named as the window's heading: Up, Down, Home and End move its current line, which is the
// focused list item while the list has the focus and is scrolled into view. GUI thread.
class ChangesRows : public M8Control, public M8Accessible
{
public:
    static constexpr double kSectionTopPadding = 12;
    static constexpr double kSpacing = 4;
    static constexpr double kRowPaddingH = 8;
    static constexpr double kRowPaddingV = 4;

    explicit ChangesRows(QWidget *parent = nullptr);

    // Redraws when the sections differ from the ones shown (by identity of their lists).
    void setSections(const QList<ChangesSection> &sections);
    const QList<ChangesSection> &sections() const { return m_sections; }

    // One line of the list: a section header (item -1) or a change.
    struct Line {
        int section = 0;
        int item = -1;
        double top = 0;
        double height = 0;
    };
    const QList<Line> &lines() const { return m_lines; }
    // The line under a point, or -1.
    int lineAt(const QPointF &point) const;
    // The change of a line; nullptr for a header.
    const FileDiff *diffAt(int line) const;
    // The path as painted at the current width.
    QString displayedPath(int line) const;
    int hoveredLine() const { return m_hovered; }
    // The line the keys move; -1 while there are none.
    int currentLine() const { return m_current; }

    // What a line reads as: a header's caption and count, a change's kind and whole path.
    QString lineText(int line) const;

    // A list with one item per line.
    QAccessible::Role accessibleRole() const override { return QAccessible::List; }
    QAccessibleInterface *createAccessibleInterface(QWidget *self) override;

protected:
    QSize boundsSizeHint() const override;
    void paintControl(QPainter &painter) override;
    bool event(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void layoutLines();
    void setCurrent(int line);
    QRectF pathRect(const Line &line) const;
    double badgeWidth(FileDiff::Kind kind) const;
    void setHovered(int line);

    QList<ChangesSection> m_sections;
    QList<Line> m_lines;
    double m_height = 0;
    int m_hovered = -1;
    int m_current = -1;
};

// The header's counts: "3 ADDED • 1 DELETED" in the kinds' colours, one accessible element.
class ChangesSummaryRow : public M8Control, public M8Accessible
{
public:
    explicit ChangesSummaryRow(QWidget *parent = nullptr);
    void setCounts(int added, int modified, int deleted);
    // The entries shown, each with its kind: "3 ADDED".
    QList<std::pair<FileDiff::Kind, QString>> entries() const;

    QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
    QString accessibleFallbackName() const override;
    bool accessibleShowsChild(const QWidget *) const override { return false; }

protected:
    QSize boundsSizeHint() const override;
    void paintControl(QPainter &painter) override;

private:
    int m_counts[3] = {0, 0, 0};
};

// The changes window's content: which files of a connected card differ from its latest backup,
// after the backup model's quick comparison. Follows the model while it lives. Takes no focus
// of its own: its stops are the list and Close. GUI thread.
class ChangesDetailView : public QWidget
{
    Q_OBJECT

public:
    // What the main area shows, the first that applies.
    enum class MainArea { notConnected, comparing, noBackup, upToDate, list };

    ChangesDetailView(BackupViewModel &vm, CardRegistry &cards, QString cardID, QString cardName,
                      std::function<void()> closeWindow, QWidget *parent = nullptr);

    const QString &cardID() const { return m_cardID; }
    const QString &cardName() const { return m_cardName; }
    MainArea mainArea() const { return m_area; }
    // The state message as given ("Comparing…"), drawn upper-cased; empty for the list.
    QString stateMessage() const;
    const ChangesSectionsMemo &sectionsMemo() const { return m_memo; }
    ChangesRows *rows() const { return m_rows; }
    ChangesSummaryRow *summaryRow() const { return m_summary; }
    M8GhostButton *closeButton() const { return m_close; }

    // "3 ADDED • 1 DELETED"; "NO CHANGES" when all counts are 0.
    static QString summaryAccessibilityLabel(int added, int modified, int deleted);
    static QString messageText(MainArea area);
    static MainArea mainAreaFor(bool connected, const std::optional<BackupFreshness> &freshness);

protected:
    // Escape, wherever the focus is in the view, closes the window.
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    BackupViewModel &m_vm;
    CardRegistry &m_cards;
    QString m_cardID;
    QString m_cardName;
    std::function<void()> m_closeWindow;
    ChangesSectionsMemo m_memo;
    MainArea m_area = MainArea::comparing;
    ChangesSummaryRow *m_summary = nullptr;
    QStackedWidget *m_mainArea = nullptr;
    LineText *m_message = nullptr;
    QScrollArea *m_scroll = nullptr;
    ChangesRows *m_rows = nullptr;
    M8GhostButton *m_close = nullptr;
};

// The one changes window of the application (720 × 540, at least 520 × 360, never full screen,
// its frame saved under "m8ChangesWindow"). Opening it for another card replaces its content.
class ChangesWindowController : public CompanionWindowController
{
public:
    static ChangesWindowController &shared();

    // Shows the changes of `card` in the shared window titled "<name> — CHANGES", the name being
    // the card's display name. This is what "Show changes" calls.
    static void open(BackupViewModel &vm, CardRegistry &cards, const SDCard &card);
    // As above for a card's ID (SDCard::diskUtilUUID); a card that is not detected is named
    // by its ID.
    static void open(BackupViewModel &vm, CardRegistry &cards, const QString &cardID);

    static Options windowOptions();

private:
    ChangesWindowController();
    void show(BackupViewModel &vm, CardRegistry &cards, const QString &cardID,
              const QString &cardName);
};

} // namespace quillo
