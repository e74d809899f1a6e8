/*
 * Lays out the licence between a header band and a footer, and turns the user's answer into the
 * signals accepted() and declined(). The buttons forward their clicks straight to those signals,
 * while reject() and closeEvent() replace the dialog's usual closing with declined(). The answer
 * therefore arrives by signal, not as a dialog result, and the owner has to connect both signals
 * and hide the sheet.
 */
#include "firmware/ui/FirmwareEULASheet.h"

#include "design/Theme.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8Label.h"
#include "design/components/M8PrimaryButton.h"
#include "design/components/PaletteBand.h"
#include "design/components/WrappedText.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QPainter>
#include <QPlainTextEdit>

namespace quillo {

FirmwareEULASheet::FirmwareEULASheet(const QString &text, QWidget *parent) : QDialog(parent)
{
    KeyboardFocus::handBackOnHide(*this);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("EULA"));
    setMinimumSize(600, 520);
    resize(640, 600);
    const M8Theme::Palette &palette = Theme::current().m8Palette();

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto *header = new PaletteBand(&M8Theme::Palette::bg1);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 12, 16, 12);
    headerRow->setSpacing(8);
    headerRow->addWidget(new M8Label(kHeader, true));
    headerRow->addStretch(1);
    stack->addWidget(header);
    stack->addWidget(PaletteBand::rule());

    m_licence = new QPlainTextEdit;
    m_licence->setPlainText(text);
    m_licence->setReadOnly(true);
    // Must follow setReadOnly(), which sets the interaction flags itself and would drop selection
    // by keyboard.
    m_licence->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_licence->setFrameShape(QFrame::NoFrame);
    m_licence->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_licence->document()->setDocumentMargin(16);
    m_licence->setFont(Theme::current().m8Typography().monoFont(10, QFont::Normal));
    m_licence->setAccessibleName(QStringLiteral("Licence"));
    QPalette colours = m_licence->palette();
    colours.setColor(QPalette::Base, palette.bgLCD);
    colours.setColor(QPalette::Text, palette.ink1);
    m_licence->setPalette(colours);
    // Only the text has a stretch, so a taller window gives it the added height.
    stack->addWidget(m_licence, 1);
    stack->addWidget(PaletteBand::rule());

    auto *footer = new PaletteBand(&M8Theme::Palette::bg1);
    auto *footerColumn = new QVBoxLayout(footer);
    footerColumn->setContentsMargins(16, 16, 16, 16);
    footerColumn->setSpacing(8);
    footerColumn->addWidget(
        new WrappedText(kExplanation, {[] {
                                           return Theme::current().m8Typography().font(
                                               M8Theme::TextRole::caption, QFont::Normal);
                                       },
                                       [] { return Theme::current().m8Palette().ink2; }}));
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_decline = new M8GhostButton(QStringLiteral("Decline"), {}, M8ButtonSize::md);
    m_accept = new M8PrimaryButton(QStringLiteral("Accept"), {}, M8ButtonSize::md);
    buttons->addWidget(m_decline);
    buttons->addWidget(m_accept);
    footerColumn->addLayout(buttons);
    stack->addWidget(footer);

    connect(m_decline, &M8GhostButton::clicked, this, &FirmwareEULASheet::declined);
    connect(m_accept, &M8PrimaryButton::clicked, this, &FirmwareEULASheet::accepted);
    setTabOrder(m_licence, m_decline);
    setTabOrder(m_decline, m_accept);
}

// QDialog calls this on Escape. The base version is not called, since it would hide the sheet
// before the presenter has reacted.
void FirmwareEULASheet::reject()
{
    Q_EMIT declined();
}

// ignore() keeps the window open. The base version is not called either: it calls reject(), and
// declined() would be emitted twice. A presenter has to use hide(), as close() ends here and
// counts as a refusal.
void FirmwareEULASheet::closeEvent(QCloseEvent *event)
{
    event->ignore();
    Q_EMIT declined();
}

void FirmwareEULASheet::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), Theme::current().m8Palette().bg0);
}

} // namespace quillo
