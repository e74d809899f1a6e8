/*
 * Builds the page seen while a restore runs and keeps its log in step with the run. Everything is
 * made once in the constructor; after that, control goes out through Cancel to the run, and text
 * comes back through the run's signal into the log view.
 */
#include "restore/ui/StepRunning.h"

#include "design/Decoration.h"
#include "design/components/M8Dot.h"
#include "design/components/M8GhostButton.h"
#include "design/components/ShowOnlyProgressButton.h"
#include "design/windows/LogView.h"
#include "restore/RestoreViewModel.h"
#include "restore/ui/StepStyle.h"

namespace quillo {

using namespace StepStyle;

// The view model is held by reference and read from the slots below, so it must outlive the page.
StepRunning::StepRunning(RestoreViewModel &vm, QWidget *parent) : QWidget(parent), m_vm(vm)
{
    QVBoxLayout *layout = column(this, 12, 16);

    QHBoxLayout *header = row(6);
    QHBoxLayout *status = row(8);
    // The pulse beside the words is decoration.
    auto *pulse = new M8Dot(Theme::current().m8Accent(), 6, true);
    markAsDecoration(*pulse);
    status->addWidget(pulse);
    status->addWidget(new LineText(QStringLiteral("RESTORING\u2026"),
                                   textStyle(
                                       [] {
                                           QFont font = mono(10, QFont::Bold);
                                           font.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
                                           return font;
                                       },
                                       &M8Theme::Palette::ink1)));
    header->addLayout(status);
    header->addStretch(1);
    header->addWidget(new ShowOnlyProgressButton);
    m_cancel = new M8GhostButton(QStringLiteral("Cancel"), {}, M8ButtonSize::md);
    // The model ends the run itself and moves to the result.
    connect(m_cancel, &M8GhostButton::clicked, this, [this] { m_vm.run().cancelRestore(); });
    header->addWidget(m_cancel);
    layout->addLayout(header);

    // Starts with the lines the run already has, since the signal connected below tells only of
    // later ones.
    m_log = new LogView(vm.run().logLines());
    m_log->setLogName(QStringLiteral("Restore log"));
    // Equal stretches above and below share the spare height, which keeps the log in the middle.
    layout->addStretch(1);
    layout->addWidget(m_log);
    layout->addStretch(1);
    // The whole list is handed over at each change, not just the new lines.
    connect(&vm.run(), &RestoreRun::logLinesChanged, this,
            [this] { m_log->setLines(m_vm.run().logLines()); });
}

} // namespace quillo
