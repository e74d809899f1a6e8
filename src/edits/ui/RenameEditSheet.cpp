/*
 * Lets the user change the target path of one queued edit in a window-modal dialog of fixed width.
 * Each edit of the text is checked against the card's live paths, and sync() then brings the error
 * line and SAVE into step with the state. Saving hands the path to the queue and waits for its
 * callback, which closes the dialog or shows the error. The queue is held by reference and must
 * outlive the dialog.
 */
#include "edits/ui/RenameEditSheet.h"

#include "design/M8Theme.h"
#include "design/Theme.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8Label.h"
#include "design/components/M8PrimaryButton.h"
#include "design/components/M8TextField.h"
#include "design/components/WrappedText.h"
#include "edits/apply/EditQueueViewModel.h"
#include "edits/ui/PendingEditsSheetTexts.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPointer>

namespace quillo {

RenameEditSheet::RenameEditSheet(EditQueueViewModel &queue, const QUuid &id, const QString &draft,
                                 QWidget *parent)
    : QDialog(parent), m_queue(queue), m_id(id)
{
    KeyboardFocus::handBackOnHide(*this);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Rename Target"));
    setMinimumWidth(400);
    setMaximumWidth(400);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addWidget(new M8Label(QStringLiteral("RENAME TARGET"), true));
    m_field = new M8TextField();
    m_field->setAccessibilityLabel(QStringLiteral("Target path"));
    m_field->setText(draft);
    connect(m_field, &M8TextField::textEdited, this, &RenameEditSheet::draftEdited);
    column->addWidget(m_field);
    m_errorText = new WrappedText({}, {[] {
                                           return Theme::current().m8Typography().font(
                                               M8Theme::TextRole::caption, QFont::Normal);
                                       },
                                       [] { return Theme::current().m8Palette().err; }});
    column->addWidget(m_errorText);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_cancel = new M8GhostButton(QStringLiteral("CANCEL"), {}, M8ButtonSize::md);
    connect(m_cancel, &M8GhostButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_cancel);
    m_save = new M8PrimaryButton(QStringLiteral("SAVE"), {}, M8ButtonSize::md);
    connect(m_save, &M8PrimaryButton::clicked, this, &RenameEditSheet::save);
    buttons->addWidget(m_save);
    column->addLayout(buttons);
    // The live paths may change while the dialog is open, so SAVE is worked out again whenever the
    // queue reports a change.
    connect(&queue, &EditQueueViewModel::changed, this, &RenameEditSheet::sync);
    connect(&Theme::current(), &Theme::changed, this, qOverload<>(&QWidget::update));
    // Ties the dialog to its layout's size hint, so it grows and shrinks as the error line comes
    // and goes.
    column->setSizeConstraint(QLayout::SetFixedSize);
    sync();
}

QString RenameEditSheet::draft() const
{
    return m_field->text();
}

void RenameEditSheet::setDraft(const QString &draft)
{
    m_field->setText(draft);
    // Run directly, so that the check does not depend on the field signalling a text set by code.
    draftEdited(draft);
}

void RenameEditSheet::draftEdited(const QString &draft)
{
    m_error = PendingEditsSheetTexts::validateRenameDraft(draft, m_queue.livePathsCanonical());
    sync();
}

void RenameEditSheet::save()
{
    const QString draft = m_field->text();
    // Checked again here, since the live paths may differ from those SAVE was last enabled for;
    // `m_saving` keeps a second request from starting before the first has answered.
    if (m_saving || draft.isEmpty() ||
        PendingEditsSheetTexts::validateRenameDraft(draft, m_queue.livePathsCanonical()))
        return;
    // Set before the request, so that a callback that runs at once still has the last word.
    m_saving = true;
    sync();
    // The dialog may be gone by the time the queue answers; the guarded pointer is then null and
    // the answer is dropped.
    QPointer<RenameEditSheet> self(this);
    m_queue.renameTarget(m_id, draft, [self](const std::optional<QString> &error) {
        if (!self)
            return;
        self->m_saving = false;
        if (!error) {
            self->accept();
            return;
        }
        self->m_error = error;
        self->sync();
    });
}

void RenameEditSheet::sync()
{
    m_errorText->setText(m_error.value_or(QString()));
    m_errorText->setVisible(m_error.has_value());
    const QString draft = m_field->text();
    // Judged by a fresh check, not by `m_error`: an error from the queue stays on show while SAVE
    // can be pressed again for the same path.
    m_save->setEnabled(
        !m_saving && !draft.isEmpty() &&
        !PendingEditsSheetTexts::validateRenameDraft(draft, m_queue.livePathsCanonical()));
}

void RenameEditSheet::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.fillRect(rect(), Theme::current().m8Palette().bg0);
}

} // namespace quillo
