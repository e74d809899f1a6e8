#pragma once

#include "design/M8Control.h"
#include "design/M8LearnOutline.h"
#include "design/M8MIDILearnContext.h"
#include "design/M8Theme.h"
#include "design/M8ThemePalette.h"
#include "design/controls/M8HoverModifier.h"
#include "design/controls/M8SegmentedOption.h"

#include <QColor>
#include <QList>
#include <QRectF>

#include <memory>
#include <optional>
#include <vector>

namespace quillo {

// The segmented control: a row of segments, each showing an option's label or symbol, inside one
// rounded frame; the segment whose value equals the selection is filled with the accent. A click
// on an enabled segment selects its option (emitting activated() even when it was selected
// already), or, while MIDI learn is on and the control has a control id, makes the control the
// learn target instead. A bound control shows the MIDI dot on its top right corner and names its
// binding in the segments' tooltips. With the keyboard focus (by Tab) Left and Right choose the
// neighbouring enabled option. GUI thread.
class M8Segmented : public M8Control
{
    Q_OBJECT

public:
    static constexpr double kSpacing = 2;         // between segments
    static constexpr double kRowPadding = 2;      // left and right of the row
    static constexpr double kVerticalPadding = 2; // above and below each segment
    static constexpr double kMinSegmentHeight = 28;
    static constexpr double kFrameRadius = 4;
    static constexpr double kSegmentRadius = 2;
    static constexpr double kGlowRadius = 6;
    static constexpr double kSymbolSize = 18;
    static constexpr QSizeF kSymbolFrame{24, 22};
    static constexpr double kDisabledOpacity = 0.4;

    static double horizontalPadding(bool compact) { return compact ? 7 : 12; }

    // The frame's size and, from its top left corner, each segment's fill and hit area (the fill
    // with the vertical padding), for segment contents of the given sizes.
    struct Layout {
        QSizeF size;
        QList<QRectF> fills;
        QList<QRectF> hitAreas;
    };
    static Layout layout(const QList<QSizeF> &contents, bool compact);

    // How one segment looks. `hover` is the eased hover amount.
    struct SegmentLook {
        QColor fill;       // accent when selected, bg3 as hovered, clear otherwise
        QColor foreground; // black when selected, ink1 otherwise
        double opacity;    // 0.4 for a disabled option
        bool glow;         // the accent glow, when selected
    };
    static SegmentLook segmentLook(bool selected, double hover, bool disabled,
                                   const M8Theme::Palette &palette, const QColor &accent);

    // The label, then " · MIDI " and the binding text when there is one.
    static QString helpText(const QString &label, const std::optional<QString> &binding);

    // The labels' font: bold, monospaced in both type modes, at the caption size of the type
    // scale; tracked 1.2 when drawn.
    static M8Theme::FontChoice labelFontChoice(const M8Theme::Typography &typography);

    explicit M8Segmented(QWidget *parent = nullptr);
    ~M8Segmented() override;

    QList<M8SegmentedOption> options() const { return m_options; }
    void setOptions(const QList<M8SegmentedOption> &options);

    QVariant selection() const { return m_selection; }
    void setSelection(const QVariant &selection);

    bool isCompact() const { return m_compact; }
    void setCompact(bool compact);

    // The control id its MIDI bindings are stored under; none keeps it out of MIDI learn.
    std::optional<QString> midiID() const { return m_midiID; }
    void setMidiID(const std::optional<QString> &midiID);

    const M8MIDILearnContext &learnContext() const { return m_learn; }
    void setLearnContext(const M8MIDILearnContext &context);
    M8MIDILearnContext::Role learnRole() const { return m_learn.role(m_midiID); }
    // Whether the MIDI dot shows: a binding exists and learning is off.
    bool showsMIDIDot() const;

    bool isSelected(int index) const;
    // The control and the option are enabled.
    bool isOptionEnabled(int index) const;
    // Does what a click on option `index` does; nothing for a disabled or missing option.
    void clickOption(int index);
    // The segment whose hit area holds `widgetPoint`, or -1.
    int segmentAt(const QPointF &widgetPoint) const;
    // A segment's fill in widget coordinates.
    QRectF segmentRect(int index) const;
    // The tooltip over `widgetPoint`; empty between segments.
    QString toolTipAt(const QPointF &widgetPoint) const;
    M8HoverModifier &segmentHover(int index) { return *m_hovers.at(std::size_t(index)); }
    M8LearnOutline &learnOutline() { return m_outline; }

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
    Layout currentLayout() const;
    void relayout();
    void rebuildHovers();
    void updateHoverEnabled();
    void trackPointer(const QPointF &widgetPoint);
    void act(int index);

    QList<M8SegmentedOption> m_options;
    QVariant m_selection;
    bool m_compact = false;
    std::optional<QString> m_midiID;
    M8MIDILearnContext m_learn;
    Layout m_layout;
    std::vector<std::unique_ptr<M8HoverModifier>> m_hovers;
    M8LearnOutline m_outline;
    int m_pressed = -1;
    int m_current = -1; // the option chosen last
};

} // namespace quillo
