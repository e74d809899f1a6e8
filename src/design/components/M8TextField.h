#pragma once

#include "design/components/OverhangContainer.h"

#include <QString>

#include <optional>

namespace quillo {

class M8FieldFrame;
class M8Label;

// A labelled one-line text entry: an optional caption above a field frame with a prompt, an
// optional cap on the number of characters (as the user sees them: grapheme clusters), and
// submitted() on Return. The cap trims every change made after the field was first shown,
// including setText(); a longer text set before that stays until its next change. GUI thread.
class M8TextField : public OverhangContainer
{
    Q_OBJECT

public:
    static constexpr double kCaptionSpacing = 4.0;

    explicit M8TextField(const std::optional<QString> &label = std::nullopt,
                         const QString &prompt = {}, std::optional<int> maxLength = std::nullopt,
                         QWidget *parent = nullptr);
    ~M8TextField() override;

    std::optional<QString> label() const { return m_label; }
    QString prompt() const;
    std::optional<int> maxLength() const { return m_maxLength; }

    QString text() const;
    // Shows `text`; emits textEdited() only when the cap trims it.
    void setText(const QString &text);
    bool isFocused() const;
    void setFocused(bool focused);

    // Names the field by what it holds ("Card name"); by default its label, else its prompt.
    void setAccessibilityLabel(const QString &label);

    M8FieldFrame *field() const { return m_field; }
    // The caption; nullptr without a label.
    M8Label *caption() const { return m_caption; }

    // The number of grapheme clusters in `text`.
    static int characterCount(const QString &text);
    // `text` cut to its first `maxLength` grapheme clusters (unchanged when it has no more).
    static QString truncated(const QString &text, int maxLength);

Q_SIGNALS:
    void textEdited(const QString &text);
    void focusChanged(bool focused);
    void submitted();

private:
    class Field;

    std::optional<QString> m_label;
    std::optional<int> m_maxLength;
    M8Label *m_caption = nullptr;
    M8FieldFrame *m_field;
};

} // namespace quillo
