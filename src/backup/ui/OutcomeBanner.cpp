/*
 * Builds the row for one finished backup from the message and outcome passed in, which then stay
 * fixed for the banner's life. The outcome picks the icon, its colour and the buttons; clicks go
 * on to the run model, the panel's report hook or the panel's eject().
 */
#include "backup/ui/OutcomeBanner.h"

#include "backup/ui/BackupCardPanel.h"
#include "backup/ui/BackupCardWidgets.h"
#include "design/Decoration.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8PrimaryButton.h"
#include "design/components/SymbolView.h"

#include <QBoxLayout>

namespace quillo {

using namespace BackupCardWidgets;
namespace Texts = BackupCardTexts;

OutcomeBanner::OutcomeBanner(BackupCardPanel &panel, const QString &message,
                             CardState::Kind outcome, QWidget *parent)
    : M8Announcement(message, parent), m_panel(panel), m_message(message)
{
    // Success is the fallback: a kind that is neither failed nor cancelled gets the check mark and
    // Close.
    const bool isFailure = outcome == CardState::Kind::failed;
    const bool isCancelled = outcome == CardState::Kind::cancelled;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_symbol = isFailure     ? QStringLiteral("xmark.circle.fill")
               : isCancelled ? QStringLiteral("stop.circle.fill")
                             : QStringLiteral("checkmark.circle.fill");
    const Texts::Colour colour = isFailure     ? Texts::Colour::err
                                 : isCancelled ? Texts::Colour::ink2
                                               : Texts::Colour::ok;
    auto *icon = new SymbolView(m_symbol, 23, ink(colour));
    // The message beside it says what it shows.
    markAsDecoration(*icon);
    // Top alignment keeps the icon and buttons level with the start of the message when a long one
    // wraps.
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *text = bodyText(message, ink0());
    row->addWidget(text, 1, Qt::AlignTop);
    m_primary =
        isFailure ? new M8PrimaryButton(QStringLiteral("Retry"), QStringLiteral("arrow.clockwise"))
                  : new M8PrimaryButton(QStringLiteral("Close"), QStringLiteral("checkmark"));
    // Close and Retry take the same width, and both end in dismissOutcome(); they differ in title
    // and icon.
    m_primary->setFixedWidth(140);
    connect(m_primary, &M8PrimaryButton::clicked, this, &OutcomeBanner::dismissOutcome);
    row->addWidget(m_primary, 0, Qt::AlignTop);
    if (isFailure) {
        // No privacy pane to open here: every failure can be reported.
        m_report = new M8GhostButton(QStringLiteral("Report Problem"), {}, M8ButtonSize::sm);
        m_report->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        connect(m_report, &M8GhostButton::clicked, this, &OutcomeBanner::reportProblem);
        // Smaller than its neighbours: on their centre line.
        auto *centred = new QVBoxLayout;
        // Half the height difference goes on top, cut to whole pixels: a difference of 9 gives 9 /
        // 2 = 4. It relies on the neighbours having the md height.
        centred->setContentsMargins(0,
                                    int(M8ButtonMetrics::of(M8ButtonSize::md).height -
                                        M8ButtonMetrics::of(M8ButtonSize::sm).height) /
                                        2,
                                    0, 0);
        centred->addWidget(m_report);
        centred->addStretch();
        row->addLayout(centred);
    }
    m_eject = new M8GhostButton(QStringLiteral("Eject"), QStringLiteral("eject.fill"));
    // The buttons keep their titles; the message wraps.
    m_eject->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_eject, &M8GhostButton::clicked, &panel, &BackupCardPanel::eject);
    row->addWidget(m_eject, 0, Qt::AlignTop);
}

void OutcomeBanner::dismissOutcome()
{
    m_panel.vm().run().dismissOutcome(m_panel.cardID());
}

void OutcomeBanner::reportProblem()
{
    // The hook is optional: without one a click does nothing. It gets the message as the banner
    // was given it, along with the card.
    if (m_panel.hooks().reportProblem)
        m_panel.hooks().reportProblem(m_panel.card(), m_message);
}

} // namespace quillo
