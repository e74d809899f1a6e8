#pragma once

#include "design/M8Accessible.h"
#include "design/M8Control.h"
#include "design/M8Theme.h"

#include <QString>

namespace quillo {

// One fact as a row: the upper-cased caption at the left (bold, monospaced, 9 at the medium
// scale, tracked 1.2, ink2; it wraps) and the value as given at the right edge (semibold,
// monospaced, 12, ink0; one line, shortened in the middle), on a shared first baseline, at least
// 28 apart (10, a flexible space of at least 8, 10). GUI thread.
class M8StatRow : public M8Control, public M8Accessible
{
    Q_OBJECT

public:
    static constexpr double kSpacing = 10;
    static constexpr double kMinimumSpace = 8;
    // The least room between caption and value.
    static constexpr double kGap = 2 * kSpacing + kMinimumSpace;
    static constexpr double kLabelTracking = 1.2;

    // How a row `width` wide shares itself between a caption and a value of these natural
    // widths: each keeps its natural width when both fit; otherwise the one that fits in half the
    // room keeps it and the other takes the rest; else each takes half.
    struct Widths {
        double label;
        double value;

        bool operator==(const Widths &) const = default;
    };
    static Widths widths(double width, double labelNatural, double valueNatural);

    static M8Theme::FontChoice labelFontChoice(const M8Theme::Typography &typography);
    static M8Theme::FontChoice valueFontChoice(const M8Theme::Typography &typography);

    explicit M8StatRow(const QString &label = {}, const QString &value = {},
                       QWidget *parent = nullptr);

    QString label() const { return m_label; }
    void setLabel(const QString &label);
    QString value() const { return m_value; }
    void setValue(const QString &value);

    // The value as drawn in `width`: elided in the middle when it does not fit.
    QString shownValue(double width) const;
    QFont labelFont() const;
    QFont valueFont() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // Static text named by the caption, valued by the value.
    QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
    QString accessibleValueText() const override { return m_value; }

protected:
    QSize boundsSizeHint() const override;
    QSize boundsMinimumSizeHint() const override;
    void paintControl(QPainter &painter) override;

private:
    struct Placement {
        Widths widths;
        double labelTop;
        double valueTop;
        double height;
    };
    Placement place(double width) const;
    void contentChanged();

    QString m_label;
    QString m_value;
};

} // namespace quillo
