#pragma once

#include "design/GlowCache.h"
#include "design/M8Accessible.h"
#include "design/components/M8HoverModifier.h"
#include "remote/M8RemoteRecords.h"
#include "remote/ui/RemoteTexts.h"

#include <QColor>
#include <QFont>
#include <QWidget>

#include <functional>
#include <optional>

namespace quillo {

class M8GhostButton;
class M8PrimaryButton;
class M8RemoteViewModel;

// A centred text of the glass overlay that wraps and lets clicks through; may glow.
class RemoteGlassText : public QWidget
{
public:
    explicit RemoteGlassText(QWidget *parent = nullptr);

    void setLook(const QFont &font, const QColor &colour, std::optional<QColor> glow = {});
    void setText(const QString &text);
    const QString &text() const { return m_text; }
    const QColor &colour() const { return m_colour; }
    const std::optional<QColor> &glow() const { return m_glow; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QFont m_font;
    QColor m_colour;
    std::optional<QColor> m_glow;
    GlowCache m_glows;
};

// The status shown on the glass while the link is not live: a notice card, the state's title and
// detail, and in disk mode the eject button. Only the buttons take clicks.
class RemoteStatusOverlay : public QWidget
{
public:
    RemoteStatusOverlay(M8RemoteViewModel &remote, QWidget *parent = nullptr);

    void refresh(const std::optional<QString> &connectShortcut);

    RemoteGlassText &noticeTitle() const { return *m_noticeTitle; }
    RemoteGlassText &noticeDetail() const { return *m_noticeDetail; }
    M8GhostButton &noticeOK() const { return *m_ok; }
    RemoteGlassText &title() const { return *m_title; }
    RemoteGlassText &detail() const { return *m_detail; }
    M8PrimaryButton &ejectButton() const { return *m_eject; }

private:
    M8RemoteViewModel &m_remote;
    QWidget *m_notice;
    RemoteGlassText *m_noticeTitle;
    RemoteGlassText *m_noticeDetail;
    M8GhostButton *m_ok;
    RemoteGlassText *m_title;
    RemoteGlassText *m_detail;
    M8PrimaryButton *m_eject;
};

// The glass slot of the REMOTE tab: takes clicks over the whole glass (a click gives the screen
// the keyboard through `focus`), follows the pointer for the inviting ring, and carries the
// status overlay while the link is not live. Read as "M8 screen"; it is the tab's stop for Tab,
// and the keys play the live M8 while it has the focus. Its name follows what the glass says,
// read at once while it has the focus. GUI thread.
class RemoteGlass : public QWidget, public M8Accessible
{
    Q_OBJECT

public:
    RemoteGlass(M8RemoteViewModel &remote, std::function<void()> focus, QWidget *parent = nullptr);

    void refresh(const std::optional<QString> &connectShortcut);
    bool isHovered() const { return m_hover.isHovering(); }
    RemoteStatusOverlay &overlay() const { return *m_overlay; }

    QAccessible::Role accessibleRole() const override { return QAccessible::Client; }

Q_SIGNALS:
    void hoveredChanged(bool hovered);
    // It took or lost the focus.
    void focusChanged();

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    M8RemoteViewModel &m_remote;
    std::function<void()> m_focus;
    M8HoverModifier m_hover;
    RemoteStatusOverlay *m_overlay;
};

} // namespace quillo
