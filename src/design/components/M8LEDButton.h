#pragma once

#include "design/components/M8PressableButton.h"

#include <QRectF>
#include <QString>

#include <optional>

namespace quillo {

// A push button with a lamp: the lamp shows a state the owner supplies (isLit()), and the plate
// is highlighted while what the button opens is showing (isOpen()). Every click (or Space while
// it has the focus) emits clicked(). At least 32 high, 8 inset on each side. Assistive technology
// sees a button named by the capitalised label, valued "On" or "Off" by the lamp. GUI thread.
class M8LEDButton : public M8PressableButton
{
public:
    static constexpr double kMinHeight = 32;
    static constexpr double kInset = 8;
    static constexpr double kSpacing = 6;

    struct Layout {
        QSizeF size;
        QRectF lamp;
        QRectF name;
    };
    // The parts for a name `name` in size, the button's top left at the origin.
    static Layout layout(const QSizeF &name);

    explicit M8LEDButton(const QString &label = {}, QWidget *parent = nullptr);

    QString label() const { return m_label; }
    void setLabel(const QString &label);
    bool isLit() const { return m_lit; }
    void setLit(bool lit);
    bool isOpen() const { return m_open; }
    // `eased`: the open look follows with the 0.15 s ease-out; otherwise it changes at once.
    void setOpen(bool open, bool eased = false);
    // 0…1: how far the open look shows.
    AnimatedValue &openAnimation() { return m_openAmount; }
    std::optional<QString> help() const { return m_help; }
    void setHelp(const std::optional<QString> &help);

    QString accessibleValueText() const override;
    void addAccessibleStates(QAccessible::State &state) const override { state.pressed = m_lit; }

protected:
    QSize boundsSizeHint() const override;
    void paintLabel(QPainter &painter) override;
    void themeChanged() override;

private:
    QFont nameFont() const;
    Layout currentLayout() const;
    void changed();

    QString m_label;
    bool m_lit = false;
    bool m_open = false;
    AnimatedValue m_openAmount;
    std::optional<QString> m_help;
};

} // namespace quillo
