#pragma once

#include "design/AnimatedValue.h"
#include "design/M8ThemePalette.h"
#include "design/components/M8PressableButton.h"

#include <QColor>
#include <QString>

#include <optional>

namespace quillo {

// A 32 × 32 button that shows only a symbol (12, bold) in its tint (ink1 when none; ink2 while
// disabled), with a bg3 rounded fill while the pointer is over it and it is enabled. Its
// accessible name is also its tooltip. Emits clicked(). GUI thread.
class M8IconButton : public M8PressableButton
{
public:
    static constexpr double kSide = 32;
    static constexpr double kGlyphSize = 12;
    static constexpr double kRadius = 4;

    // The glyph's colour: ink2 while disabled, else the tint, else ink1.
    static QColor glyphColor(bool enabled, const std::optional<QColor> &tint,
                             const M8Theme::Palette &palette);

    explicit M8IconButton(const QString &systemImage = {}, const QString &accessibilityLabel = {},
                          const std::optional<QColor> &tint = std::nullopt,
                          QWidget *parent = nullptr);

    QString systemImage() const { return m_systemImage; }
    void setSystemImage(const QString &systemImage);
    QString accessibilityLabel() const { return m_accessibilityLabel; }
    // The spoken name and the tooltip.
    void setAccessibilityLabel(const QString &label);
    std::optional<QColor> tint() const { return m_tint; }
    void setTint(const std::optional<QColor> &tint);

    // 0...1, easing toward isPointerInside() (enabled or not) over 0.15 s.
    double pointerHover() const { return m_hover.value(); }
    AnimatedValue &pointerHoverAnimation() { return m_hover; }

protected:
    QSize boundsSizeHint() const override;
    void paintLabel(QPainter &painter) override;
    void pointerInsideChanged(bool inside) override;

private:
    QString m_systemImage;
    QString m_accessibilityLabel;
    std::optional<QColor> m_tint;
    AnimatedValue m_hover;
};

} // namespace quillo
