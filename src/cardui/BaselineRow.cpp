/*
 * Puts two widgets side by side and moves one of them down so that their first baselines meet.
 * Each sits in a column that starts with a resizable gap. The row measures both texts through the
 * functions it was given and sizes the gaps, once when built and again at a theme change.
 */
#include "cardui/BaselineRow.h"

#include "design/Theme.h"
#include "design/components/LineText.h"
#include "design/components/WrappedText.h"

#include <QBoxLayout>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace quillo {

namespace {

// The gap comes back through the reference but belongs to the column. The stretch below the text
// takes spare height, so the text stays right under its gap.
QVBoxLayout *offsetColumn(QWidget *text, QSpacerItem *&gap)
{
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    gap = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
    column->addItem(gap);
    column->addWidget(text);
    column->addStretch(1);
    return column;
}

} // namespace

BaselineRow::BaselineRow(QWidget *label, Ascent labelAscent, QWidget *value, Ascent valueAscent,
                         int spacing, QWidget *parent)
    : QWidget(parent), m_labelAscent(std::move(labelAscent)), m_valueAscent(std::move(valueAscent))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    row->addLayout(offsetColumn(label, m_labelGap));
    row->addLayout(offsetColumn(value, m_valueGap), 1);
    connect(&Theme::current(), &Theme::changed, this, &BaselineRow::alignBaselines);
    alignBaselines();
}

BaselineRow::Ascent BaselineRow::ascentOf(const LineText *text)
{
    return [text] {
        // Drawn centred in a box as high as its line.
        const QFontMetricsF metrics(text->style().font());
        return (std::ceil(metrics.height()) - metrics.height()) / 2 + metrics.ascent();
    };
}

BaselineRow::Ascent BaselineRow::ascentOf(const WrappedText *text)
{
    return [text] { return WrappedText::firstAscent(text->text(), text->style().font()); };
}

void BaselineRow::alignBaselines()
{
    // With ascents of 14.6 for the value and 11.2 for the label, shift is 3: the label goes down 3
    // and the value stays. A negative shift moves the value instead.
    const int shift = int(std::lround(m_valueAscent() - m_labelAscent()));
    m_labelGap->changeSize(0, std::max(shift, 0), QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_valueGap->changeSize(0, std::max(-shift, 0), QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A resized spacer takes effect only when the layout is worked out again.
    layout()->invalidate();
}

} // namespace quillo
