#pragma once

#include "design/M8Accessible.h"
#include "design/M8Control.h"

#include <QString>
#include <QVariant>

#include <optional>

namespace quillo {

// One entry of a settings page's navigation list, standing for `tag`. It is drawn selected
// (bg2 background, accent bar at the leading edge, a faint accent shadow, ink0 label and accent
// icon) while the shown selection equals its tag; a click anywhere on its background selects it
// and emits selectionPicked(tag). The list is one stop for Tab: only the selected entry takes the
// focus by Tab; with it, Up and Down select the entry above or below among its siblings and take
// the focus there, and Space and Return select the focused one. Stretches to the full width.
// GUI thread.
class M8SettingsNavItem : public M8Control, public M8Accessible
{
    Q_OBJECT

public:
    static constexpr double kMargin = 4.0;
    static constexpr double kPaddingX = 14.0;
    static constexpr double kPaddingY = 10.0;
    static constexpr double kSpacing = 10.0;
    static constexpr double kIconSlot = 18.0;
    static constexpr double kIconSize = 16.0;
    static constexpr double kRadius = 4.0;
    static constexpr double kBarWidth = 3.0;
    static constexpr double kBarInset = 4.0;
    static constexpr double kShadowRadius = 6.0;
    static constexpr double kShadowOpacity = 0.1;

    struct Layout {
        QRectF background; // also the click area
        std::optional<QRectF> icon;
        QRectF label;
        QRectF bar;
    };

    M8SettingsNavItem(const QString &label, const std::optional<QString> &systemImage,
                      const QVariant &tag, const QVariant &selection = {},
                      QWidget *parent = nullptr);

    QString label() const { return m_label; }
    std::optional<QString> systemImage() const { return m_systemImage; }
    QVariant tag() const { return m_tag; }
    QVariant selection() const { return m_selection; }
    // Shows `selection`; emits nothing.
    void setSelection(const QVariant &selection);
    bool isSelected() const { return m_selection == m_tag; }

    // Where the parts go in `bounds` (the entry with its side margins) for a label line
    // `labelHeight` high.
    static Layout layout(const QRectF &bounds, bool hasIcon, double labelHeight);
    // The title role (13), semibold.
    static QFont labelFont();

    QAccessible::Role accessibleRole() const override { return QAccessible::PageTab; }
    QString accessibleFallbackName() const override { return m_label; }
    void addAccessibleStates(QAccessible::State &state) const override;
    // Selects the entry as a click does.
    void accessiblePress() override;

Q_SIGNALS:
    void selectionPicked(const QVariant &tag);

protected:
    QSize boundsSizeHint() const override;
    void paintControl(QPainter &painter) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    Layout currentLayout() const;
    void selectionShown();
    bool inBackground(const QPointF &point) const;

    QString m_label;
    std::optional<QString> m_systemImage;
    QVariant m_tag;
    QVariant m_selection;
    bool m_pressed = false;
};

} // namespace quillo
