#pragma once

#include "backup/ui/BackupCardHooks.h"
#include "cards/CardState.h"
#include "core/BackupVersion.h"
#include "core/ModelWorkers.h"
#include "core/SDCard.h"
#include "design/components/KeyboardFocus.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <stop_token>

class QVBoxLayout;

namespace quillo {

template <class Line> class M8AnnouncedLine;
class BackupCardHeader;
class BackupConfirmation;
class BackupOptions;
class BackupViewModel;
class CardRegistry;
class LineText;
class NewCardBanner;
class NextBackupBox;
class RecentBackups;
class WrappedText;

// The panel of one detected card on the BACKUP tab: the source line, the pending-edits note,
// the header with the card's details, the state area (actions, confirmation, progress,
// countdown or outcome), the naming banner, the options and the eject error; beside them the
// next-backup facts and the recent versions. It lives as long as its card is the selected one,
// so its local state (label editor, eject error, recent versions) starts afresh for every card.
// GUI thread.
class BackupCardPanel : public QWidget
{
    Q_OBJECT

public:
    // How many of the newest versions get their size measured.
    static constexpr qsizetype kMeasuredVersions = 10;

    BackupCardPanel(const SDCard &card, BackupViewModel &vm, CardRegistry &cards,
                    BackupCardHooks hooks, QWidget *parent = nullptr);
    ~BackupCardPanel() override;

    const SDCard &card() const { return m_card; }
    BackupViewModel &vm() const { return m_vm; }
    const BackupCardHooks &hooks() const { return m_hooks; }
    QString cardID() const { return m_card.diskUtilUUID; }
    // The card's backup set folder below the current backup base folder.
    QString setFolder() const;

    const std::optional<QString> &ejectError() const { return m_ejectError; }
    void setEjectError(const std::optional<QString> &error);
    // Asks the model to eject the card; a message it answers lands in ejectError().
    void eject();
    // A missing desktop helper, told under the idle actions until the card's state changes.
    const QString &helperNotice() const { return m_helperNotice; }
    void showHelperNotice(const QString &text);
    // Tells assistive technology, once, the name the card was just given ("Card named DRUMS.").
    void tellCardNamed(const QString &name);
    // The told line of the card's new name; drawn nowhere.
    M8AnnouncedLine<LineText> *namedLine() const { return m_namedLine; }

    const QList<BackupVersion> &recentVersions() const { return m_recentVersions; }
    const QHash<QString, qint64> &versionSizes() const { return m_versionSizes; }
    // Lists the card's set again and measures its newest versions when the list changed or no
    // sizes are known. Results for another base folder or an older list are dropped.
    void loadRecentVersions();

    BackupCardHeader *header() const { return m_header; }
    QWidget *stateArea() const { return m_stateArea; }
    NewCardBanner *newCardBanner() const { return m_banner; }
    BackupOptions *options() const { return m_options; }
    NextBackupBox *nextBackupBox() const { return m_nextBackup; }
    RecentBackups *recentBackups() const { return m_recent; }
    QWidget *pendingEditsNote() const { return m_pendingNote; }
    QWidget *ejectErrorLine() const { return m_ejectLine; }

Q_SIGNALS:
    void recentVersionsChanged();
    void versionSizesChanged();
    void ejectErrorChanged();
    // "Show changes" for this card.
    void showChangesRequested(const QString &cardID);

protected:
    void paintEvent(QPaintEvent *event) override;
    // Escape from any of the panel's stops answers an open confirmation as its Cancel does: the
    // focus may be elsewhere on the page when a key (Ctrl+B) opened it.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refreshState();
    // Where the focus goes as the state area shows `step`: `place` is where it was among the
    // old step's controls, `parked` whether the old step left it nowhere to hand on; `target`
    // is the control of a run or a countdown that takes it.
    void moveFocusInto(CardState::Kind step, bool newStep, const KeyboardFocus::Place &place,
                       bool parked, BackupConfirmation *confirmation, QWidget *target);
    void refreshPendingEdits();
    void applyVersions(const QString &base, const QList<BackupVersion> &versions);
    void measure(const QString &base, const QList<BackupVersion> &versions);

    SDCard m_card;
    BackupViewModel &m_vm;
    CardRegistry &m_cards;
    BackupCardHooks m_hooks;
    std::optional<QString> m_ejectError;
    QString m_helperNotice;
    QList<BackupVersion> m_recentVersions;
    QHash<QString, qint64> m_versionSizes;
    std::stop_source m_loadStop;

    QVBoxLayout *m_main = nullptr;
    QWidget *m_pendingNote = nullptr;
    BackupCardHeader *m_header = nullptr;
    QWidget *m_stateArea = nullptr;
    QVBoxLayout *m_stateLayout = nullptr;
    QWidget *m_step = nullptr;
    QPointer<QWidget> m_retiredStep; // the step replaced last, hidden (KeyboardFocus::retire)
    QStringList m_shownState;        // the kind, then what the step shows of it
    // The shown step took the focus and holds it nowhere for now (a run until its outcome).
    bool m_focusParked = false;
    NewCardBanner *m_banner = nullptr;
    BackupOptions *m_options = nullptr;
    M8AnnouncedLine<WrappedText> *m_helperLine = nullptr;
    M8AnnouncedLine<LineText> *m_namedLine = nullptr;
    QWidget *m_ejectLine = nullptr;
    NextBackupBox *m_nextBackup = nullptr;
    RecentBackups *m_recent = nullptr;
    // Last: stops the loads before the panel's members go.
    ModelWorkers m_workers{this};
};

} // namespace quillo
