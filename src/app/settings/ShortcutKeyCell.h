#pragma once

#include "design/M8Theme.h"
#include "design/components/M8PressableButton.h"

#include <QString>

#include <optional>

namespace quillo {

// The key cap of an action whose key the user may change: its key's label ("—" without one,
// "PRESS KEYS…" while its key is being captured) in a rounded cap that grows under the pointer.
// A click emits clicked(); the page starts or ends a key capture. GUI thread.
class ShortcutKeyCell : public M8PressableButton
{
    Q_OBJECT

public:
    static constexpr double kHorizontalPadding = 10;
    static constexpr double kVerticalPadding = 5;
    static constexpr double kRadius = 4;
    static constexpr double kGlowRadius = 6;
    // A key cap's label as a reader says it: its glyphs in words ("Shift+←" reads "Shift+Left").
    static QString spokenLabel(const QString &label);
    static constexpr double kCapturingTracking = 1;

    // The caps' text: bold monospaced at the small role's size (11 at the medium scale).
    static QFont capFont(const M8Theme::Typography &typography, double tracking = 0);
    // A cap around `text` in `font`: the text with the padding.
    static QSizeF capSize(const QString &text, const QFont &font);

    ShortcutKeyCell(const std::optional<QString> &label, const QString &actionTitle, bool capturing,
                    bool matched, QWidget *parent = nullptr);

    std::optional<QString> label() const { return m_label; }
    void setState(const std::optional<QString> &label, bool capturing, bool matched);
    bool isCapturing() const { return m_capturing; }
    bool isMatched() const { return m_matched; }
    // What the cap shows.
    QString capText() const;
    // What the cap's text is drawn in: accentText while capturing or matched, else ink0 with a
    // label and ink2 without.
    QColor textColour() const;
    QColor borderColour() const;

protected:
    QSize boundsSizeHint() const override;
    void paintLabel(QPainter &painter) override;
    void themeChanged() override;

private:
    QFont font() const;
    void describe();

    std::optional<QString> m_label;
    QString m_actionTitle;
    bool m_capturing;
    bool m_matched;
};

} // namespace quillo
