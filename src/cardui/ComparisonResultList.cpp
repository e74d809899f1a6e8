#include "cardui/ComparisonResultList.h"

#include "cardui/ChangeKindWord.h"
#include "design/Glyphs.h"
#include "design/M8Theme.h"
#include "design/Theme.h"
#include "design/components/OptionRowAccessible.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace quillo {

ComparisonResultRows::ComparisonResultRows(QWidget *parent) : M8Control(parent)
{
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void ComparisonResultRows::setDiffs(const QList<FileDiff> &diffs)
{
    if (m_diffs == diffs)
        return;
    m_diffs = diffs;
    updateGeometry();
    update();
}

QString ComparisonResultRows::symbolName(FileDiff::Kind kind)
{
    switch (kind) {
    case FileDiff::Kind::added:
        return QStringLiteral("plus.circle.fill");
    case FileDiff::Kind::modified:
        return QStringLiteral("pencil.circle.fill");
    case FileDiff::Kind::deleted:
        return QStringLiteral("minus.circle.fill");
    }
    return {};
}

QColor ComparisonResultRows::symbolColour(FileDiff::Kind kind)
{
    const M8Theme::Palette &palette = Theme::current().m8Palette();
    switch (kind) {
    case FileDiff::Kind::added:
        return palette.ok;
    case FileDiff::Kind::modified:
        return palette.warn;
    case FileDiff::Kind::deleted:
        return palette.err;
    }
    return palette.ink0;
}

QFont ComparisonResultRows::pathFont()
{
    return Theme::current().m8Typography().monoFont(M8Theme::baseSize(M8Theme::TextRole::micro),
                                                    QFont::Normal);
}

double ComparisonResultRows::rowHeight() const
{
    return std::ceil(QFontMetricsF(pathFont()).height() + 2 * kPaddingV);
}

int ComparisonResultRows::rowAt(const QPointF &point) const
{
    const QPointF local = point - bounds().topLeft();
    if (local.y() < 0 || local.x() < 0 || local.x() > bounds().width())
        return -1;
    const int row = static_cast<int>(local.y() / rowHeight());
    return row < m_diffs.size() ? row : -1;
}

QRectF ComparisonResultRows::pathRect(int row) const
{
    const double left = kPaddingH + kSymbolFrame + kSpacing;
    return QRectF(bounds().left() + left, bounds().top() + row * rowHeight() + kPaddingV,
                  std::max(0.0, bounds().width() - left - kPaddingH), rowHeight() - 2 * kPaddingV);
}

QAccessibleInterface *ComparisonResultRows::createAccessibleInterface(QWidget *self)
{
    return new OptionRowAccessible(
        self, QAccessible::List,
        {QAccessible::ListItem,
         [this] { return int(m_diffs.size()); },
         [this](int i) { return m_diffs.at(i).path; },
         [this](int i) { return changeKindWord(m_diffs.at(i).kind); },
         [](int) { return false; },
         [](int) { return true; },
         [this](int i) { return QRectF(0, i * rowHeight(), width(), rowHeight()).toAlignedRect(); },
         {}});
}

QString ComparisonResultRows::displayedPath(int row) const
{
    return QFontMetricsF(pathFont())
        .elidedText(m_diffs.at(row).path, Qt::ElideMiddle, pathRect(row).width());
}

QSize ComparisonResultRows::boundsSizeHint() const
{
    return QSize(200, static_cast<int>(rowHeight() * m_diffs.size()));
}

void ComparisonResultRows::paintControl(QPainter &painter)
{
    if (m_diffs.isEmpty())
        return;
    const M8Theme::Palette &palette = theme().m8Palette();
    const double height = rowHeight();
    const QFont font = pathFont();
    const double symbolSize = std::ceil(QFontMetricsF(font).ascent()) + 1;
    // Only the rows the exposed area touches.
    const QRectF exposed = visibleRegion().boundingRect();
    const int first = std::max(0, static_cast<int>((exposed.top() - bounds().top()) / height));
    const int last = std::min<int>(m_diffs.size() - 1,
                                   static_cast<int>((exposed.bottom() - bounds().top()) / height));
    painter.setFont(font);
    for (int row = first; row <= last; ++row) {
        const FileDiff &diff = m_diffs.at(row);
        const double top = bounds().top() + row * height;
        const QRectF symbolBox(bounds().left() + kPaddingH, top + kPaddingV, kSymbolFrame,
                               height - 2 * kPaddingV);
        Glyphs::draw(painter, symbolName(diff.kind), symbolBox, symbolSize, QFont::Normal,
                     symbolColour(diff.kind));
        painter.setPen(palette.ink0);
        painter.drawText(pathRect(row), Qt::AlignLeft | Qt::AlignVCenter, displayedPath(row));
        painter.fillRect(QRectF(bounds().left(), top + height - 1, bounds().width(), 1),
                         palette.border1);
    }
}

bool ComparisonResultRows::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int row = rowAt(help->pos());
        if (row >= 0)
            QToolTip::showText(help->globalPos(), m_diffs.at(row).path, this);
        else
            QToolTip::hideText();
        return true;
    }
    return M8Control::event(event);
}

ComparisonResultList::ComparisonResultList(QWidget *parent)
    : ScrollArea(parent), m_rows(new ComparisonResultRows)
{
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setWidget(m_rows);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The background follows the theme.
    const auto paintBackground = [this] {
        QPalette colours = viewport()->palette();
        colours.setColor(QPalette::Window, Theme::current().m8Palette().bg0);
        viewport()->setPalette(colours);
        viewport()->setAutoFillBackground(true);
    };
    paintBackground();
    connect(&Theme::current(), &Theme::changed, this, paintBackground);
}

} // namespace quillo
