#pragma once

#include "design/M8Accessible.h"
#include "design/M8Control.h"

#include <QColor>
#include <QString>

#include <optional>

class QAbstractButton;

namespace quillo {

// A dropdown-looking box split in two: the label part emits clicked(), the square chevron part
// at the trailing edge emits menuClicked(); a 1-wide rule between them answers neither. Each
// part has its own hover fill and tooltip; the chevron part's tooltip is also its accessible
// name. Width from the container; at least 32 high. GUI thread.
class M8SplitDropdownButton : public M8Control, public M8Accessible
{
    Q_OBJECT

public:
    static constexpr double kChevronPartWidth = 32.0;
    static constexpr double kDividerWidth = 1.0;

    struct Layout {
        QRectF labelPart;
        QRectF divider;
        QRectF chevronPart;
    };

    explicit M8SplitDropdownButton(const QString &label = {}, QWidget *parent = nullptr);
    ~M8SplitDropdownButton() override;

    QString label() const { return m_label; }
    void setLabel(const QString &label);
    bool isPlaceholder() const { return m_placeholder; }
    void setPlaceholder(bool placeholder);
    std::optional<QColor> tint() const { return m_tint; }
    void setTint(std::optional<QColor> tint);
    // Tooltip of the label part; none shows the label itself.
    void setLabelHelp(const std::optional<QString> &help);
    // Tooltip and accessible name of the chevron part; none gives "Choose".
    void setChevronHelp(const std::optional<QString> &help);

    static Layout layout(const QRectF &bounds);

    QAbstractButton *labelPart() const;
    QAbstractButton *chevronPart() const;

    // A group named by the label around the two parts, each a push button.
    QAccessible::Role accessibleRole() const override { return QAccessible::Grouping; }
    QString accessibleFallbackName() const override { return m_label; }

Q_SIGNALS:
    void clicked();
    void menuClicked();

protected:
    QSize boundsSizeHint() const override;
    QSize boundsMinimumSizeHint() const override;
    void paintControl(QPainter &painter) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class Part;
    friend class Part;

    void updateHelp();

    QString m_label;
    bool m_placeholder = false;
    std::optional<QColor> m_tint;
    std::optional<QString> m_labelHelp;
    std::optional<QString> m_chevronHelp;
    Part *m_labelPart;
    Part *m_chevronPart;
};

} // namespace quillo
