#pragma once

#include "core/M8ThemeTypes.h"
#include "design/M8Accessible.h"
#include "design/M8Control.h"

#include <optional>

namespace quillo {

// The accent chooser: five round swatches (pink, lime, amber, cyan, violet) in a row; the
// selected one glows in its colour and wears a ring in ink0. A click on a swatch selects it and
// emits selectionPicked() (also for the selected one). Each swatch's tooltip is its name. The
// row is one Tab stop; with the focus, Left and Right pick the neighbouring swatch.
// Assistive technology sees a group of radio buttons named like the tooltips and hears a new
// choice as from Qt's radio groups. GUI thread.
class M8SwatchPicker : public M8Control, public M8Accessible
{
    Q_OBJECT

public:
    static constexpr double kCell = 28.0;
    static constexpr double kSpacing = 8.0;
    static constexpr double kDot = 20.0;
    static constexpr double kRing = 26.0;
    static constexpr double kRingWidth = 2.0;
    static constexpr double kGlowRadius = 8.0;
    static constexpr double kGlowOpacity = 0.6;

    explicit M8SwatchPicker(M8Theme::Accent selection = M8Theme::Accent::amber,
                            QWidget *parent = nullptr);

    M8Theme::Accent selection() const { return m_selection; }
    // Shows `selection` and tells assistive technology; emits no signal.
    void setSelection(M8Theme::Accent selection);

    // The swatch's colour: the accent's own, in both schemes.
    static QColor swatchColor(M8Theme::Accent accent);
    // "Pink", "Lime", "Amber", "Cyan", "Violet".
    static QString helpText(M8Theme::Accent accent);
    // The cell of the swatch at `index` (0…4), relative to the row's top left.
    static QRectF cellRect(int index);
    static QRectF dotRect(int index);
    static QRectF ringRect(int index);
    // The swatch under a point relative to the row's top left.
    static std::optional<M8Theme::Accent> swatchAt(const QPointF &point);
    static QSizeF rowSize();

    // What a click on the swatch does.
    void pick(M8Theme::Accent accent);

    QAccessible::Role accessibleRole() const override { return QAccessible::Grouping; }
    QAccessibleInterface *createAccessibleInterface(QWidget *self) override;

Q_SIGNALS:
    void selectionPicked(M8Theme::Accent accent);

protected:
    QSize boundsSizeHint() const override;
    void paintControl(QPainter &painter) override;
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::optional<M8Theme::Accent> swatchAtWidgetPoint(const QPointF &point) const;

    M8Theme::Accent m_selection;
    std::optional<M8Theme::Accent> m_pressed;
};

} // namespace quillo
