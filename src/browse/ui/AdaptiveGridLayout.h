#pragma once

#include <QLayout>
#include <QList>

namespace quillo {

// A grid filled row by row with as many columns as the width holds, each at least the least
// column width, all sharing the width equally; each row is as tall as its tallest item. Its
// height follows its width. GUI thread.
class AdaptiveGridLayout : public QLayout
{
public:
    AdaptiveGridLayout(double minimumColumnWidth, double spacing, QWidget *parent = nullptr);
    ~AdaptiveGridLayout() override;

    double minimumColumnWidth() const { return m_minimumColumnWidth; }
    void setMinimumColumnWidth(double width);
    // How many columns fit `width`; at least one.
    int columns(int width) const;

    void addItem(QLayoutItem *item) override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int count() const override { return int(m_items.size()); }
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;

private:
    // Lays the items out in `rect` when `apply`; the height they take.
    int arrange(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> m_items;
    double m_minimumColumnWidth;
    double m_spacing;
};

} // namespace quillo
