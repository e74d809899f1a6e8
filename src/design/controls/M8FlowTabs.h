#pragma once

#include "design/M8Control.h"
#include "design/M8Theme.h"
#include "design/M8ThemePalette.h"
#include "design/controls/M8FlowArrowShape.h"
#include "design/controls/M8HoverModifier.h"
#include "design/controls/M8SegmentedOption.h"

#include <QColor>
#include <QList>
#include <QRectF>

#include <memory>
#include <vector>

namespace quillo {

// The step tabs: a row of arrow-shaped tabs that interlock like a chain of chevrons, the first
// with a straight left end, every later one notched to take the point of the one before. The tab
// whose value equals the selection is filled with the accent; a click inside an enabled tab's
// shape selects its option (emitting activated() even when it was selected already). Options'
// symbols are not shown. With the keyboard focus (by Tab) Left and Right choose the neighbouring
// enabled tab. GUI thread.
class M8FlowTabs : public M8Control
{
    Q_OBJECT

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

    QList<M8SegmentedOption> options() const { return m_options; }
    void setOptions(const QList<M8SegmentedOption> &options);

    QVariant selection() const { return m_selection; }
    void setSelection(const QVariant &selection);

    bool isSelected(int index) const;
    // The control and the option are enabled.
    bool isOptionEnabled(int index) const;
    // Does what a click on option `index` does; nothing for a disabled or missing option.
    void clickOption(int index);
    // The tab whose shape holds `widgetPoint`, or -1 (a tab's notch and the space beside its
    // point are not the tab).
    int tabAt(const QPointF &widgetPoint) const;
    // A tab's rectangle in widget coordinates.
    QRectF tabRect(int index) const;
    M8HoverModifier &tabHover(int index) { return *m_hovers.at(std::size_t(index)); }

Q_SIGNALS:
    // The user chose the option with `value` (also when it was selected already).
    void activated(const QVariant &value);
    void selectionChanged(const QVariant &value);

protected:
    QSize boundsSizeHint() const override;
    void paintControl(QPainter &painter) override;
    void themeChanged() override;
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QFont labelFont() const;
    void relayout();
    void rebuildHovers();
    void updateHoverEnabled();
    void trackPointer(const QPointF &widgetPoint);
    void act(int index);

    QList<M8SegmentedOption> m_options;
    QVariant m_selection;
    Layout m_layout;
    std::vector<std::unique_ptr<M8HoverModifier>> m_hovers;
    int m_pressed = -1;
    int m_current = -1; // the option chosen last
};

} // namespace quillo
