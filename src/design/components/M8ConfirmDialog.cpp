/*
 * Builds a question dialog whose answers leave as signals, while hiding it is left to its owner.
 * The constructor stacks the texts above a row of buttons, and addAlternative() and addCheckBox()
 * insert into that stack later. Keys, button clicks and the window frame all lead to one of the
 * answer signals. The size is fixed, so whatever changes the content or its fonts has to be
 * followed by fitHeight().
 */
#include "design/components/M8ConfirmDialog.h"

#include "design/Theme.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8PrimaryButton.h"
#include "design/components/WrappedText.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace quillo {

M8Theme::FontChoice M8ConfirmDialog::titleFontChoice(const M8Theme::Typography &typography)
{
    return typography.fontChoice(M8Theme::TextRole::body, QFont::Bold);
}

M8Theme::FontChoice M8ConfirmDialog::messageFontChoice(const M8Theme::Typography &typography)
{
    return typography.bodyFontChoice();
}

M8ConfirmDialog::M8ConfirmDialog(const QString &title, const std::optional<QString> &message,
                                 const QString &confirmTitle, const QString &cancelTitle,
                                 QWidget *parent)
    : QDialog(parent), m_title(title), m_message(message)
{
    KeyboardFocus::handBackOnHide(*this);
    setWindowModality(Qt::WindowModal);
    setAccessibleName(title);

    // The text blocks receive functions instead of a font and a colour, and each call looks up the
    // current theme, so no value from the theme at construction is held.
    const auto theme = [] { return &Theme::current(); };
    m_titleText =
        new WrappedText(title, {[theme] {
                                    QFont font =
                                        M8Theme::font(titleFontChoice(theme()->m8Typography()));
                                    font.setLetterSpacing(QFont::AbsoluteSpacing, kTitleTracking);
                                    return font;
                                },
                                [theme] { return theme()->m8Palette().ink0; }, kLineSpacing});
    // Tests for the presence of a message, not its text: an empty string still makes a block, and
    // without a message m_messageText stays null.
    if (message) {
        m_messageText = new WrappedText(
            *message,
            {[theme] { return M8Theme::font(messageFontChoice(theme()->m8Typography())); },
             [theme] { return theme()->m8Palette().ink1; }, kLineSpacing});
    }
    m_cancel = new M8GhostButton(cancelTitle, {}, M8ButtonSize::sm);
    m_confirm = new M8PrimaryButton(confirmTitle, {}, M8ButtonSize::sm);
    connect(m_cancel, &M8GhostButton::clicked, this, &M8ConfirmDialog::cancelled);
    connect(m_confirm, &M8PrimaryButton::clicked, this, &M8ConfirmDialog::confirmed);

    // The widgets above were made without a parent; adding them to this layout makes the dialog
    // their parent, which deletes them with itself.
    m_stack = new QVBoxLayout(this);
    m_stack->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    m_stack->setSpacing(kSpacing);
    m_stack->addWidget(m_titleText);
    if (m_messageText)
        m_stack->addWidget(m_messageText);
    m_buttons = new QHBoxLayout;
    m_buttons->setContentsMargins(0, kButtonsGap, 0, 0);
    m_buttons->setSpacing(kButtonSpacing);
    // Takes up the spare width and so pushes the buttons to the trailing edge.
    m_buttons->addStretch();
    m_buttons->addWidget(m_cancel);
    m_buttons->addWidget(m_confirm);
    m_stack->addLayout(m_buttons);
    setTabOrder(m_cancel, m_confirm);

    // The check box was given a fixed font, so it needs a new one here. Other fonts can wrap the
    // texts differently, hence the new height. With this as the context, the connection ends with
    // the dialog.
    connect(&Theme::current(), &Theme::changed, this, [this] {
        if (m_checkBox)
            m_checkBox->setFont(M8Theme::font(messageFontChoice(Theme::current().m8Typography())));
        fitHeight();
        update();
    });
    fitHeight();
}

M8ConfirmDialog::~M8ConfirmDialog() = default;

M8GhostButton *M8ConfirmDialog::addAlternative(const QString &title)
{
    Q_ASSERT(!m_alternative);
    m_alternative = new M8GhostButton(title, {}, M8ButtonSize::sm);
    connect(m_alternative, &M8GhostButton::clicked, this, &M8ConfirmDialog::alternativeChosen);
    // Looks up the confirm button's place, so the new button lands directly before it, after
    // cancel.
    m_buttons->insertWidget(m_buttons->indexOf(m_confirm), m_alternative);
    // A button created later would come last in the tab order; these two calls make it cancel,
    // alternative, confirm, as on screen.
    setTabOrder(m_cancel, m_alternative);
    setTabOrder(m_alternative, m_confirm);
    fitHeight();
    return m_alternative;
}

QCheckBox *M8ConfirmDialog::addCheckBox(const QString &title)
{
    Q_ASSERT(!m_checkBox);
    m_checkBox = new QCheckBox(title);
    m_checkBox->setFont(M8Theme::font(messageFontChoice(Theme::current().m8Typography())));
    // Inserts at the index of the button row, which moves that row down and puts the box under the
    // texts.
    m_stack->insertWidget(m_stack->indexOf(m_buttons), m_checkBox);
    fitHeight();
    return m_checkBox;
}

M8TextButton *M8ConfirmDialog::defaultButton() const
{
    return m_default ? m_default : m_confirm;
}

void M8ConfirmDialog::setDefaultButton(M8TextButton *button)
{
    // Null gives Return back to the confirm button.
    m_default = button;
}

void M8ConfirmDialog::reject()
{
    // Leaves out QDialog::reject(), which would hide the dialog.
    Q_EMIT cancelled();
}

void M8ConfirmDialog::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter on the keypad carries the keypad modifier and still answers; with Shift, Ctrl or
        // another modifier the key goes on to QDialog.
        if (event->modifiers() & ~Qt::KeypadModifier)
            break;
        event->accept();
        // Presses the button instead of emitting confirmed(), because the default may be a button
        // with another answer.
        defaultButton()->accessiblePress();
        return;
    case Qt::Key_Escape:
        if (event->modifiers() != Qt::NoModifier)
            break;
        event->accept();
        Q_EMIT cancelled();
        return;
    default:
        break;
    }
    QDialog::keyPressEvent(event);
}

void M8ConfirmDialog::closeEvent(QCloseEvent *event)
{
    // The owner decides when the dialog goes; a close from the window's frame is an answer.
    if (!event->spontaneous()) {
        // The owner's own close(): just close (the dialog's default would answer Cancel first).
        QWidget::closeEvent(event); // NOLINT(bugprone-parent-virtual-call): skips the answer
        return;
    }
    // An ignored close event leaves the window open until the owner hides it.
    event->ignore();
    Q_EMIT cancelled();
}

void M8ConfirmDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::current().m8Palette().bg1);
}

void M8ConfirmDialog::showEvent(QShowEvent *event)
{
    // Catches changes to the content made since the last fit.
    fitHeight();
    QDialog::showEvent(event);
}

void M8ConfirmDialog::fitHeight()
{
    // Brings the layout up to date first, so that widgets just inserted count in the height. The
    // texts wrap at 460 - 2 * 24 = 412.
    layout()->activate();
    setFixedSize(kWidth, layout()->totalHeightForWidth(kWidth));
}

} // namespace quillo
