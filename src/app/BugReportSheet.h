#pragma once

#include "app/BugReport.h"
#include "app/BugReportController.h"
#include "core/ModelWorkers.h"

#include <QDialog>

#include <functional>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QUrl;

namespace quillo {

class AppSettings;
class CardRegistry;
class M8GhostButton;
class M8PrimaryButton;

// The problem-report sheet for one request, window-modal on the main window: the user's words,
// a live preview of the masked report, and COPY REPORT / SEND BY EMAIL / OPEN ON GITHUB. The
// facts are gathered once when the sheet is made (the rsync version, the card volume and the
// rsync log on a worker). GUI thread.
class BugReportSheet : public QDialog
{
    Q_OBJECT

public:
    BugReportSheet(const BugReportRequest &request, CardRegistry &cards, AppSettings &settings,
                   QWidget *parent = nullptr);
    ~BugReportSheet() override;

    const BugReportRequest &request() const { return m_request; }
    // The gathered facts; nothing while collecting.
    const std::optional<BugReport::Snapshot> &snapshot() const { return m_snapshot; }
    // The masked full report with the current description; nothing while collecting.
    std::optional<QString> fullReport() const;
    // The report with the current description.
    std::optional<BugReport> report() const;
    QString status() const { return m_status; }

    // The build's tracker and mail addresses unless set here; an empty one disables its button.
    void setAddresses(const QString &tracker, const QString &mail);
    // Opens a link in the user's browser or mail program; QDesktopServices by default.
    std::function<bool(const QUrl &)> openUrl;

    void copyReport();
    void sendByEmail();
    void openOnGitHub();

    QPlainTextEdit *descriptionEditor() const { return m_description; }
    QPlainTextEdit *preview() const { return m_preview; }
    QLabel *cardNote() const { return m_cardNote; }
    M8GhostButton *cancelButton() const { return m_cancel; }
    M8GhostButton *copyButton() const { return m_copy; }
    M8GhostButton *mailButton() const { return m_mail; }
    M8PrimaryButton *issueButton() const { return m_issue; }

Q_SIGNALS:
    // The gathered facts arrived.
    void snapshotReady();

private:
    void refresh();
    void setStatus(const QString &text);
    void applyTheme();
    void handOver(const std::optional<QUrl> &link, const QString &opened, const QString &failed);

    BugReportRequest m_request;
    std::optional<BugReport::Snapshot> m_snapshot;
    QString m_status;
    QString m_trackerAddress;
    QString m_mailAddress;
    QPlainTextEdit *m_description;
    QPlainTextEdit *m_preview;
    QLabel *m_cardNote;
    QLabel *m_statusLine;
    M8GhostButton *m_cancel;
    M8GhostButton *m_copy;
    M8GhostButton *m_mail;
    M8PrimaryButton *m_issue;
    ModelWorkers m_workers{this};
};

} // namespace quillo
