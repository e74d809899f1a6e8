#pragma once

#include "browse/ui/PendingEditActions.h"
#include "core/ModelWorkers.h"
#include "edits/EditEntry.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quillo {

class LineText;
class M8GhostButton;
class M8PrimaryButton;
class M8TextField;
class SampleFolderPicker;

// The window-modal sheet that gives a pending edit another card path: a folder under
// "/Samples" from the folder picker and a typed name, checked as they change against the set's
// taken paths (on a worker: the newest version is looked at on disk). CHANGE TARGET hands the
// path to `apply` once at a time and closes on success; CANCEL closes at once. GUI thread.
class ChangeTargetSheet : public QDialog
{
public:
    // Changes the edit's target to the path and answers whether it did, on the GUI thread.
    using Apply = std::function<void(const QString &target, std::function<void(bool)> done)>;

    static constexpr int kWidth = 460;
    static inline const QString kFailure = QStringLiteral("COULD NOT CHANGE THE TARGET");

    ChangeTargetSheet(EditEntry entry, ChangeTargetInputs inputs, Apply apply,
                      QWidget *parent = nullptr);
    ~ChangeTargetSheet() override;

    // `folder` + "/" + `name` in the normal card-path form: an empty name gives the folder.
    static QString composedTarget(const QString &folder, const QString &name);
    // The folder and name a target prefills: its parent ("/Samples" when it has none) and its
    // last component.
    static std::pair<QString, QString> prefill(const QString &target);
    // The refusal of `target`, upper-cased as the sheet shows it; none when it may be the
    // edit's target. Besides the validator's checks, a component longer than a card holds is
    // refused as an invalid component. Blocking: may look into the newest version.
    static std::optional<QString> refusal(const QString &target, const EditEntry &entry,
                                          const ChangeTargetInputs &inputs);

    const EditEntry &entry() const { return m_entry; }
    // The set's folders under "/Samples" (its newest version's); the picker's offers follow.
    void setBackupFolders(const QStringList &folders);
    QString folder() const;
    QString name() const { return m_name; }
    QString target() const { return composedTarget(folder(), m_name); }
    const std::optional<QString> &problem() const { return m_problem; }
    bool isWorking() const { return m_working; }
    // Whether a check of the current target is still running.
    bool isChecking() const;

    // What typing does.
    void setName(const QString &name);
    // CHANGE TARGET and CANCEL.
    void changeTarget();
    void cancel();

    SampleFolderPicker *picker() const { return m_picker; }
    M8TextField *nameField() const { return m_nameField; }
    M8PrimaryButton *changeButton() const { return m_change; }
    M8GhostButton *cancelButton() const { return m_cancel; }
    QString statusText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // Checks the current target on a worker; `then` runs with the refusal when this check is
    // still the newest.
    void check(std::function<void(const std::optional<QString> &)> then);
    void targetChanged();
    void setProblem(const std::optional<QString> &problem);
    void setWorking(bool working);
    void refreshStatus();

    EditEntry m_entry;
    ChangeTargetInputs m_inputs;
    QStringList m_backupFolders;
    Apply m_apply;
    QString m_name;
    std::optional<QString> m_problem;
    bool m_working = false;
    bool m_pressed = false; // a press is being checked
    quint64 m_checkGeneration = 0;
    int m_checksRunning = 0;

    SampleFolderPicker *m_picker;
    M8TextField *m_nameField;
    LineText *m_status;
    M8GhostButton *m_cancel;
    M8PrimaryButton *m_change;
    ModelWorkers m_workers{this};
};

} // namespace quillo
