#pragma once

#include "core/BackupVersion.h"

#include <QDialog>

class QPlainTextEdit;

namespace quillo {

class LineText;
class M8DangerButton;
class M8GhostButton;
class M8PrimaryButton;
class RestoreViewModel;

// The note of one backup version under edit: a popup with the draft, Delete, Cancel and Save.
// Save and Delete close it once the model has stored the note; a failure stays on it in the
// warning colour. A click outside closes it without saving. GUI thread.
class NoteEditorPopover : public QDialog
{
    Q_OBJECT

public:
    NoteEditorPopover(RestoreViewModel &vm, BackupVersion version, const QString &draft,
                      QWidget *parent = nullptr);

    const BackupVersion &version() const { return m_version; }
    QString draft() const;
    void setDraft(const QString &draft);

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
    void paintEvent(QPaintEvent *event) override;

private:
    void sync();
    void saved();

    RestoreViewModel &m_vm;
    BackupVersion m_version;
    bool m_awaitingSave = false;
    QPlainTextEdit *m_editor;
    LineText *m_error;
    M8DangerButton *m_delete;
    M8GhostButton *m_cancel;
    M8PrimaryButton *m_save;
};

} // namespace quillo
