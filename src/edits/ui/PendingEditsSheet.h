#pragma once

#include "cards/CardIdentityCheck.h"
#include "design/components/M8ConfirmDialog.h"
#include "edits/BackupNowRequest.h"
#include "edits/ui/EditRowDelegate.h"
#include "edits/ui/RenameEditSheet.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <functional>

class QListView;
class QMenu;
class QStackedWidget;
class QVBoxLayout;

namespace quillo {

class AppSettings;
class BusyIndicator;
class EditManifestStore;
class EditQueueListModel;
class EditQueueViewModel;
class LineText;
class ListSelectionMirror;
class M8GhostButton;
template <class Line> class M8AnnouncedLine;
class M8Label;
class M8PrimaryButton;
class PendingEditsSheetStatusLine;
class OperationLock;
struct EditEntry;
struct SDCard;

// The sheet in which the pending edits of one backup set are checked against one mounted card,
// settled, applied and discarded: the header with CHECK CARD, the result banner, the check
// summary, the list of edits and the footer. It loads the queue with every edit selected when
// first shown. Escape and the window's close do nothing while edits are applied. The result's
// first line is told as it shows; a run that empties the list leaves the focus on the button
// that closes the sheet. Window-modal over its parent; hiding, it hands the keys back to the
// window it came from. GUI thread.
class PendingEditsSheet : public QDialog
{
public:
    // `cardName`: the name the card goes by (AppSettings::cardName). `requestBackup` is given
    // only where BACKUP NOW may be offered.
    PendingEditsSheet(EditQueueViewModel &vm, const QString &cardName,
                      BackupNowRequest requestBackup = {}, QWidget *parent = nullptr);
    ~PendingEditsSheet() override;

    // A queue for `card`'s edits of the set `setFolderName` and its sheet, which owns it and
    // deletes itself when closed; opened at once. The applier confirms the card through
    // `probe` (the card registry's), refusing a remount, and takes its lease from `lock`.
    static PendingEditsSheet *present(const EditManifestStore *store, const QString &setFolderName,
                                      const SDCard &card, AppSettings &settings,
                                      const ConfirmIdentity &probe, OperationLock &lock,
                                      BackupNowRequest requestBackup, QWidget *parent);

    EditQueueViewModel &model() const { return m_vm; }
    QListView *list() const { return m_list; }
    EditRowDelegate *rowDelegate() const { return m_delegate; }
    M8GhostButton *checkCardButton() const { return m_checkCard; }
    M8GhostButton *discardAllButton() const { return m_discardAll; }
    M8GhostButton *cancelButton() const { return m_cancel; }
    M8PrimaryButton *applyButton() const { return m_apply; }
    M8GhostButton *closeButton() const { return m_close; }
    M8PrimaryButton *backupNowButton() const { return m_backupNow; }
    M8PrimaryButton *doneButton() const { return m_done; }
    M8GhostButton *revealButton() const { return m_reveal; }
    // The result's first line, told as it appears.
    M8AnnouncedLine<PendingEditsSheetStatusLine> *resultLine() const { return m_result; }
    M8ConfirmDialog *applyConfirm() const { return m_applyConfirm; }
    M8ConfirmDialog *discardAllConfirm() const { return m_discardConfirm; }
    RenameEditSheet *renameSheet() const { return m_rename; }

    // What the sheet shows as text, for tests and assistive tools.
    QString titleText() const;
    QString countText() const;
    QString selectionText() const;
    QString scanningText() const;
    QStringList bannerTexts() const;
    QStringList summaryTexts() const;
    bool showsEmptyState() const;

    // The row actions, as their buttons run them.
    void toggleSelection(const EditEntry &edit);
    void keepCopyAndReplace(const EditEntry &edit);
    void saveEditAsNew(const EditEntry &edit);
    void beginRename(const EditEntry &edit);
    void retryEdit(const EditEntry &edit);
    // The menu key on a row: its buttons as a menu, the first it may take chosen.
    QMenu *rowMenu() const;

    // Shows the kept copies of the last run selected in the file manager.
    using Revealer = std::function<void(const QStringList &files, const QString &fallbackFolder)>;
    void setRevealer(Revealer revealer) { m_revealer = std::move(revealer); }
    // REVEAL IN FILE MANAGER: the kept copies of the banner's result.
    void revealKeptCopies();

    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    void rebuildBanner();
    void rebuildSummary();
    void showApplyConfirm();
    void showDiscardAllConfirm();
    void backupNow();
    const EditEntry *entry(const QUuid &id) const;
    void runRowAction(EditRowDelegate::Action action, const QUuid &id);
    void openRowMenu(const QModelIndex &index);

    EditQueueViewModel &m_vm;
    QString m_cardName;
    BackupNowRequest m_requestBackup;
    bool m_loaded = false;
    bool m_wasApplying = false;
    Revealer m_revealer;

    M8Label *m_title;
    LineText *m_count;
    LineText *m_scanning;
    BusyIndicator *m_busy;
    M8GhostButton *m_checkCard;
    QWidget *m_banner;
    M8AnnouncedLine<PendingEditsSheetStatusLine> *m_result;
    QVBoxLayout *m_bannerLines; // the result's other lines
    M8GhostButton *m_reveal = nullptr;
    QStringList m_revealFiles;
    QString m_revealFolder;
    QWidget *m_summary;
    QVBoxLayout *m_summaryLines;
    QStackedWidget *m_listArea;
    EditQueueListModel *m_listModel;
    EditRowDelegate *m_delegate;
    QListView *m_list;
    ListSelectionMirror *m_mirror; // of m_list
    LineText *m_empty;
    M8GhostButton *m_discardAll;
    LineText *m_selection;
    M8GhostButton *m_cancel;
    M8PrimaryButton *m_apply;
    M8GhostButton *m_close;
    M8PrimaryButton *m_backupNow;
    M8PrimaryButton *m_done;
    QPointer<M8ConfirmDialog> m_applyConfirm;
    QPointer<M8ConfirmDialog> m_discardConfirm;
    QPointer<RenameEditSheet> m_rename;
    QPointer<QMenu> m_rowMenu;
};

} // namespace quillo
