#pragma once

#include "design/M8Theme.h"

#include <QWidget>

namespace quillo {

// A strip in one palette colour (none: transparent), with a 1 pt line in border1 along its
// bottom when asked: the header and footer bars of sheets and screens, and their separator
// lines. Repaints when the theme changes. GUI thread.
class PaletteBand : public QWidget
{
public:
    explicit PaletteBand(QColor M8Theme::Palette::*fill, bool bottomLine = false,
                         QWidget *parent = nullptr);

    // A full-width line in border1, 1 high.
    static PaletteBand *rule(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor M8Theme::Palette::*m_fill;
    bool m_bottomLine;
};

} // namespace quillo
