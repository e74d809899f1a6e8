#include "restore/ui/StepDone.h"

#include "cards/AccessProblem.h"
#include "design/components/M8Announcement.h"
#include "design/components/M8Badge.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8PrimaryButton.h"
#include "design/components/M8StatusBadge.h"
#include "design/windows/LogView.h"
#include "restore/ui/KeptNewerList.h"
#include "restore/ui/StepStyle.h"

#include <utility>

namespace quillo {

using namespace StepStyle;
using Palette = M8Theme::Palette;

namespace {

std::optional<AccessProblem> accessProblem(const RestoreViewModel::Outcome &result)
{
    if (!result.error)
        return std::nullopt;
    try {
        std::rethrow_exception(result.error);
    } catch (const AccessDeniedError &error) {
        return error.problem();
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

StepDone::StepDone(RestoreViewModel &vm, RestoreViewModel::Outcome result,
                   const std::optional<QString> &ejectError, QWidget *parent)
    : QWidget(parent), m_vm(vm), m_result(std::move(result)), m_ejectError(ejectError)
{
    QVBoxLayout *layout = column(this, 16, 16);
    layout->addStretch(1);
    m_outcome = new QVBoxLayout;
    m_outcome->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_outcome);

    m_log = new LogView;
    m_log->setLogName(QStringLiteral("Restore log"));
    layout->addWidget(m_log);

    QHBoxLayout *buttons = row(12);
    buttons->addStretch(1);
    m_close = new M8PrimaryButton(QStringLiteral("Close"), {}, M8ButtonSize::md);
    connect(m_close, &M8PrimaryButton::clicked, this, [this] { m_vm.reset(); });
    buttons->addWidget(m_close);
    m_eject =
        new M8GhostButton(QStringLiteral("Eject"), QStringLiteral("eject.fill"), M8ButtonSize::md);
    connect(m_eject, &M8GhostButton::clicked, this, &StepDone::eject);
    connect(&m_vm, &RestoreViewModel::ejectFinished, this, &StepDone::ejectFinished);
    buttons->addWidget(m_eject);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    m_ejectLine = new QWidget;
    QHBoxLayout *ejectRow = row(6);
    m_ejectLine->setLayout(ejectRow);
    ejectRow->addStretch(1);
    ejectRow->addWidget(new LineText(
        QStringLiteral("!"),
        textStyle([] { return typography().font(M8Theme::TextRole::small, QFont::Bold); },
                  &Palette::warn)));
    m_ejectMessage = smallMono({}, &Palette::warn);
    ejectRow->addWidget(m_ejectMessage);
    ejectRow->addStretch(1);
    layout->addWidget(m_ejectLine);
    layout->addStretch(1);

    for (auto signal : {&RestoreRun::restoredNothingChanged, &RestoreRun::keptNewerOnCardChanged,
                        &RestoreRun::logLinesChanged})
        connect(&vm.run(), signal, this, &StepDone::sync);
    sync();
    showEjectError();
}

StepDone::Variant StepDone::variant(const RestoreViewModel::Outcome &result, bool restoredNothing)
{
    if (accessProblem(result))
        return Variant::accessDenied;
    if (!result.succeeded())
        return Variant::failed;
    return restoredNothing ? Variant::nothingRestored : Variant::complete;
}

QString StepDone::title() const
{
    return m_title;
}

QString StepDone::explanation() const
{
    return m_explanation;
}

void StepDone::sync()
{
    const Variant shown = variant(m_result, m_vm.run().restoredNothing());
    const QStringList outcome =
        QStringList{QString::number(static_cast<int>(shown))} + m_vm.run().keptNewerOnCard();
    m_log->setLines(m_vm.run().logLines());
    m_log->setVisible(!m_vm.run().logLines().isEmpty());
    // New log lines leave the outcome as it is, and the focus on its heading.
    if (m_outcomeBlock && outcome == m_shownOutcome)
        return;
    m_shownOutcome = outcome;
    // A new heading keeps the focus the old one had.
    const bool headingFocused = m_heading && m_heading->hasFocus();
    if (m_outcomeBlock) {
        m_outcomeBlock->hide();
        m_outcomeBlock->setParent(nullptr);
        m_outcomeBlock->deleteLater();
    }
    m_keptNewer = nullptr;
    m_variant = shown;
    auto *announced = new M8Announcement;
    m_outcomeBlock = announced;
    QVBoxLayout *block = column(m_outcomeBlock, 16, 0);
    const QColor ink2 = ink(&Palette::ink2);

    switch (m_variant) {
    case Variant::accessDenied: {
        const AccessProblem problem = *accessProblem(m_result);
        m_title = problem.title();
        // What to check: the error's text after its title.
        m_explanation = AccessDeniedError(problem).text().mid(m_title.size());
        if (m_explanation.startsWith(QStringLiteral(". ")))
            m_explanation = m_explanation.mid(2);
        block->addWidget(new M8StatusBadge(M8DeviceStatus::error), 0, Qt::AlignHCenter);
        break;
    }
    case Variant::failed:
        m_title = QStringLiteral("RESTORE FAILED");
        m_explanation = m_result.errorText();
        block->addWidget(new M8StatusBadge(M8DeviceStatus::error), 0, Qt::AlignHCenter);
        break;
    case Variant::nothingRestored:
        m_title = QStringLiteral("NOTHING RESTORED");
        m_explanation =
            QStringLiteral("Every selected file is newer on the SD card, so none was replaced.");
        block->addWidget(new M8Badge(QStringLiteral("NOTHING RESTORED"), M8Tone::warn, true), 0,
                         Qt::AlignHCenter);
        break;
    case Variant::complete:
        m_title = QStringLiteral("RESTORE COMPLETE");
        m_explanation.clear();
        block->addWidget(new M8StatusBadge(M8DeviceStatus::done), 0, Qt::AlignHCenter);
        break;
    }
    // Told once, as it appears, unless the focus on its heading reads it.
    const QString words =
        m_explanation.isEmpty() ? m_title : m_title + QStringLiteral(". ") + m_explanation;
    if (m_readByFocus || words == m_toldOutcome)
        announced->setAnnounced(false);
    else
        announced->setText(words);
    // Told once, also by the page made again as the tab comes back.
    announced->setOutcomeKey(m_result.id.toString() + words);
    m_toldOutcome = words;
    // The heading is the page's first stop, where the focus lands when the run ends: its name
    // reads the outcome and what to check after it (a reader speaks no description of a label).
    m_heading = displayText(m_title);
    m_heading->setTabStop(true);
    m_heading->setAccessibleName(words);
    block->addWidget(m_heading, 0, Qt::AlignHCenter);
    if (!m_explanation.isEmpty())
        block->addWidget(centredText(m_explanation, typography().bodyFont(), ink2), 0,
                         Qt::AlignHCenter);

    // Only a success lists the files kept because they are newer on the card.
    const QStringList &kept = m_vm.run().keptNewerOnCard();
    const std::optional<QString> summary = RestoreRun::keptNewerText(int(kept.size()));
    if ((m_variant == Variant::complete || m_variant == Variant::nothingRestored) && summary) {
        m_keptNewer = new KeptNewerList(*summary, kept);
        m_keptNewer->setMaximumWidth(500);
        block->addWidget(m_keptNewer, 0, Qt::AlignHCenter);
    }
    m_outcome->addWidget(m_outcomeBlock);
    // Read, and reached by Tab, before the log and the buttons made before it.
    m_outcomeBlock->stackUnder(m_log);
    if (headingFocused)
        m_heading->setFocus(Qt::OtherFocusReason);
}

void StepDone::readOutcomeByFocus()
{
    m_readByFocus = true;
    if (!m_outcomeBlock)
        return;
    // A nameless group: its heading, focused, is what reads the outcome.
    m_outcomeBlock->setAnnounced(false);
    m_outcomeBlock->setText({});
}

void StepDone::eject()
{
    // One eject at a time: a second one would be refused as busy while the first runs, and
    // that refusal taken for the first one's answer.
    if (m_ejecting)
        return;
    m_ejecting = true;
    m_eject->setEnabled(false);
    m_vm.ejectTarget();
}

void StepDone::ejectFinished(const std::optional<QString> &message)
{
    if (!std::exchange(m_ejecting, false))
        return;
    m_eject->setEnabled(true);
    if (!message) {
        m_vm.reset();
        return;
    }
    m_ejectError = message;
    showEjectError();
    Q_EMIT ejectFailed(*message);
}

void StepDone::showEjectError()
{
    m_ejectLine->setVisible(m_ejectError.has_value());
    m_ejectMessage->setText(m_ejectError.value_or(QString()));
}

} // namespace quillo
