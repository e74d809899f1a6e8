#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <optional>

class QHBoxLayout;

namespace quillo {

// A titled panel grouping a row of knobs (or other controls) under a small heading: the title in
// capitals over the row, on a rounded panel. It takes no input of its own. GUI thread.
class M8KnobCluster : public QWidget
{
public:
    static constexpr int kHorizontalInset = 8;
    static constexpr int kVerticalInset = 6;
    static constexpr int kHeadingSpacing = 4;
    static constexpr int kItemSpacing = 12;
    static constexpr double kRadius = 6.0;

    explicit M8KnobCluster(const QString &title, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    // The heading's colour; none: ink3.
    void setTint(std::optional<QColor> tint);
    QColor headingColour() const;
    QFont headingFont() const;
    // Where the heading is drawn.
    QRectF headingRect() const;

    // Adds `widget` at the end of the row, aligned to the row's top.
    void addWidget(QWidget *widget);
    QHBoxLayout &row() const { return *m_row; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void updateMargins();

    QString m_title;
    std::optional<QColor> m_tint;
    QHBoxLayout *m_row;
};

} // namespace quillo
