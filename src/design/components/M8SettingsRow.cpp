/*
 * Puts a text column, a stretch and the control side by side in one layout, built once in the
 * constructor. The label takes its font and colours from applyTheme(), which runs at the end of
 * construction and again on Theme::changed, while the description is given callbacks that look the
 * theme up whenever they are called.
 */
#include "design/components/M8SettingsRow.h"

#include "design/Theme.h"
#include "design/components/WrappedText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

namespace quillo {

M8SettingsRow::M8SettingsRow(const QString &label, const std::optional<QString> &description,
                             QWidget *control, QWidget *parent)
    : OverhangContainer(parent), m_label(new QLabel(label)), m_control(control)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(int(kSpacing));

    auto *text = new QWidget;
    auto *column = new QVBoxLayout(text);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(kTextSpacing));
    // Qt decides from the string itself: a label with tags is shown as rich text, one without as
    // plain text.
    m_label->setTextFormat(Qt::AutoText);
    column->addWidget(m_label, 0, Qt::AlignLeft);
    if (description) {
        WrappedText::Style style;
        style.font = [] {
            return Theme::current().m8Typography().font(M8Theme::TextRole::small, QFont::Normal);
        };
        style.colour = [] { return Theme::current().m8Palette().ink2; };
        style.lineSpacing = kDescriptionLineSpacing;
        style.maxWidth = kDescriptionMaxWidth;
        m_description = new WrappedText(*description, style);
        column->addWidget(m_description, 0, Qt::AlignLeft);
    }
    row->addWidget(text, 0, Qt::AlignVCenter);
    // Takes up the spare width, which keeps the text at the leading edge and the control at the
    // trailing one.
    row->addStretch();
    if (control) {
        // The name set below has its markup removed: "<b>Port</b>" names the control "Port".
        row->addWidget(control, 0, Qt::AlignVCenter);
        // A control without a name of its own is named by the row's label.
        if (control->accessibleName().isEmpty())
            control->setAccessibleName(QTextDocumentFragment::fromHtml(label).toPlainText());
    }
    setBoundsLayout(row);

    applyTheme();
    connect(&Theme::current(), &Theme::changed, this, &M8SettingsRow::applyTheme);
}

QFont M8SettingsRow::labelFont()
{
    return Theme::current().m8Typography().font(M8Theme::TextRole::title, QFont::DemiBold);
}

void M8SettingsRow::applyTheme()
{
    m_label->setFont(labelFont());
    QPalette colours = m_label->palette();
    colours.setColor(QPalette::WindowText, Theme::current().m8Palette().ink0);
    colours.setColor(QPalette::Text, Theme::current().m8Palette().ink0);
    m_label->setPalette(colours);
}

} // namespace quillo
