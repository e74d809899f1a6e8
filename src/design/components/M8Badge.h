#pragma once

#include "core/M8ThemeTypes.h"
#include "design/M8Accessible.h"
#include "design/M8Control.h"
#include "design/M8Theme.h"

#include <QColor>
#include <QSizeF>
#include <QString>

namespace quillo {

class Theme;

// A short tag in a tinted rounded box: small bold monospaced text (upper-cased unless asked not
// to), coloured by its tone, 3 above and below and 9 to the sides, with a 1 pt border inside a
// 4-radius box. GUI thread.
class M8Badge : public M8Control, public M8Accessible
{
    Q_OBJECT

public:
    static constexpr double kPaddingV = 3;
    static constexpr double kPaddingH = 9;
    static constexpr double kRadius = 4;
    static constexpr double kTracking = 0.5;

    // The colours of a tone.
    struct Colors {
        QColor fill;
        QColor text;
        QColor border;

        bool operator==(const Colors &) const = default;
    };
    static Colors colors(M8Tone tone, const M8Theme::Palette &palette, const QColor &accent,
                         const QColor &accentText);

    // Bold, monospaced in both type modes, 9 at the medium scale.
    static M8Theme::FontChoice fontChoice(const M8Theme::Typography &typography);
    // fontChoice() of `typography`, tracked 0.5.
    static QFont font(const M8Theme::Typography &typography);
    // The natural size of a badge showing `shown` (the text as drawn) in `font`.
    static QSizeF naturalSize(const QString &shown, const QFont &font);
    // Draws a badge showing `shown` in `box` with the theme's colours for `tone`; what the
    // widget paints, for views that draw badges without one (list rows).
    static void paint(QPainter &painter, const QRectF &box, const QString &shown, M8Tone tone,
                      const QFont &font, const Theme &theme);

    explicit M8Badge(const QString &text = {}, M8Tone tone = M8Tone::neutral,
                     bool uppercased = true, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    M8Tone tone() const { return m_tone; }
    void setTone(M8Tone tone);
    bool isUppercased() const { return m_uppercased; }
    void setUppercased(bool uppercased);

    // The text as drawn.
    QString displayedText() const { return m_uppercased ? m_text.toUpper() : m_text; }
    // fontChoice() of the current theme, tracked 0.5.
    QFont badgeFont() const;

    QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }

protected:
    QSize boundsSizeHint() const override;
    void paintControl(QPainter &painter) override;

private:
    void contentChanged();

    QString m_text;
    M8Tone m_tone;
    bool m_uppercased;
};

} // namespace quillo
