#pragma once

#include "design/components/M8FieldFrame.h"
#include "design/components/M8IconButton.h"

#include <QPointer>

#include <functional>
#include <optional>

namespace quillo {

// A one-line search box on the field frame: a magnifying glass (accent while focused), the
// input with its prompt and an optional completion hint after the typed text, a clear button
// ("Clear search") while there is text, and an optional trailing widget. Key presses of the
// focused input go first to the key handler; Escape that reaches the input empties the text.
// GUI thread.
class M8SearchField : public M8FieldFrame
{
public:
    enum class KeyResult { handled, ignored };
    // Sees each key-down press (no auto-repeats) of the focused input first.
    using KeyHandler = std::function<KeyResult(const QKeyEvent &)>;

    static constexpr double kIconSize = 11.0;
    static constexpr double kSpacing = 8.0;
    static constexpr double kClearSize = 32.0;
    static constexpr double kTrailingPaddingWithText = 4.0;

    struct Layout {
        QRectF icon;
        QRectF input;
        std::optional<QRectF> clear;
        std::optional<QRectF> trailing;
    };

    explicit M8SearchField(const QString &prompt = {}, QWidget *parent = nullptr);
    ~M8SearchField() override;

    // The untyped rest of a suggested completion, drawn after the typed text; none draws none.
    std::optional<QString> completion() const { return m_completion; }
    void setCompletion(const std::optional<QString> &completion);
    void setKeyHandler(KeyHandler handler) { m_keyHandler = std::move(handler); }
    // Shown at the trailing end (the field takes ownership); nullptr removes it.
    void setTrailing(QWidget *trailing);
    QWidget *trailing() const { return m_trailing; }

    M8IconButton *clearButton() const { return m_clear; }

    // No name and no stop: the input carries the prompt and takes the focus, and the box around
    // it (with the clear button and the trailing widget) is a group a reader passes by. Named,
    // it is said before each of them.
    QString accessibleFallbackName() const override { return {}; }
    void addAccessibleStates(QAccessible::State &state) const override { state.focusable = false; }

    // Where the items go in `bounds` with or without text, for a trailing widget
    // `trailingSize` (none: no trailing widget).
    static Layout layout(const QRectF &bounds, bool hasText,
                         const std::optional<QSizeF> &trailingSize);

protected:
    void paintContent(QPainter &painter) override;
    QRectF inputRect() const override;
    void layoutChildren() override;
    bool inputKeyPress(QKeyEvent *event) override;

private:
    Layout currentLayout() const;
    void clear();
    void updateHint();

    std::optional<QString> m_completion;
    KeyHandler m_keyHandler;
    QPointer<QWidget> m_trailing;
    M8IconButton *m_clear;
};

} // namespace quillo
