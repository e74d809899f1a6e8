/*
 * Keeps a caption as given beside its drawn form, and hands the plain one to assistive technology.
 * Caption and prefix setters rebuild the drawn text from m_caption, so the prefix can be switched
 * without losing the original case.
 */
#include "design/components/M8Label.h"

#include "design/Theme.h"

namespace quillo {

namespace {

// The constructor passes `this` here before the label's own members exist, so the colour callback
// must not run until construction is done: color() reads m_tint.
WrappedText::Style labelStyle(const M8Label *label)
{
    WrappedText::Style style;
    style.font = [] { return M8Label::labelFont(); };
    style.colour = [label] { return label->color(); };
    return style;
}

} // namespace

QString M8Label::displayed(const QString &text, bool prefix)
{
    const QString caption = text.toUpper();
    return prefix ? QStringLiteral("\u2500\u2500 ") + caption : caption;
}

M8Theme::FontChoice M8Label::fontChoice(const M8Theme::Typography &typography)
{
    return typography.monoFontChoice(9, QFont::Bold);
}

QFont M8Label::labelFont()
{
    QFont font = M8Theme::font(fontChoice(Theme::current().m8Typography()));
    font.setLetterSpacing(QFont::AbsoluteSpacing, kTracking);
    return font;
}

M8Label::M8Label(const QString &text, bool prefix, const std::optional<QColor> &tint,
                 QWidget *parent)
    : WrappedText(displayed(text, prefix), labelStyle(this), parent), m_caption(text),
      m_prefix(prefix), m_tint(tint)
{
    setAccessibleName(text);
}

void M8Label::setCaption(const QString &text)
{
    m_caption = text;
    setAccessibleName(text);
    if (m_control)
        m_control->setAccessibleName(text);
    setText(displayed(m_caption, m_prefix));
}

// One control is tracked at a time; an earlier one keeps the name it was given. The QPointer turns
// null when the control is destroyed, which setCaption() checks.
void M8Label::labelFor(QWidget *control)
{
    m_control = control;
    if (control)
        control->setAccessibleName(m_caption);
}

void M8Label::setPrefix(bool prefix)
{
    m_prefix = prefix;
    setText(displayed(m_caption, m_prefix));
}

void M8Label::setTint(const std::optional<QColor> &tint)
{
    m_tint = tint;
    update();
}

QColor M8Label::color() const
{
    return m_tint.value_or(theme().m8Palette().ink3);
}

} // namespace quillo
