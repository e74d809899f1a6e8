#pragma once

#include <QDialog>
#include <QUuid>

#include <optional>

namespace quillo {

class EditQueueViewModel;
class M8GhostButton;
class M8PrimaryButton;
class M8TextField;
class WrappedText;

// The sheet over the pending-edits sheet in which a save-as-new edit gets another target path:
// the path is checked as it is typed (not when the sheet opens) and saved through the queue.
// SAVE stays disabled while a save runs. Window-modal, 400 wide. GUI thread.
class RenameEditSheet : public QDialog
{
public:
    RenameEditSheet(EditQueueViewModel &queue, const QUuid &id, const QString &draft,
                    QWidget *parent = nullptr);

    const QUuid &editID() const { return m_id; }
    QString draft() const;
    const std::optional<QString> &error() const { return m_error; }
    bool isSaving() const { return m_saving; }
    M8TextField *field() const { return m_field; }
    M8GhostButton *cancelButton() const { return m_cancel; }
    M8PrimaryButton *saveButton() const { return m_save; }

    // As typing it: the draft changes and is checked.
    void setDraft(const QString &draft);
    // SAVE: renames through the queue; closes on success, shows the failure otherwise.
    void save();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void draftEdited(const QString &draft);
    void sync();

    EditQueueViewModel &m_queue;
    QUuid m_id;
    std::optional<QString> m_error;
    bool m_saving = false;
    M8TextField *m_field;
    WrappedText *m_errorText;
    M8GhostButton *m_cancel;
    M8PrimaryButton *m_save;
};

} // namespace quillo
