#pragma once

#include "backup/ui/BackupCardHooks.h"
#include "backup/ui/BackupCardPanel.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QHBoxLayout;
class QVBoxLayout;

namespace quillo {

class BackupCardPanel;
class BackupViewModel;
class CardRegistry;
class M8Dot;
class M8GhostButton;
class M8SelectCard;
class M8StatusBadge;

// The BACKUP tab: the selected card's panel (with a picker above it when several cards are
// mounted), the scan-error screen, or the no-card screen, as the backup model says. Scans for
// cards each time it comes into view. GUI thread.
class BackupView : public QWidget
{
    Q_OBJECT

public:
    enum class Screen { card, scanError, noCard };

    // `backup` and `cards` must outlive the view.
    BackupView(BackupViewModel &backup, CardRegistry &cards, BackupCardHooks hooks = {},
               QWidget *parent = nullptr);

    BackupViewModel &backup() const { return m_backup; }
    void setHooks(BackupCardHooks hooks);

    Screen screen() const { return m_screen; }
    BackupCardPanel *cardPanel() const { return m_panel; }
    // The picker's entries: display name and badge, in the model's order; empty when hidden.
    QStringList pickerNames() const { return m_pickerNames; }
    QWidget *picker() const { return m_picker; }
    // The title and message lines of the no-card or scan-error screen.
    QString screenTitle() const { return m_title; }
    QString screenMessage() const { return m_message; }
    // "Scan Now" or "Retry"; nullptr when absent.
    M8GhostButton *rescanButton() const;

    QSize sizeHint() const override { return {640, 400}; }

Q_SIGNALS:
    // "Show changes" of a card's panel.
    void showChangesRequested(const QString &cardID);

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    // Makes the picker anew when the cards changed; else syncPicker().
    void rebuildPicker();
    // The entries' selection and dots from the model.
    void syncPicker();
    void showPanel(const QString &cardID);
    void showMessageScreen(Screen screen);
    void rescan();
    // The panel of a card gone from the scan whose run has not been dismissed yet.
    bool keepsGonePanel() const;

    BackupViewModel &m_backup;
    CardRegistry &m_cards;
    BackupCardHooks m_hooks;
    QVBoxLayout *m_layout;
    Screen m_screen = Screen::noCard;
    QWidget *m_picker = nullptr;
    QPointer<BackupCardPanel> m_panel;
    QWidget *m_messageScreen = nullptr;
    QString m_panelCard;
    QString m_title;
    QString m_message;
    QStringList m_pickerNames;
    // What the picker was made from: each card's id, mount path, name and kind.
    QStringList m_pickerEntries;
    struct PickerCard {
        QString id;
        M8SelectCard *select;
        M8Dot *dot;
    };
    QList<PickerCard> m_pickerCards;
    M8GhostButton *m_rescan = nullptr;
    M8StatusBadge *m_statusBadge = nullptr;
};

} // namespace quillo
