/*
 * Stacks a painted header over a body column that addWidget() fills from top to bottom. The header
 * measures its title and passes the numbers to headerLayout(); that one result gives both its size
 * hint and the places where it paints, so a change to the geometry belongs there and reaches both.
 */
#include "design/components/M8SettingsSection.h"

#include "design/M8Accessible.h"
#include "design/M8Control.h"
#include "design/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace quillo {

void addLeadingAligned(QVBoxLayout *column, QWidget *child)
{
    // Preferred and Expanding carry the grow flag, Fixed and Maximum do not. An empty alignment
    // lets the widget fill the column's width; AlignLeft holds it to its own.
    const bool grows = child->sizePolicy().horizontalPolicy() & QSizePolicy::GrowFlag;
    column->addWidget(child, 0, grows ? Qt::Alignment() : Qt::AlignLeft);
}

// The square, the title and the rule under them; read as the title.
class M8SettingsSection::Header : public M8Control, public M8Accessible
{
public:
    // The title is kept twice: as given for the accessible name, in capitals for measuring and
    // drawing.
    Header(const QString &title, QWidget *parent)
        : M8Control(parent), m_name(title), m_title(title.toUpper())
    {}

    QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
    QString accessibleFallbackName() const override { return m_name; }

protected:
    HeaderLayout currentLayout() const
    {
        const QFontMetricsF metrics(titleFont());
        return headerLayout(metrics.horizontalAdvance(m_title), metrics.ascent(),
                            metrics.descent());
    }
    QSize boundsSizeHint() const override
    {
        const QSizeF size = currentLayout().size;
        // Rounded up, so that a fractional text width is not cut off at the right.
        return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
    }
    void paintControl(QPainter &painter) override
    {
        const Theme &current = theme();
        const HeaderLayout parts = currentLayout();
        // The layout counts from the header's own top left, so each part is shifted to where the
        // bounds begin.
        const QPointF origin = bounds().topLeft();
        painter.fillRect(parts.square.translated(origin), current.m8Accent());
        painter.fillRect(parts.rule.translated(origin), current.m8Palette().border1);
        painter.setFont(titleFont());
        painter.setPen(current.m8Palette().ink0);
        painter.drawText(parts.titleOrigin + origin, m_title);
    }

private:
    QString m_name;
    QString m_title;
};

M8SettingsSection::M8SettingsSection(const QString &title, QWidget *parent)
    : OverhangContainer(parent), m_title(title), m_header(new Header(title, this)),
      m_body(new QVBoxLayout)
{
    auto *column = new QVBoxLayout;
    column->setSpacing(0);
    // Packed at the top when given more height than it needs.
    column->setAlignment(Qt::AlignTop);
    column->addWidget(m_header, 0, Qt::AlignLeft);
    m_body->setContentsMargins(0, int(kBodyTop), 0, 0);
    m_body->setSpacing(int(kContentSpacing));
    column->addLayout(m_body);
    setBoundsLayout(column, QMargins(0, 0, 0, int(kBottom)));
}

void M8SettingsSection::addWidget(QWidget *content)
{
    addLeadingAligned(m_body, content);
}

M8SettingsSection::HeaderLayout M8SettingsSection::headerLayout(double titleWidth, double ascent,
                                                                double descent)
{
    // The square rests on the baseline; it may reach above a short title.
    const double baseline = std::max(ascent, kSquare);
    // For a title 80 wide with ascent 12 and descent 3, the baseline is 12, the square spans 2 to
    // 12, the size is 100 by 25 and the rule fills the last pixel row, from 24. With ascent 8 the
    // baseline drops to 10, so the square starts at 0 and not above the header.
    const double lineHeight = baseline + descent;
    const double width = kSquare + kHeaderSpacing + titleWidth;
    HeaderLayout layout;
    layout.square = QRectF(0, baseline - kSquare, kSquare, kSquare);
    layout.titleOrigin = QPointF(kSquare + kHeaderSpacing, baseline);
    layout.size = QSizeF(width, lineHeight + kRuleGap);
    layout.rule = QRectF(0, layout.size.height() - 1, width, 1);
    return layout;
}

QFont M8SettingsSection::titleFont()
{
    QFont font = Theme::current().m8Typography().monoFont(13, QFont::ExtraBold);
    // The tracking is part of the font, so horizontalAdvance() counts it and the rule is as wide
    // as the spaced title.
    font.setLetterSpacing(QFont::AbsoluteSpacing, kTitleTracking);
    return font;
}

} // namespace quillo
