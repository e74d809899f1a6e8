#pragma once

#include "design/M8Accessible.h"
#include "design/M8Control.h"

#include <QColor>
#include <QString>

#include <optional>

namespace quillo {

namespace M8Theme {
struct Palette;
}

// The closed face of a dropdown: a field-like box with a bold label on the left and a small
// downward chevron at the trailing edge. A click anywhere on it, or Space or Return while it has
// the focus (it takes it by Tab), emits clicked(). Width from the label or the container; at
// least 32 high. Assistive technology reads it as a push button named by its label, after the
// caption when it has one ("Folder, /Samples"). GUI thread.
class M8DropdownButton : public M8Control, public M8Accessible
{
    Q_OBJECT

public:
    static constexpr double kMinHeight = 32.0;
    static constexpr double kPadding = 8.0;
    static constexpr double kSpacing = 8.0;
    static constexpr double kRadius = 4.0;
    static constexpr double kChevronSize = 9.0;

    struct Layout {
        QRectF label;   // the label's box; the text is elided in the middle to its width
        QRectF chevron; // kChevronSize square at the trailing edge, centred vertically
    };

    explicit M8DropdownButton(const QString &label = {}, QWidget *parent = nullptr);

    QString label() const { return m_label; }
    void setLabel(const QString &label);
    // What the button chooses, said before its label; empty for none.
    QString caption() const { return m_caption; }
    void setCaption(const QString &caption);
    bool isPlaceholder() const { return m_placeholder; }
    void setPlaceholder(bool placeholder);
    std::optional<QColor> tint() const { return m_tint; }
    void setTint(std::optional<QColor> tint);

    // The label's colour: the tint when given, else ink2 for a placeholder or a disabled button,
    // else ink0.
    static QColor labelColor(const M8Theme::Palette &palette, bool placeholder, bool enabled,
                             const std::optional<QColor> &tint);
    // The fill: bg3 while hovered (amount 1) and enabled, bg2 otherwise.
    static QColor fillColor(const M8Theme::Palette &palette, double hoverAmount, bool enabled);
    static Layout layout(const QRectF &bounds);
    // The bounds' size for a label `labelWidth` wide.
    static QSizeF sizeFor(double labelWidth);
    // The caption font: caption role, bold, tracked 1.2.
    static QFont labelFont();

    QAccessible::Role accessibleRole() const override { return QAccessible::PushButton; }
    QString accessibleFallbackName() const override;
    void accessiblePress() override { Q_EMIT clicked(); }

Q_SIGNALS:
    void clicked();

protected:
    QSize boundsSizeHint() const override;
    QSize boundsMinimumSizeHint() const override;
    void paintControl(QPainter &painter) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_label;
    QString m_caption;
    bool m_placeholder = false;
    std::optional<QColor> m_tint;
    bool m_pressed = false;
};

} // namespace quillo
