#pragma once

#include "design/components/M8HoverModifier.h"

#include <QAbstractButton>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace quillo {

class LineText;

// One crumb of the path bar: its title in the 13 pt monospaced font, semibold when it is the
// current folder; ink0 when current or hovered, else ink2. A crumb free to shrink cuts its
// title in the middle. A click emits clicked(), on the current crumb too. GUI thread.
class BreadcrumbButton : public QAbstractButton
{
    Q_OBJECT

public:
    BreadcrumbButton(const QString &title, bool isCurrent, QWidget *parent = nullptr);

    QString title() const { return text(); }
    bool isCurrent() const { return m_isCurrent; }
    bool isHovering() const { return m_hover.isHovering(); }
    // The title as drawn at the current width.
    QString shownTitle() const;
    QColor color() const;
    QFont titleFont() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool m_isCurrent;
    M8HoverModifier m_hover;
};

// The path bar of the version pane: "~/", the root crumb and one crumb per folder of `path`,
// then the item count; or, while a summary is set, the summary alone. A path too long for the
// width folds its leading folders into a "…" crumb: the longest candidate line that fits is
// shown, else the fallback with the current folder alone, cut in the middle. Crumb clicks call
// onRoot or onJump (an index into `path`); nothing else changes. GUI thread.
class BrowseBreadcrumbs : public QWidget
{
public:
    static constexpr int kSpacing = 8;
    static constexpr int kHorizontalPadding = 18;
    static constexpr int kVerticalPadding = 12;

    // One candidate line: whether the root crumb shows, whether a "…" crumb stands for the
    // folders before `start`, and whether the crumbs keep their ideal size.
    struct Line {
        bool rootShown = true;
        bool folded = false;
        int start = 0;
        bool fixed = true;
        bool operator==(const Line &) const = default;
    };
    // The candidate lines for a path of `pathCount` folders, longest first; the last is the
    // fallback.
    static QList<Line> candidateLines(int pathCount);
    // The width of a crumb's title (current or not); the prompt and separators measure
    // themselves with `symbolWidth`.
    using CrumbWidth = std::function<double(const QString &title, bool isCurrent)>;
    // The ideal width of `line` for `path`: elements and the 8 pt between them.
    static double idealWidth(const Line &line, const QStringList &path, const QString &rootTitle,
                             const CrumbWidth &crumbWidth, double promptWidth,
                             double separatorWidth);
    // The index of the first candidate whose ideal width fits `available`; the fallback's when
    // none does.
    static int chosenLine(const QList<Line> &lines, const QStringList &path,
                          const QString &rootTitle, double available, const CrumbWidth &crumbWidth,
                          double promptWidth, double separatorWidth);
    // The "…" crumb's help text: the root title and the folded folders, joined by " / ".
    static QString foldedHelp(const QString &rootTitle, const QStringList &path, int start);
    // "… items" while the count is unknown, else the count and its noun ("1 item", "2 items").
    static QString itemCountText(std::optional<int> itemCount);

    explicit BrowseBreadcrumbs(QWidget *parent = nullptr);

    void setPath(const QStringList &path);
    void setItemCount(std::optional<int> itemCount);
    void setSummary(const std::optional<QString> &summary);
    void setRootTitle(const QString &rootTitle);
    void setOnRoot(std::function<void()> onRoot) { m_onRoot = std::move(onRoot); }
    void setOnJump(std::function<void(int)> onJump) { m_onJump = std::move(onJump); }

    const QStringList &path() const { return m_path; }
    // The line shown now (none while the summary shows).
    std::optional<Line> shownLine() const;
    // The crumbs of the shown line, in order ("…" included).
    QList<BreadcrumbButton *> crumbs() const;
    QString itemCount() const;
    // The summary's text while it shows, else an empty text.
    QString shownSummary() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void rebuild();
    void layoutLine();
    void showLine(int index);
    void clearLine();
    BreadcrumbButton *addCrumb(const QString &title, bool isCurrent, std::function<void()> act);
    LineText *addSymbol(const QString &text);
    double crumbArea() const;

    QStringList m_path;
    std::optional<int> m_itemCount;
    std::optional<QString> m_summary;
    QString m_rootTitle;
    std::function<void()> m_onRoot;
    std::function<void(int)> m_onJump;
    QList<Line> m_lines;
    int m_shown = -1;
    QList<QWidget *> m_lineWidgets; // in order, the shown line's elements
    LineText *m_count;
    LineText *m_summaryText;
};

} // namespace quillo
