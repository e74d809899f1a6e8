#pragma once

#include "design/components/M8ButtonSize.h"
#include "design/components/M8PressableButton.h"

#include <QColor>
#include <QString>

#include <optional>
#include <utility>

namespace quillo {

// Base of the primary, ghost and danger buttons: an M8ButtonLabel on a rounded shape of the
// size's radius, growing to 1.02 under the pointer and shrinking to 0.98 while pressed. Only an
// enabled button is hovered; a button disabled while hovered drops its hover look at once. A
// disabled button keeps its colours and is drawn dimmed (see M8PressableButton). Emits clicked().
// GUI thread.
class M8TextButton : public M8PressableButton
{
    Q_OBJECT

public:
    QString title() const { return m_title; }
    void setTitle(const QString &title);
    // A symbol name (see Glyphs) shown before the caption; empty for none.
    QString systemImage() const { return m_systemImage; }
    void setSystemImage(const QString &systemImage);
    M8ButtonSize buttonSize() const { return m_size; }
    void setButtonSize(M8ButtonSize size);
    // Where the label sits in a button made wider than it (a fixed width): in the middle, or
    // at the leading edge.
    bool contentLeading() const { return m_contentLeading; }
    void setContentLeading(bool leading);

    // Makes the button read as a toggle named `name` (a Play that shows Stop while playing),
    // pressed while `on`, whatever its title shows.
    void setAccessibleToggle(const QString &name, bool on);

    // The caption and symbol colour.
    virtual QColor foreground() const = 0;

    // A toggle reads as a check box: Qt's bridge has no toggle button, and a reader speaks a
    // check box's change.
    QAccessible::Role accessibleRole() const override;
    std::optional<bool> accessibleChecked() const override;

protected:
    M8TextButton(const QString &title, const QString &systemImage, M8ButtonSize size,
                 QWidget *parent);

    // Paints the shape behind the label (fill, edge, glow) into `frame`, whose corners have
    // `radius`; hoverAmount() is the eased hover.
    virtual void paintShape(QPainter &painter, const QRectF &frame, double radius) = 0;
    // The overhang the shape needs beyond the focus ring and the scaling.
    virtual int shapeReach() const { return 0; }
    // How far outside the shape the focus ring starts.
    virtual int focusRingGap() const { return 0; }

    QSize boundsSizeHint() const override;
    QSize boundsMinimumSizeHint() const override;
    void paintLabel(QPainter &painter) override;
    void changeEvent(QEvent *event) override;
    void themeChanged() override;
    // The contents or the shape's reach changed: size, overhang and accessible name again.
    void contentChanged();

private:
    QString m_title;
    QString m_systemImage;
    M8ButtonSize m_size;
    bool m_contentLeading = false;
    // The toggle's name and state; none for a plain button.
    std::optional<std::pair<QString, bool>> m_toggle;
};

} // namespace quillo
