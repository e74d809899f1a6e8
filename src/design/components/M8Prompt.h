#pragma once

#include "design/M8Accessible.h"
#include "design/M8Control.h"

#include <QPointer>
#include <QString>

namespace quillo {

class WrappedText;

// A prompt line: the marker "›" (bold, the title role) in the accent text colour with its glow,
// then the content 10 to its right, their first baselines aligned. The content gets the body
// font and ink1 as its defaults (a child that sets its own keeps them). GUI thread.
class M8Prompt : public M8Control, public M8Accessible
{
public:
    static constexpr double kSpacing = 10;
    static constexpr double kLineSpacing = 3;
    static inline const QString kMarker = QStringLiteral("\u203A");

    // Takes ownership of `content`.
    explicit M8Prompt(QWidget *content, QWidget *parent = nullptr);
    // Content of one wrapping text in the body font, ink1, 3 between lines.
    explicit M8Prompt(const QString &text, QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }
    // The text content made by the text constructor; nullptr otherwise.
    WrappedText *textContent() const { return m_text; }

    QFont markerFont() const;
    // A prompt that Tab reaches (a step's first stop, where the focus lands) shows the focus
    // ring around it. Off by default.
    void setTabStop(bool stop) { setFocusPolicy(stop ? Qt::TabFocus : Qt::NoFocus); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // With text content, static text that reads the text (not a child); else a group.
    QAccessible::Role accessibleRole() const override
    {
        return m_text ? QAccessible::StaticText : QAccessible::Grouping;
    }
    QString accessibleFallbackName() const override;
    bool accessibleShowsChild(const QWidget *child) const override;

protected:
    QSize boundsSizeHint() const override;
    QSize boundsMinimumSizeHint() const override;
    void paintControl(QPainter &painter) override;
    void themeChanged() override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    struct Placement {
        QRectF marker;
        QPointF contentTopLeft;
        double contentWidth;
        double height;
    };
    Placement place(double width) const;
    double contentHeight(double width) const;
    void applyDefaults();
    void layoutContent();

    QPointer<QWidget> m_content;
    WrappedText *m_text = nullptr;
};

} // namespace quillo
