#pragma once

#include "design/M8LearnOutline.h"
#include "design/M8MIDILearnContext.h"
#include "design/M8Theme.h"
#include "design/M8ThemePalette.h"
#include "design/components/M8OptionRow.h"

#include <QColor>
#include <QList>
#include <QRectF>

#include <optional>

namespace quillo {

// The segmented control: a row of segments, each showing an option's label or symbol, inside one
// rounded frame; selected segments are filled with the accent. Choosing a segment selects its
// option (see M8OptionRow), except while MIDI learn is on and the control has a control id: then
// it makes the control the learn target and leaves the selection alone. A bound control shows the
// MIDI dot on its top right corner and names its binding in the segments' tooltips. GUI thread.
class M8Segmented : public M8OptionRow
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

    int optionAt(const QPointF &widgetPoint) const override;
    // A segment's fill in widget coordinates.
    QRectF optionRect(int index) const override;
    // The label, with the binding when there is one.
    QString optionHelp(int index) const override;
    QAccessible::Role optionRole() const override { return QAccessible::RadioButton; }
    // The tooltip over `widgetPoint`; empty between segments.
    QString toolTipAt(const QPointF &widgetPoint) const;
    M8LearnOutline &learnOutline() { return m_outline; }

protected:
    QSize boundsSizeHint() const override;
    void paintControl(QPainter &painter) override;
    void themeChanged() override;
    bool event(QEvent *event) override;
    void choose(int index) override;
    void optionsChanged() override { relayout(); }

private:
    QFont labelFont() const;
    Layout currentLayout() const;
    void relayout();

    bool m_compact = false;
    std::optional<QString> m_midiID;
    M8MIDILearnContext m_learn;
    Layout m_layout;
    M8LearnOutline m_outline;
};

} // namespace quillo
