/*
 * Asks whether one backup version should go to the Trash, estimates the space that would free, and
 * runs the move. Showing the sheet starts the measurement in the background and the button starts
 * the move; both report back into member fields, and sync() turns those fields into texts, buttons
 * and height. A move without a warning closes the sheet, while a warning or a failure keeps it
 * open with a message. Closing goes through done(), which stops the measurement but lets a running
 * move finish and report to the log.
 */
#include "cardui/MoveVersionToTrashSheet.h"

#include "backup/Log.h"
#include "backup/VersionTrash.h"
#include "core/DateText.h"
#include "core/ErrorText.h"
#include "core/FileSizeText.h"
#include "design/M8Theme.h"
#include "design/Theme.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/M8DangerButton.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8Label.h"
#include "design/components/WrappedText.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPointer>

namespace quillo {

// Keeps a reference to `versionTrash`, which therefore has to outlive the sheet. From here on the
// request is read through m_request, because the parameter has been moved from.
MoveVersionToTrashSheet::MoveVersionToTrashSheet(VersionTrashRequest request,
                                                 VersionTrash &versionTrash, QWidget *parent)
    : QDialog(parent), m_request(std::move(request)), m_versionTrash(versionTrash)
{
    KeyboardFocus::handBackOnHide(*this);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Move to Trash"));
    setFixedWidth(kWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    column->addWidget(new M8Label(QStringLiteral("Move to Trash"), true));
    column->addWidget(
        new WrappedText(questionText(m_request.version), {[] { return m8Typography().bodyFont(); },
                                                          [] { return m8Palette().ink0; }, 2}));
    m_freed =
        new WrappedText(freedText(m_freedSize),
                        {[] {
                             return m8Typography().monoFont(
                                 M8Theme::baseSize(M8Theme::TextRole::caption), QFont::Normal);
                         },
                         [] { return m8Palette().ink1; }, 2});
    column->addWidget(m_freed);
    column->addWidget(new WrappedText(
        QStringLiteral("You can put it back from the Trash."),
        {[] { return m8Typography().font(M8Theme::TextRole::caption, QFont::Normal); },
         [] { return m8Palette().ink2; }, 2}));
    // One label serves both failures and warnings. Its colour function reads m_warning, so the
    // same widget turns from the error to the warning colour.
    m_message =
        new WrappedText({}, {[] {
                                 return m8Typography().monoFont(
                                     M8Theme::baseSize(M8Theme::TextRole::micro), QFont::Normal);
                             },
                             [this] { return m_warning ? m8Palette().warn : m8Palette().err; }});
    column->addWidget(m_message);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_cancel = new M8GhostButton(QStringLiteral("CANCEL"), {}, M8ButtonSize::md);
    m_done = new M8GhostButton(QStringLiteral("DONE"), {}, M8ButtonSize::md);
    m_move = new M8DangerButton(QStringLiteral("MOVE TO TRASH"), {}, M8ButtonSize::md);
    connect(m_cancel, &M8GhostButton::clicked, this, &QDialog::reject);
    // DONE rejects just as CANCEL does, so the dialog's result is Accepted only after a move that
    // ended without a warning.
    connect(m_done, &M8GhostButton::clicked, this, &QDialog::reject);
    connect(m_move, &M8DangerButton::clicked, this, &MoveVersionToTrashSheet::moveToTrash);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_done);
    buttons->addWidget(m_move);
    column->addLayout(buttons);

    connect(&Theme::current(), &Theme::changed, this, qOverload<>(&QWidget::update));
    // Comes last because sync() uses the labels, the three buttons and the finished layout.
    sync();
}

// The sheet can be destroyed without passing through done(), so the stop is requested here too; a
// repeated request does nothing.
MoveVersionToTrashSheet::~MoveVersionToTrashSheet()
{
    m_measureStop.request_stop();
}

QString MoveVersionToTrashSheet::questionText(const BackupVersion &version)
{
    const QString date =
        version.date ? abbreviatedDateTimeText(*version.date) : QStringLiteral("no date");
    // The folder name already begins with "backup-".
    return QStringLiteral("Move ") + version.folderName + QStringLiteral(" (") + date +
           QStringLiteral(") to the Trash?");
}

// An absent size and a size of 0 differ: the first is still unknown and reads "measuring…", the
// second is a finished measurement that found nothing to free.
QString MoveVersionToTrashSheet::freedText(const std::optional<qint64> &freedSize)
{
    if (!freedSize)
        return QStringLiteral("measuring…");
    if (*freedSize == 0)
        return QStringLiteral("Frees almost nothing — its files are shared with other backups.");
    return QStringLiteral("Frees about ") + fileSizeText(*freedSize) +
           QStringLiteral(" when you empty the Trash.");
}

void MoveVersionToTrashSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A widget can be shown more than once, for example after being minimized, so a measurement
    // that is running or finished is not started again.
    if (!m_measuring && !m_freedSize && !m_closed)
        measureFreedSize();
}

void MoveVersionToTrashSheet::measureFreedSize()
{
    m_measuring = true;
    // The worker gets its own copy of the folder and touches no member of the sheet. After a
    // failure m_measuring stays true, so a later show does not try again.
    m_workers.run(
        m_measureStop,
        [folder = m_request.version.url](std::stop_token stop) {
            return BackupRepository::reclaimableBytes(folder, stop);
        },
        [this](qint64 bytes) {
            m_measuring = false;
            if (m_closed)
                return;
            m_freedSize = bytes;
            sync();
        },
        // Cancelled or failed: the sentence stays "measuring…"; moving still works.
        [](std::exception_ptr) {});
}

void MoveVersionToTrashSheet::moveToTrash()
{
    if (m_working)
        return;
    m_working = true;
    m_problem.reset();
    sync();
    // The move can outlast the sheet, so the continuation holds a guarded pointer and its own copy
    // of the name instead of `this`.
    const QPointer<MoveVersionToTrashSheet> sheet(this);
    const QString name = m_request.version.folderName;
    m_versionTrash.moveVersionToTrash(m_request.version, m_request.set)
        .then(&m_versionTrash,
              [sheet, name](QFuture<BackupRepository::VersionTrashOutcome> future) {
                  std::optional<BackupRepository::VersionTrashOutcome> outcome;
                  QString failure;
                  try {
                      outcome = future.result();
                  } catch (const VersionTrashRefusal &refusal) {
                      failure = refusal.description();
                  } catch (...) {
                      failure = describeException(std::current_exception());
                  }
                  if (sheet && !sheet->m_closed) {
                      sheet->finishMove(outcome, failure);
                      return;
                  }
                  // The sheet was closed while the move ran: its outcome still reaches the log.
                  if (!outcome)
                      qCWarning(lcBackup).noquote()
                          << "Moving" << name << "to the Trash failed:" << failure;
                  else if (outcome->warning)
                      qCWarning(lcBackup).noquote() << name << *outcome->warning;
                  else
                      qCInfo(lcBackup).noquote() << "Moved" << name << "to the Trash.";
              });
}

void MoveVersionToTrashSheet::finishMove(
    const std::optional<BackupRepository::VersionTrashOutcome> &outcome, const QString &failure)
{
    // Cleared on each path, so that after a failure sync() enables the button again and the user
    // can retry.
    m_working = false;
    if (!outcome) {
        m_problem = failure;
    } else if (outcome->warning) {
        m_warning = outcome->warning;
    } else {
        accept();
        return;
    }
    sync();
}

void MoveVersionToTrashSheet::sync()
{
    m_freed->setText(freedText(m_freedSize));
    // A warning takes precedence over a problem. It also counts as finished: CANCEL and MOVE TO
    // TRASH give way to DONE, so the move cannot be started twice.
    const std::optional<QString> message = m_warning ? m_warning : m_problem;
    m_message->setVisible(message.has_value());
    m_message->setText(message.value_or(QString()));
    m_message->update();
    const bool finished = m_warning.has_value();
    m_cancel->setVisible(!finished);
    m_move->setVisible(!finished);
    m_done->setVisible(finished);
    m_move->setTitle(m_working ? QStringLiteral("MOVING…") : QStringLiteral("MOVE TO TRASH"));
    m_move->setEnabled(!m_working);
    // The height the wrapped texts need at the sheet's width.
    if (layout()->hasHeightForWidth())
        setFixedHeight(layout()->heightForWidth(kWidth));
}

// Both accept() and reject() end here. m_closed is set before the base class hides the dialog, so
// late results find it already closed, and it is never reset: a sheet serves for one showing.
void MoveVersionToTrashSheet::done(int result)
{
    m_closed = true;
    m_measureStop.request_stop();
    QDialog::done(result);
}

void MoveVersionToTrashSheet::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.fillRect(rect(), m8Palette().bg0);
}

} // namespace quillo
