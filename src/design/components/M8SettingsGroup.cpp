/*
 * Builds a settings group as a column: a heading made of the title line and the optional note,
 * then the content widgets in the order they are added. The title line draws itself, and its size
 * hint and painting both measure the title with titleFont(), so they agree on where the rule
 * begins.
 */
#include "design/components/M8SettingsGroup.h"

#include "design/M8Accessible.h"
#include "design/M8Control.h"
#include "design/Theme.h"
#include "design/components/M8SettingsSection.h"
#include "design/components/WrappedText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace quillo {

// The title at its full width and the rule taking the rest of the line; read as the title.
class M8SettingsGroup::TitleLine : public M8Control, public M8Accessible
{
public:
    // Keeps the title twice: as given for screen readers, and in capitals for measuring and
    // drawing.
    TitleLine(const QString &title, QWidget *parent)
        : M8Control(parent), m_name(title), m_title(title.toUpper())
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
    QString accessibleFallbackName() const override { return m_name; }

protected:
    QSizeF titleSize() const
    {
        const QFontMetricsF metrics(titleFont());
        return {metrics.horizontalAdvance(m_title), metrics.height()};
    }
    QSize boundsSizeHint() const override
    {
        const QSizeF title = titleSize();
        // The hint leaves no length for the rule; the expanding size policy gives the rule
        // whatever width the line gets beyond this.
        return {int(std::ceil(title.width() + kRuleSpacing)), int(std::ceil(title.height()))};
    }
    void paintControl(QPainter &painter) override
    {
        const Theme &current = theme();
        const QRectF box = bounds();
        const TitleLayout parts = titleLayout(box.width(), titleSize());
        painter.fillRect(parts.rule.translated(box.topLeft()), current.m8Palette().border1);
        painter.setFont(titleFont());
        painter.setPen(current.m8Palette().ink0);
        painter.drawText(parts.title.translated(box.topLeft()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_title);
    }

private:
    QString m_name;
    QString m_title;
};

M8SettingsGroup::M8SettingsGroup(const QString &title, const std::optional<QString> &note,
                                 QWidget *parent)
    : OverhangContainer(parent), m_title(title), m_note(note),
      m_titleLine(new TitleLine(title, this)), m_column(new QVBoxLayout)
{
    m_column->setSpacing(int(kSpacing));
    m_column->setAlignment(Qt::AlignTop);
    // The heading is a layout of its own so that the note sits kNoteSpacing below the title while
    // the column keeps kSpacing between the heading and the contents.
    auto *heading = new QVBoxLayout;
    heading->setContentsMargins(0, 0, 0, 0);
    heading->setSpacing(int(kNoteSpacing));
    heading->addWidget(m_titleLine);
    if (note) {
        WrappedText::Style style;
        // Font and colour are passed as functions that read the current theme when called, not as
        // values fixed at construction.
        style.font = [] {
            return Theme::current().m8Typography().font(M8Theme::TextRole::small, QFont::Normal);
        };
        style.colour = [] { return Theme::current().m8Palette().ink2; };
        style.lineSpacing = kNoteLineSpacing;
        style.maxWidth = kNoteMaxWidth;
        m_noteText = new WrappedText(*note, style, this);
        heading->addWidget(m_noteText, 0, Qt::AlignLeft);
    }
    m_column->addLayout(heading);
    setBoundsLayout(m_column);
}

void M8SettingsGroup::addWidget(QWidget *content)
{
    addLeadingAligned(m_column, content);
}

// For a width of 200 and a title of 80 x 15 the rule starts at 80 + 8 = 88, is 112 long and lies
// at y = round(7.5 - 0.5) = 7. Rounding puts the 1 high rule on a whole unit, and a line narrower
// than 88 gets a rule of zero width, not a negative one.
M8SettingsGroup::TitleLayout M8SettingsGroup::titleLayout(double width, const QSizeF &titleSize)
{
    const double height = titleSize.height();
    const double ruleLeft = titleSize.width() + kRuleSpacing;
    return {QRectF(0, 0, titleSize.width(), height),
            QRectF(ruleLeft, std::round(height / 2 - 0.5), std::max(width - ruleLeft, 0.0), 1)};
}

QFont M8SettingsGroup::titleFont()
{
    QFont font = Theme::current().m8Typography().monoFont(12, QFont::ExtraBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, kTitleTracking);
    return font;
}

} // namespace quillo
