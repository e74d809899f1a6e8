#pragma once

#include "design/M8Theme.h"
#include "design/components/M8PressableButton.h"

#include <QColor>
#include <QRectF>
#include <QString>

namespace quillo {

// The small call-to-action button in the accent: an optional symbol and the upper-cased,
// letter-spaced title in the accent text colour with its glow, inside a lightly tinted,
// accent-bordered rectangle 28 high, as wide as its content. Grows to 1.02 under the pointer and
// shrinks to 0.98 while pressed; dimmed while disabled (see M8PressableButton); emits clicked().
// GUI thread.
class M8AccentButton : public M8PressableButton
{
    Q_OBJECT

public:
    static constexpr double kHeight = 28;
    static constexpr double kPadding = 12;
    static constexpr double kSpacing = 6;
    static constexpr double kSymbolSize = 13;
    static constexpr double kRadius = 4;

    // Where the parts go for a title `titleWidth` wide, with or without a symbol, the button's
    // left edge at 0 and its top at 0.
    struct Layout {
        QSizeF size;
        QRectF symbol; // empty without a symbol
        QRectF title;
    };
    static Layout layout(double titleWidth, bool hasSymbol);

    // The fill (the accent at 10 %) and the border (the accent at 60 %).
    static QColor fillColor(const QColor &accent);
    static QColor borderColor(const QColor &accent);

    explicit M8AccentButton(const QString &title = {}, const QString &systemImage = {},
                            QWidget *parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    // A symbol name (see Glyphs); empty for none.
    QString systemImage() const { return m_systemImage; }
    void setSystemImage(const QString &systemImage);

    // The title as shown: upper-cased.
    QString displayedTitle() const { return m_title.toUpper(); }
    // Bold, monospaced in both type modes, 10 at the medium scale; tracked 1.2 when drawn.
    static M8Theme::FontChoice titleFontChoice(const M8Theme::Typography &typography);
    QFont titleFont() const;

protected:
    QSize boundsSizeHint() const override;
    void paintLabel(QPainter &painter) override;
    void themeChanged() override;

private:
    Layout currentLayout() const;
    void contentChanged();

    QString m_title;
    QString m_systemImage;
};

} // namespace quillo
