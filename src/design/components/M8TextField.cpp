/*
 * Stacks an optional caption over a framed line edit and forwards the frame's text, focus and
 * Return signals as its own. Text and focus live in the inner field, and the outer methods
 * delegate to it. The length cap works through the field's adjustedText() override, which cuts
 * text at grapheme boundaries.
 */
#include "design/components/M8TextField.h"

#include "design/components/M8FieldFrame.h"
#include "design/components/M8Label.h"

#include <QLineEdit>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

namespace quillo {

// The field frame with the character cap.
class M8TextField::Field : public M8FieldFrame
{
public:
    explicit Field(std::optional<int> maxLength, QWidget *parent)
        : M8FieldFrame(parent), m_maxLength(maxLength)
    {}

protected:
    QString adjustedText(const QString &text) const override
    {
        return m_maxLength ? truncated(text, *m_maxLength) : text;
    }

private:
    std::optional<int> m_maxLength;
};

void M8TextField::setAccessibilityLabel(const QString &label)
{
    m_field->input()->setAccessibleName(label);
}

// A negative cap becomes 0, which allows no characters. The field is built from m_maxLength, not
// the argument, so that member must stay declared before m_field.
M8TextField::M8TextField(const std::optional<QString> &label, const QString &prompt,
                         std::optional<int> maxLength, QWidget *parent)
    : OverhangContainer(parent), m_label(label),
      m_maxLength(maxLength ? std::optional<int>(std::max(*maxLength, 0)) : std::nullopt),
      m_field(new Field(m_maxLength, this))
{
    auto *column = new QVBoxLayout;
    column->setSpacing(int(kCaptionSpacing));
    if (label) {
        m_caption = new M8Label(*label, false, std::nullopt, this);
        column->addWidget(m_caption);
    }
    column->addWidget(m_field);
    setBoundsLayout(column);
    m_field->setPrompt(prompt);
    m_field->input()->setAccessibleName(label.value_or(prompt));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Focus given to the whole component goes on to the field.
    setFocusProxy(m_field);

    connect(m_field, &M8FieldFrame::textEdited, this, &M8TextField::textEdited);
    connect(m_field, &M8FieldFrame::focusChanged, this, &M8TextField::focusChanged);
    connect(m_field->input(), &QLineEdit::returnPressed, this, &M8TextField::submitted);
}

M8TextField::~M8TextField() = default;

QString M8TextField::prompt() const
{
    return m_field->prompt();
}

QString M8TextField::text() const
{
    return m_field->text();
}

void M8TextField::setText(const QString &text)
{
    m_field->setText(text);
}

bool M8TextField::isFocused() const
{
    return m_field->isFocused();
}

void M8TextField::setFocused(bool focused)
{
    m_field->setFocused(focused);
}

int M8TextField::characterCount(const QString &text)
{
    // Counts boundaries after the start, so an "e" followed by a combining accent is one character
    // though it is two QChars.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

// Steps over one cluster per round and cuts at the last boundary reached: "abc" with 2 gives "ab".
// Running out of boundaries first means the text is short enough and returns whole; a cap of 0
// skips the loop and gives an empty string.
QString M8TextField::truncated(const QString &text, int maxLength)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int count = 0; count < maxLength; ++count) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1)
            return text;
        end = next;
    }
    return text.left(end);
}

} // namespace quillo
