#include "design/components/M8ConfirmDialog.h"

#include "design/Theme.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8PrimaryButton.h"
#include "design/controls/WrappedText.h"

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
    setWindowModality(Qt::WindowModal);
    setAccessibleName(title);

    const auto theme = [] { return &Theme::current(); };
    m_titleText =
        new WrappedText(title, {[theme] {
                                    QFont font =
                                        M8Theme::font(titleFontChoice(theme()->m8Typography()));
                                    font.setLetterSpacing(QFont::AbsoluteSpacing, kTitleTracking);
                                    return font;
                                },
                                [theme] { return theme()->m8Palette().ink0; }, kLineSpacing});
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

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    stack->setSpacing(kSpacing);
    stack->addWidget(m_titleText);
    if (m_messageText)
        stack->addWidget(m_messageText);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, kButtonsGap, 0, 0);
    buttons->setSpacing(kButtonSpacing);
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    stack->addLayout(buttons);
    setTabOrder(m_cancel, m_confirm);

    connect(&Theme::current(), &Theme::changed, this, [this] {
        fitHeight();
        update();
    });
    fitHeight();
}

M8ConfirmDialog::~M8ConfirmDialog() = default;

void M8ConfirmDialog::reject()
{
    Q_EMIT cancelled();
}

void M8ConfirmDialog::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (event->modifiers() & ~Qt::KeypadModifier)
            break;
        event->accept();
        Q_EMIT confirmed();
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
        QWidget::closeEvent(event);
        return;
    }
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
    fitHeight();
    QDialog::showEvent(event);
}

void M8ConfirmDialog::fitHeight()
{
    layout()->activate();
    setFixedSize(kWidth, layout()->totalHeightForWidth(kWidth));
}

} // namespace quillo
