#pragma once

#include <QWidget>

namespace quillo {

// A 1-point rule in the theme's border1: a horizontal one is as wide as its row, a vertical one
// as high as its column. GUI thread.
class M8Rule : public QWidget
{
    Q_OBJECT

public:
    explicit M8Rule(Qt::Orientation orientation, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace quillo
