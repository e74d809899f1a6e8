#pragma once

#include "backup/BackupViewModel.h"
#include "design/components/M8Announcement.h"

#include <QString>

namespace quillo {

class BackupCardPanel;
class M8GhostButton;
class M8PrimaryButton;

// The row of a finished backup: the outcome icon and message, "Close" (success, cancelled) or
// "Retry" (failure) back to idle, "Report Problem" for a failure, and "Eject". A screen reader
// announces the message when the row appears. GUI thread.
class OutcomeBanner : public M8Announcement
{
    Q_OBJECT

public:
    // `outcome`: success, failed or cancelled.
    OutcomeBanner(BackupCardPanel &panel, const QString &message, CardState::Kind outcome,
                  QWidget *parent = nullptr);

    QString message() const { return m_message; }
    M8PrimaryButton *primaryButton() const { return m_primary; }
    M8GhostButton *reportButton() const { return m_report; } // a failure's only
    QString symbol() const { return m_symbol; }
    M8GhostButton *ejectButton() const { return m_eject; }

    // Back to idle; the log and the rest of the card's data stay.
    void dismissOutcome();
    void reportProblem();

private:
    BackupCardPanel &m_panel;
    QString m_message;
    QString m_symbol;
    M8PrimaryButton *m_primary;
    M8GhostButton *m_report = nullptr;
    M8GhostButton *m_eject;
};

} // namespace quillo
