#pragma once

#include "design/M8Control.h"

#include <QColor>
#include <QString>

#include <functional>

namespace quillo {

// A symbol (see Glyphs) of a fixed size in a colour read from the theme, centred in a box that
// may be wider than the symbol. GUI thread.
class SymbolView : public M8Control
{
public:
    SymbolView(const QString &name, double size, std::function<QColor()> colour,
               QWidget *parent = nullptr, double boxWidth = 0);

    QString name() const { return m_name; }
    void setName(const QString &name);
    void setColour(std::function<QColor()> colour);
    QColor colour() const { return m_colour(); }

protected:
    QSize boundsSizeHint() const override;
    void paintControl(QPainter &painter) override;

private:
    QString m_name;
    double m_size;
    double m_boxWidth;
    std::function<QColor()> m_colour;
};

} // namespace quillo
