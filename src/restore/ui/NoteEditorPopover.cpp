#include "restore/ui/NoteEditorPopover.h"

#include "core/DateText.h"
#include "design/M8Theme.h"
#include "design/Theme.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/LineText.h"
#include "design/components/M8DangerButton.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8Label.h"
#include "design/components/M8PrimaryButton.h"
#include "design/components/PopupStandIn.h"
#include "restore/RestoreViewModel.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>

namespace quillo {

namespace {

// The editor's rounded box: bg1 with a 1 pt border1 edge inside, 4 pt padding round the text.
class EditorFrame : public QWidget
{
public:
    explicit EditorFrame(QWidget *content)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(4, 4, 4, 4);
        layout->addWidget(content);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const M8Theme::Palette &p = Theme::current().m8Palette();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a pixel in on each side, so the 1 wide pen, centred on the outline, stays inside: a
        // 100 wide frame is stroked along 0.5 and 99.5.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(p.border1, 1));
        painter.setBrush(p.bg1);
        painter.drawRoundedRect(box, 4, 4);
    }
};

} // namespace

NoteEditorPopover::NoteEditorPopover(RestoreViewModel &vm, BackupVersion version,
                                     const QString &draft, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_vm(vm),
      m_version(std::move(version)), m_standIn(new PopupStandIn(*this))
{
    setWindowTitle(QStringLiteral("Backup Note"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    // Holds the window at the layout's own size, so it grows when the error line shows and shrinks
    // when it hides.
    column->setSizeConstraint(QLayout::SetFixedSize);
    column->addWidget(new M8Label(QStringLiteral("Backup Note"), true));

    m_editor = new QPlainTextEdit(draft);
    m_editor->setFixedSize(260, 80);
    m_editor->setFrameShape(QFrame::NoFrame);
    // Leaves the text area unfilled, together with the transparent Base colour set below, so the
    // rounded box of the frame shows through.
    m_editor->viewport()->setAutoFillBackground(false);
    m_editor->setTabChangesFocus(true);
    m_editor->setAccessibleName(QStringLiteral("Backup note"));
    // Which backup the note is for, as the version lists name it.
    m_editor->setAccessibleDescription(
        QStringLiteral("For the backup of ") +
        (m_version.date ? abbreviatedDateTimeText(*m_version.date) : m_version.folderName) + u'.');
    column->addWidget(new EditorFrame(m_editor), 0, Qt::AlignLeft);

    m_error = new LineText({}, {[] {
                                    return Theme::current().m8Typography().monoFont(
                                        M8Theme::baseSize(M8Theme::TextRole::micro), QFont::Normal);
                                },
                                [] { return Theme::current().m8Palette().warn; }});
    column->addWidget(m_error);

    auto *buttons = new QHBoxLayout;
    m_delete = new M8DangerButton(QStringLiteral("Delete"), {}, M8ButtonSize::sm);
    m_cancel = new M8GhostButton(QStringLiteral("Cancel"), {}, M8ButtonSize::sm);
    m_save = new M8PrimaryButton(QStringLiteral("Save"), {}, M8ButtonSize::sm);
    buttons->addWidget(m_delete);
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    column->addLayout(buttons);

    connect(m_save, &M8PrimaryButton::clicked, this, &NoteEditorPopover::save);
    connect(m_delete, &M8DangerButton::clicked, this, &NoteEditorPopover::deleteNote);
    connect(m_cancel, &M8GhostButton::clicked, this, &NoteEditorPopover::cancel);
    // Connected after the editor got its first text, so the opening draft is not reported as a
    // change.
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        sync();
        Q_EMIT draftChanged(this->draft());
    });
    // The model answers every save with noteSaveErrorChanged, also when it succeeds.
    connect(&vm, &RestoreViewModel::noteSaveErrorChanged, this, &NoteEditorPopover::saved);
    // The editor holds copies of the colour and font, so they are set again at each theme change;
    // paintEvent() reads the theme itself and needs only the update.
    const auto paint = [this] {
        const M8Theme::Palette &p = Theme::current().m8Palette();
        QPalette colours = m_editor->palette();
        colours.setColor(QPalette::Base, Qt::transparent);
        colours.setColor(QPalette::Text, p.ink0);
        m_editor->setPalette(colours);
        m_editor->setFont(Theme::current().m8Typography().bodyFont());
        update();
    };
    paint();
    connect(&Theme::current(), &Theme::changed, this, paint);
    // Needs the error line and Delete to exist; it also shows an error the model already holds.
    sync();
}

QString NoteEditorPopover::draft() const
{
    return m_editor->toPlainText();
}

void NoteEditorPopover::setDraft(const QString &draft)
{
    // Setting the same text again would lose the cursor position and undo history and report a
    // change.
    if (draft != this->draft())
        m_editor->setPlainText(draft);
}

void NoteEditorPopover::present(std::function<QWidget *()> returnFocus)
{
    m_standIn->setReturnFocus(std::move(returnFocus));
    m_standIn->show();
    m_editor->setFocus(Qt::PopupFocusReason);
}

QString NoteEditorPopover::errorText() const
{
    // Asks for hidden, not visible, so the error is also told while the dialog itself is not on
    // screen.
    return m_error->isHidden() ? QString() : m_error->text();
}

void NoteEditorPopover::save()
{
    // Set before the call, so an answer that comes while saveNote() still runs counts as the
    // awaited one.
    m_awaitingSave = true;
    m_vm.saveNote(m_version, draft());
}

void NoteEditorPopover::deleteNote()
{
    // Emptying the editor also hides Delete and reports the empty draft; if the save then fails,
    // the dialog stays open with the draft empty.
    setDraft(QString());
    m_awaitingSave = true;
    m_vm.saveNote(m_version, QString());
}

void NoteEditorPopover::cancel()
{
    // Cleared first: if clearing the error makes the model signal, saved() would otherwise find no
    // error and accept instead of reject.
    m_awaitingSave = false;
    m_vm.clearNoteSaveError();
    reject();
}

void NoteEditorPopover::saved()
{
    sync();
    if (!m_awaitingSave)
        return;
    // One answer ends the wait. After a failure the draft stays, and another Save or Delete starts
    // a new wait.
    m_awaitingSave = false;
    if (!m_vm.noteSaveError())
        accept();
}

void NoteEditorPopover::sync()
{
    // A draft of spaces alone counts as no note, so there is nothing to delete.
    m_delete->setVisible(!draft().trimmed().isEmpty());
    const std::optional<QString> &error = m_vm.noteSaveError();
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
}

void NoteEditorPopover::keyPressEvent(QKeyEvent *event)
{
    // Taken before QDialog sees it, whose own handling would reject at once and leave the wait and
    // the stored error in place.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        cancel();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool NoteEditorPopover::focusNextPrevChild(bool next)
{
    return KeyboardFocus::focusNext(*this, next);
}

void NoteEditorPopover::hideEvent(QHideEvent *event)
{
    m_standIn->finish();
    QDialog::hideEvent(event);
}

void NoteEditorPopover::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.fillRect(rect(), Theme::current().m8Palette().bg0);
    painter.setPen(Theme::current().m8Palette().border1);
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

} // namespace quillo
