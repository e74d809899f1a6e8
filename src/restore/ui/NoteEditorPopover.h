#pragma once

#include "core/BackupVersion.h"

#include <QDialog>

#include <functional>

class QPlainTextEdit;

namespace quillo {

class LineText;
class M8DangerButton;
class M8GhostButton;
class M8PrimaryButton;
class PopupStandIn;
class RestoreViewModel;

// The note of one backup version under edit: a popup window titled "Backup Note" with the draft,
// Delete, Cancel and Save. It opens with the focus in the draft; Tab leaves the draft for the
// buttons. Save and Delete close it once the model has stored the note; a failure stays on it in
// the warning colour. Escape cancels; a click outside closes it without saving. Once closed the
// focus goes back to the control it came from. GUI thread.
class NoteEditorPopover : public QDialog
{
    Q_OBJECT

public:
    NoteEditorPopover(RestoreViewModel &vm, BackupVersion version, const QString &draft,
                      QWidget *parent = nullptr);

    const BackupVersion &version() const { return m_version; }
    QString draft() const;
    void setDraft(const QString &draft);
    // Shows it, the focus in the draft; once closed the focus goes to `returnFocus` (asked then),
    // else back where it was.
    void present(std::function<QWidget *()> returnFocus = {});

    QPlainTextEdit *editor() const { return m_editor; }
    M8DangerButton *deleteButton() const { return m_delete; }
    M8GhostButton *cancelButton() const { return m_cancel; }
    M8PrimaryButton *saveButton() const { return m_save; }
    // The shown save error; empty when none.
    QString errorText() const;

    void save();
    void deleteNote();
    void cancel();

Q_SIGNALS:
    void draftChanged(const QString &draft);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void sync();
    void saved();

    RestoreViewModel &m_vm;
    BackupVersion m_version;
    bool m_awaitingSave = false;
    PopupStandIn *m_standIn;
    QPlainTextEdit *m_editor;
    LineText *m_error;
    M8DangerButton *m_delete;
    M8GhostButton *m_cancel;
    M8PrimaryButton *m_save;
};

} // namespace quillo
