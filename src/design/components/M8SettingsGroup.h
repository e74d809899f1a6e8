#pragma once

#include "design/components/OverhangContainer.h"

#include <QString>

#include <optional>

class QVBoxLayout;

namespace quillo {

class WrappedText;

// A titled group inside a settings section: the title in heavy monospaced capitals followed by
// a rule to the end of the line, an optional note under it, then the content widgets 12 apart.
// GUI thread.
class M8SettingsGroup : public OverhangContainer
{
public:
    static constexpr double kSpacing = 12.0;
    static constexpr double kNoteSpacing = 4.0;
    static constexpr double kRuleSpacing = 8.0;
    static constexpr double kTitleTracking = 1.4;
    static constexpr double kNoteMaxWidth = 520.0;
    static constexpr double kNoteLineSpacing = 2.0;

    struct TitleLayout {
        QRectF title;
        QRectF rule; // zero wide when the title takes the whole line
    };

    explicit M8SettingsGroup(const QString &title,
                             const std::optional<QString> &note = std::nullopt,
                             QWidget *parent = nullptr);

    QString title() const { return m_title; }
    std::optional<QString> note() const { return m_note; }
    // Adds a content widget below the last one (the group takes ownership).
    void addWidget(QWidget *content);

    // The title line `width` wide for a title of `titleSize`.
    static TitleLayout titleLayout(double width, const QSizeF &titleSize);
    // Heavy monospaced, 12 scaled, tracked 1.4.
    static QFont titleFont();
    QWidget *titleLine() const { return m_titleLine; }
    WrappedText *noteText() const { return m_noteText; }

private:
    class TitleLine;

    QString m_title;
    std::optional<QString> m_note;
    QWidget *m_titleLine;
    WrappedText *m_noteText = nullptr;
    QVBoxLayout *m_column;
};

} // namespace quillo
