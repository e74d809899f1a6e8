#pragma once

#include "browse/BrowseSidebarRows.h"
#include "design/M8Theme.h"

#include <QColor>
#include <QRectF>
#include <QStyledItemDelegate>

#include <functional>
#include <utility>

namespace quillo {

// The frame of one sidebar row: its background, the bar on its leading edge and its glow
// (transparent when there is none).
struct BrowseSidebarRowLook {
    QColor background;
    QColor bar;
    QColor glow;

    bool operator==(const BrowseSidebarRowLook &) const = default;
};

// A selected row is filled and barred, in the accent while its pane has the keyboard
// (`paneActive`), in ink3 and without glow otherwise; the pointer over a row lightens it, by
// `hover` (0…1) while the look eases in or out.
BrowseSidebarRowLook browseSidebarRowLook(const M8Theme::Palette &palette, const QColor &accent,
                                          bool selected, double hover, bool paneActive);

// Paints the browse sidebar's rows from their entries: the clickable rows (tree headers,
// pending edits, versions, folders, the add row) with their frame, hover and selection, and
// the section captions and texts between them. Hit-tests and shows the tooltips. GUI thread.
class BrowseSidebarRowDelegate : public QStyledItemDelegate
{
public:
    // The entry an index shows; null for none.
    using EntryAt = std::function<const BrowseSidebarEntry *(const QModelIndex &)>;

    static constexpr double kMargin = 4;   // outside the clickable part, left and right
    static constexpr double kIndent = 30;  // content inset of an indented row
    static constexpr double kInset = 10;   // of a row that is not indented, and trailing
    static constexpr double kPadding = 10; // above and below the content
    static constexpr double kRadius = 4;
    static constexpr double kBarWidth = 3;
    static constexpr double kBarInset = 4; // above and below the bar
    static constexpr double kGlowRadius = 6;
    static constexpr double kDot = 5;
    static constexpr double kSpacing = 8;
    static constexpr double kDepthStep = 20; // a sample set's inset per level past the first
    static constexpr double kTargetDot = 6;

    // Where the parts of a row go within the index's rectangle.
    struct Layout {
        QRectF button;  // what a click hits: the row less its margins
        QRectF content; // inside the paddings
        QRectF lead;    // dot, disclosure mark or "+"
        QRectF text;
        QRectF badge;    // below the text of a tree header
        QRectF mark;     // staged edits, or the TARGET dot
        QRectF trailing; // "LATEST", its dot, "NOT FOUND", a count
    };

    explicit BrowseSidebarRowDelegate(EntryAt entryAt, QObject *parent = nullptr);

    // Whether the sidebar has the keyboard, or neither pane does (the default).
    bool paneActive() const { return m_paneActive; }
    void setPaneActive(bool active) { m_paneActive = active; }

    Layout layout(const QRect &rect, const BrowseSidebarEntry &entry) const;
    // The row's action runs for a click inside its button, not in the margins around it.
    bool hitsRow(const QRect &rect, const BrowseSidebarEntry &entry, const QPoint &point) const;
    // Whether a click at `point` hits the "New Set…" button of the sets' caption.
    bool hitsNewSet(const QRect &rect, const BrowseSidebarEntry &entry, const QPoint &point) const;
    // The turn of a disclosure mark in degrees; without one: 90 while open, else 0.
    using LeadTurn = std::function<double(const BrowseSidebarEntry &)>;
    void setLeadTurn(LeadTurn turn) { m_leadTurn = std::move(turn); }
    // How far (0…1) a row shows its hover look; without one: 1 under the pointer, else 0.
    using HoverLevel = std::function<double(const BrowseSidebarEntry &)>;
    void setHoverLevel(HoverLevel level) { m_hoverLevel = std::move(level); }
    // The tooltip at `point`: the mark's or the latest dot's over them, else the row's.
    QString tooltipAt(const QRect &rect, const BrowseSidebarEntry &entry,
                      const QPoint &point) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    // Paints one entry in `rect`; `hover` (0…1) is how far an enabled row shows the pointer
    // over it.
    void paintEntry(QPainter &painter, const QRect &rect, const BrowseSidebarEntry &entry,
                    double hover) const;
    int heightFor(const BrowseSidebarEntry &entry) const;

private:
    void paintRow(QPainter &painter, const QRect &rect, const BrowseSidebarEntry &entry,
                  double hover) const;
    void paintCaption(QPainter &painter, const QRect &rect, const BrowseSidebarEntry &entry) const;

    EntryAt m_entryAt;
    LeadTurn m_leadTurn;
    HoverLevel m_hoverLevel;
    bool m_paneActive = true;
};

} // namespace quillo
