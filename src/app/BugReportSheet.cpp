/*
 * Builds the problem-report dialog and keeps its preview and buttons in step with three inputs:
 * the gathered facts, the typed description and the two addresses. The constructor lays out the
 * widgets, reads the models on the GUI thread and hands that copy to a worker, whose result lands
 * in m_snapshot. A change of any input ends in refresh(), which rebuilds the full text through
 * report() and fullReport(). The mail and issue actions build a link from the same report() and
 * share handOver() for the clipboard, the opening and the status line.
 */
#include "app/BugReportSheet.h"

#include "core/RsyncLogStore.h"
#include "design/Theme.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8Label.h"
#include "design/components/M8PrimaryButton.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>

namespace quillo {

namespace {

// Stands in the preview for as long as fullReport() has nothing to show.
const QString kCollecting = QStringLiteral("COLLECTING\u2026");

// A one-pixel rule between sections. Its colour comes from the "#hairline" selector in
// applyTheme(), so the object name here and the one there must stay the same.
QFrame *hairline(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setObjectName(QStringLiteral("hairline"));
    line->setFixedHeight(1);
    return line;
}

} // namespace

// Ends with the dialog usable but still collecting: the preview shows the placeholder and the
// three report buttons are disabled until the worker's result arrives. The user can type
// meanwhile, because the description is read from the editor at each refresh and is not part of
// what the worker gets.
BugReportSheet::BugReportSheet(const BugReportRequest &request, CardRegistry &cards,
                               AppSettings &settings, QWidget *parent)
    : QDialog(parent), openUrl([](const QUrl &url) { return QDesktopServices::openUrl(url); }),
      m_request(request), m_trackerAddress(BugReport::trackerAddress()),
      m_mailAddress(BugReport::mailAddress()), m_description(new QPlainTextEdit(this)),
      m_preview(new QPlainTextEdit(this)),
      m_cardNote(new QLabel(QStringLiteral("File names from the card are included."), this)),
      m_statusLine(new QLabel(this)),
      m_cancel(new M8GhostButton(QStringLiteral("CANCEL"), {}, M8ButtonSize::md, this)),
      m_copy(new M8GhostButton(QStringLiteral("COPY REPORT"), {}, M8ButtonSize::md, this)),
      m_mail(new M8GhostButton(QStringLiteral("SEND BY EMAIL"), {}, M8ButtonSize::md, this)),
      m_issue(new M8PrimaryButton(QStringLiteral("OPEN ON GITHUB"), {}, M8ButtonSize::md, this))
{
    KeyboardFocus::handBackOnHide(*this);
    setWindowTitle(QStringLiteral("Report a Problem"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(640, 560);
    resize(640, 640);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("header"));
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(16, 12, 16, 12);
    headerLayout->addWidget(new M8Label(QStringLiteral("REPORT A PROBLEM"), true), 0,
                            Qt::AlignVCenter);
    headerLayout->addStretch();
    root->addWidget(header);
    root->addWidget(hairline(this));

    auto *content = new QVBoxLayout;
    content->setContentsMargins(16, 16, 16, 16);
    content->setSpacing(16);
    auto *what = new QVBoxLayout;
    what->setSpacing(8);
    auto *whatLabel = new M8Label(QStringLiteral("WHAT HAPPENED"), true);
    whatLabel->labelFor(m_description);
    what->addWidget(whatLabel);
    m_description->setFixedHeight(80);
    // Tab leaves the editor instead of typing a tab character, so the keyboard can reach the
    // preview and the buttons.
    m_description->setTabChangesFocus(true);
    what->addWidget(m_description);
    content->addLayout(what);

    auto *previewGroup = new QVBoxLayout;
    previewGroup->setSpacing(8);
    auto *previewLabel = new M8Label(QStringLiteral("REPORT PREVIEW"), true);
    previewLabel->labelFor(m_preview);
    previewGroup->addWidget(previewLabel);
    m_preview->setReadOnly(true);
    // Has to follow setReadOnly(), which sets the interaction flags itself and would undo these.
    // Keyboard selection lets a part of the report be copied without a mouse.
    m_preview->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_preview->setFixedHeight(260);
    // A bar that came and went would change the width and wrap the lines anew.
    m_preview->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    previewGroup->addWidget(m_preview);
    previewGroup->addWidget(m_cardNote);
    m_cardNote->setVisible(m_request.card.has_value());
    content->addLayout(previewGroup);

    auto *footer = new QVBoxLayout;
    footer->setSpacing(4);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch();
    for (QWidget *button : {static_cast<QWidget *>(m_cancel), static_cast<QWidget *>(m_copy),
                            static_cast<QWidget *>(m_mail), static_cast<QWidget *>(m_issue)})
        buttons->addWidget(button);
    footer->addLayout(buttons);
    // The height is fixed so that the buttons stay where they are when the first status text
    // appears.
    m_statusLine->setFixedHeight(14);
    footer->addWidget(m_statusLine);
    content->addLayout(footer);
    content->addStretch();
    root->addLayout(content);

    connect(m_cancel, &M8GhostButton::clicked, this, &QDialog::reject);
    connect(m_copy, &M8GhostButton::clicked, this, &BugReportSheet::copyReport);
    connect(m_mail, &M8GhostButton::clicked, this, &BugReportSheet::sendByEmail);
    connect(m_issue, &M8PrimaryButton::clicked, this, &BugReportSheet::openOnGitHub);
    // refresh() writes to the preview and never to the description, so this connection cannot call
    // itself again.
    connect(m_description, &QPlainTextEdit::textChanged, this, &BugReportSheet::refresh);
    connect(&Theme::current(), &Theme::changed, this, &BugReportSheet::applyTheme);
    applyTheme();
    refresh();

    // The models are read here, on the GUI thread; the child process and the files on a worker.
    BugReport::Snapshot gathered =
        BugReport::Snapshot::gather(QString(), m_request.card, cards, settings);
    // The message that came with the request wins over the one gather() may have set; without one,
    // gather()'s value stays.
    if (m_request.failureMessage)
        gathered.failureMessage = m_request.failureMessage;
    // The worker fills its own copy of the facts, hence the mutable lambda, and touches no member
    // or widget. The second lambda does touch them and so belongs on the GUI thread.
    m_workers.run(
        [gathered, logs = RsyncLogStore::logsDirectory()](std::stop_token stop) mutable {
            BugReport::Snapshot::readSystemFacts(gathered, logs, stop);
            return gathered;
        },
        [this](BugReport::Snapshot snapshot) {
            // The snapshot is stored before refresh(), which reads it through report(), and the
            // signal comes last, so that a listener finds the preview filled and the buttons
            // already updated.
            m_snapshot = std::move(snapshot);
            refresh();
            Q_EMIT snapshotReady();
        });
}

BugReportSheet::~BugReportSheet() = default;

// Replaces both addresses at once. With an empty tracker and a set mail address, for example, the
// issue button goes grey at once while the mail button follows the state of the collecting.
void BugReportSheet::setAddresses(const QString &tracker, const QString &mail)
{
    m_trackerAddress = tracker;
    m_mailAddress = mail;
    refresh();
}

// Each call copies the gathered facts and puts the editor's current text into the copy. m_snapshot
// itself keeps the empty description it was gathered with.
std::optional<BugReport> BugReportSheet::report() const
{
    if (!m_snapshot)
        return std::nullopt;
    BugReport report{*m_snapshot};
    report.snapshot.description = m_description->toPlainText();
    return report;
}

std::optional<QString> BugReportSheet::fullReport() const
{
    if (const auto current = report())
        return current->fullReport();
    return std::nullopt;
}

void BugReportSheet::refresh()
{
    const std::optional<QString> full = fullReport();
    const QString text = full.value_or(kCollecting);
    // Equal text is left alone, since setPlainText() drops the selection and goes back to the top.
    // When the text did change, the old scroll value is put back; the scroll bar clamps it if the
    // new text is shorter.
    if (m_preview->toPlainText() != text) {
        const int scroll = m_preview->verticalScrollBar()->value();
        m_preview->setPlainText(text);
        m_preview->verticalScrollBar()->setValue(scroll);
    }
    const bool ready = full.has_value();
    const QString collecting = QStringLiteral("The report is still being collected");
    m_copy->setEnabled(ready);
    m_copy->setDisabledToolTip(collecting);
    // A missing address is named in the tooltip even while collecting, because waiting would not
    // enable that button.
    m_mail->setEnabled(ready && !m_mailAddress.isEmpty());
    m_mail->setDisabledToolTip(m_mailAddress.isEmpty()
                                   ? QStringLiteral("This build has no address for reports")
                                   : collecting);
    m_issue->setEnabled(ready && !m_trackerAddress.isEmpty());
    m_issue->setDisabledToolTip(m_trackerAddress.isEmpty()
                                    ? QStringLiteral("This build has no issue tracker")
                                    : collecting);
}

void BugReportSheet::setStatus(const QString &text)
{
    m_status = text;
    m_statusLine->setText(text);
}

// Callable from outside as well as from the button, so it checks for the report itself instead of
// relying on the button being disabled.
void BugReportSheet::copyReport()
{
    const std::optional<QString> full = fullReport();
    if (!full)
        return;
    QGuiApplication::clipboard()->setText(*full);
    setStatus(QStringLiteral("REPORT COPIED"));
}

// Checks report and link before touching anything, so without a link the clipboard keeps what it
// had. The copy comes before the opening because the link carries no logs: the user pastes them,
// and both status texts can say "REPORT COPIED" even when opening fails. A replaced openUrl must
// be callable, as an empty std::function throws here.
void BugReportSheet::handOver(const std::optional<QUrl> &link, const QString &opened,
                              const QString &failed)
{
    const std::optional<QString> full = fullReport();
    if (!full || !link)
        return;
    QGuiApplication::clipboard()->setText(*full);
    setStatus(openUrl(*link) ? opened : failed);
}

void BugReportSheet::sendByEmail()
{
    const auto current = report();
    if (!current)
        return;
    // An empty address yields no link, and handOver() then does nothing.
    handOver(current->mailURL(m_mailAddress),
             QStringLiteral("REPORT COPIED \u2014 PASTE IT INTO THE EMAIL"),
             QStringLiteral("REPORT COPIED \u2014 COULD NOT OPEN THE MAIL PROGRAM"));
}

void BugReportSheet::openOnGitHub()
{
    const auto current = report();
    if (!current)
        return;
    handOver(current->newIssueURL(m_trackerAddress),
             QStringLiteral("REPORT COPIED \u2014 PASTE IT INTO THE ISSUE"),
             QStringLiteral("REPORT COPIED \u2014 COULD NOT OPEN THE BROWSER"));
}

void BugReportSheet::applyTheme()
{
    const Theme &theme = Theme::current();
    const M8Theme::Palette &p = theme.m8Palette();
    const M8Theme::Typography &type = theme.m8Typography();
    // Runs at construction and at each theme change. "%2" and "%3" are used twice, so the header
    // shares its background with the editors and the rule shares its colour with their border.
    setStyleSheet(QStringLiteral("QDialog { background: %1; }"
                                 "#header { background: %2; }"
                                 "#hairline { background: %3; }"
                                 "QPlainTextEdit { background: %2; border: 1px solid %3;"
                                 " border-radius: 4px; padding: 4px; color: %4; }")
                      .arg(p.bg0.name(), p.bg1.name(), p.border1.name(), p.ink1.name()));
    m_description->setFont(type.bodyFont());
    m_preview->setFont(type.monoFont(9, QFont::Normal));
    m_cardNote->setFont(type.monoFont(9, QFont::Normal));
    m_cardNote->setStyleSheet(QStringLiteral("color: %1;").arg(p.ink2.name()));
    QFont statusFont = type.monoFont(10, QFont::Bold);
    statusFont.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    m_statusLine->setFont(statusFont);
    m_statusLine->setStyleSheet(QStringLiteral("color: %1;").arg(p.ok.name()));
}

} // namespace quillo
