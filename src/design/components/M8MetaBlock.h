#pragma once

#include "design/M8Accessible.h"
#include "design/M8Control.h"
#include "design/M8Theme.h"

#include <QString>

namespace quillo {

// One fact as a block: the upper-cased caption (bold, monospaced, 10 at the medium scale,
// tracked 0.8, ink3) above the value as given (semibold, monospaced, 11, ink0), 2 apart, both
// wrapping. GUI thread.
class M8MetaBlock : public M8Control, public M8Accessible
{
    Q_OBJECT

public:
    static constexpr double kSpacing = 2;
    static constexpr double kLabelTracking = 0.8;

    static M8Theme::FontChoice labelFontChoice(const M8Theme::Typography &typography);
    static M8Theme::FontChoice valueFontChoice(const M8Theme::Typography &typography);

    explicit M8MetaBlock(const QString &label = {}, const QString &value = {},
                         QWidget *parent = nullptr);

    QString label() const { return m_label; }
    void setLabel(const QString &label);
    QString value() const { return m_value; }
    void setValue(const QString &value);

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
    void contentChanged();

    QString m_label;
    QString m_value;
};

} // namespace quillo
