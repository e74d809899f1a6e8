#pragma once

#include "design/M8ThemePalette.h"
#include "design/components/M8PressableButton.h"

#include <QColor>
#include <QPointer>

class QHBoxLayout;

namespace quillo {

// A selectable card around any content: full width, rounded, on bg1 with a border0 outline; the
// selected card is raised to bg2 with an accent outline and a soft accent shadow. A click
// anywhere on it (or Space while it has the focus) emits clicked(), even when it is already
// selected; the owner decides what selection means and calls setSelected(). The content sits at
// the leading edge, centred vertically, `padding` from the edge on every side. Give the card an
// accessible name that says what it stands for. GUI thread.
class M8SelectCard : public M8PressableButton
{
    Q_OBJECT

public:
    static constexpr double kRadius = 6;
    static constexpr double kShadowRadius = 10;
    static constexpr double kShadowOpacity = 0.15;

    struct Look {
        QColor fill;
        QColor outline; // 1 pt inside the edge
        QColor shadow;  // no offset, radius kShadowRadius; clear when not selected
    };
    static Look look(bool selected, const M8Theme::Palette &palette, const QColor &accent);

    explicit M8SelectCard(QWidget *content = nullptr, int padding = 12, QWidget *parent = nullptr);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    int padding() const { return m_padding; }
    void setPadding(int padding);

    QWidget *content() const { return m_content; }
    // Puts `content` in the card (the card owns it) in place of the old content, which is deleted.
    void setContent(QWidget *content);

    // Without a name of its own the card reads the words of its content.
    QString accessibleFallbackName() const override { return accessibleWordsIn(m_content); }
    void addAccessibleStates(QAccessible::State &state) const override
    {
        state.selectable = true;
        state.selected = m_selected;
    }

protected:
    QSize boundsSizeHint() const override;
    QSize boundsMinimumSizeHint() const override;
    void paintLabel(QPainter &painter) override;

private:
    void updateMargins();

    QHBoxLayout *m_layout;
    QPointer<QWidget> m_content;
    int m_padding;
    bool m_selected = false;
};

} // namespace quillo
