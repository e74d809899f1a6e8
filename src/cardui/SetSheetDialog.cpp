/*
 * Lays out a modal sheet as stacked bands and translates keys into presses of two registered
 * buttons. Return, Escape and a window close all run through press(), so the button's own click
 * handler decides what happens next. The size is worked out at each show, so the content has to be
 * in the layouts by then.
 */
#include "cardui/SetSheetDialog.h"

#include "design/Theme.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/M8Label.h"
#include "design/components/M8TextButton.h"
#include "design/components/PaletteBand.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QPainter>
namespace quillo {

SetSheetDialog::SetSheetDialog(const std::optional<QString> &title, int width, QWidget *parent)
    : QDialog(parent), m_width(width)
{
    KeyboardFocus::handBackOnHide(*this);
    setWindowModality(Qt::WindowModal);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    auto *body = new QWidget;
    m_body = new QVBoxLayout(body);
    if (!title) {
        m_body->setContentsMargins(24, 24, 24, 24);
        m_body->setSpacing(12);
        stack->addWidget(body);
        // The title label and the header and footer layouts stay null on this path.
        return;
    }
    setWindowTitle(*title);
    auto *header = new PaletteBand(&M8Theme::Palette::bg1);
    m_header = new QHBoxLayout(header);
    m_header->setContentsMargins(16, 12, 16, 12);
    m_header->setSpacing(8);
    m_title = new M8Label(*title, true);
    m_header->addWidget(m_title, 1, Qt::AlignVCenter);
    stack->addWidget(header);
    stack->addWidget(PaletteBand::rule());
    m_body->setContentsMargins(16, 16, 16, 16);
    stack->addWidget(body, 1);
    stack->addWidget(PaletteBand::rule());
    auto *footer = new PaletteBand(&M8Theme::Palette::bg1);
    m_footer = new QHBoxLayout(footer);
    m_footer->setContentsMargins(16, 12, 16, 12);
    stack->addWidget(footer);
}

void SetSheetDialog::press(M8TextButton *button)
{
    if (button && button->isEnabled() && button->isVisibleTo(button->window()))
        button->accessiblePress();
}

void SetSheetDialog::reject()
{
    // QDialog::reject() is not called, as it would hide the sheet; without a usable button nothing
    // happens.
    press(m_cancel);
}

void SetSheetDialog::keyPressEvent(QKeyEvent *event)
{
    // Enter on the numeric keypad carries KeypadModifier, so that one is let through; Shift+Return
    // goes on to QDialog.
    const bool plain = !(event->modifiers() & ~Qt::KeypadModifier);
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // Accepted even when the button is disabled, so the key does not travel on to a parent.
        event->accept();
        press(m_default);
        return;
    }
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

void SetSheetDialog::showEvent(QShowEvent *event)
{
    if (m_width > 0 && layout()) {
        // As tall as the body wrapped to the width needs.
        const int height = layout()->totalHeightForWidth(m_width);
        // totalHeightForWidth() gives -1 when nothing in the layout depends on the width; the
        // minimum height is used then.
        setFixedSize(m_width, height > 0 ? height : layout()->totalMinimumSize().height());
    }
    QDialog::showEvent(event);
}

void SetSheetDialog::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), Theme::current().m8Palette().bg0);
}

} // namespace quillo
