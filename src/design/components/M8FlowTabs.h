#pragma once

#include "design/M8Theme.h"
#include "design/M8ThemePalette.h"
#include "design/components/M8FlowArrowShape.h"
#include "design/components/M8OptionRow.h"

#include <QColor>
#include <QList>
#include <QRectF>

namespace quillo {

// The step tabs: a row of arrow-shaped tabs that interlock like a chain of chevrons, the first
// with a straight left end, every later one notched to take the point of the one before.
// Selected tabs are filled with the accent; a tab is chosen by a click inside its shape (see
// M8OptionRow). Options' symbols are not shown. GUI thread.
class M8FlowTabs : public M8OptionRow
{
public:
    static constexpr double kHeight = 32;
    static constexpr double kPoint = 8;
    static constexpr double kOverlap = 6;
    static constexpr double kGlowRadius = 6;
    static constexpr double kDisabledOpacity = 0.4;

    // Text padding: 20 on the left of a notched tab, 12 on the first; 20 on the right.
    static double leftPadding(bool notched) { return notched ? 20 : 12; }
    static constexpr double kRightPadding = 20;

    // The strip's size and each tab's rectangle (the arrow's bounding box) from the strip's top
    // left corner, for labels of the given widths.
    struct Layout {
        QSizeF size;
        QList<QRectF> tabs;
    };
    static Layout layout(const QList<double> &labelWidths);
    // Tab `index`'s shape: the arrow with the point depth, notched after the first.
    static M8FlowArrowShape shape(int index) { return {kPoint, index > 0, 0}; }

    // How one tab looks. `hover` is the eased hover amount.
    struct TabLook {
        QColor fill;       // accent when selected, bg3 as hovered, bg2 otherwise
        QColor border;     // 1 pt inside the shape: border0, clear when selected
        QColor foreground; // black when selected, ink1 otherwise
        double opacity;    // 0.4 for a disabled option
        bool glow;         // the accent glow, when selected
    };
    static TabLook tabLook(bool selected, double hover, bool disabled,
                           const M8Theme::Palette &palette, const QColor &accent);

    // The labels' font: bold, monospaced in both type modes, at the caption size of the type
    // scale; tracked 1.2 when drawn.
    static M8Theme::FontChoice labelFontChoice(const M8Theme::Typography &typography);

    explicit M8FlowTabs(QWidget *parent = nullptr);
    ~M8FlowTabs() override;

    // The tab whose shape holds `widgetPoint`, or -1 (a tab's notch and the space beside its
    // point are not the tab).
    int optionAt(const QPointF &widgetPoint) const override;
    // A tab's rectangle in widget coordinates.
    QRectF optionRect(int index) const override;
    QAccessible::Role optionRole() const override { return QAccessible::PageTab; }

protected:
    QSize boundsSizeHint() const override;
    void paintControl(QPainter &painter) override;
    void themeChanged() override;
    void optionsChanged() override { relayout(); }

private:
    QFont labelFont() const;
    void relayout();

    Layout m_layout;
};

} // namespace quillo
